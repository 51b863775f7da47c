/*
 * Lays out an icon and title over a row of buttons, and turns each way of leaving the dialog into
 * one Answer. The buttons, the Return and Enter keys and the dialog's own rejection all meet in
 * answer(), which closes the dialog and then emits answered.
 */
#include "Reelsmith/shell/QuitQuestion.h"

#include <QBoxLayout>
#include <QKeyEvent>

#include "Reelsmith/theme/IconTile.h"
#include "Reelsmith/theme/PrimaryButton.h"
#include "Reelsmith/theme/QuietButton.h"
#include "Reelsmith/theme/TextLabel.h"
#include "Reelsmith/theme/Theme.h"

namespace reelsmith {

namespace {

constexpr int kWidth = 420;
constexpr qreal kTile = 36;

}  // namespace

QuitQuestion::QuitQuestion(QWidget* parent) : AppDialog(QStringLiteral("Quit Reelsmith"), kWidth, parent) {
    auto* top = new QHBoxLayout;
    top->setSpacing(14);
    top->addWidget(new IconTile(QStringLiteral("film.stack"), Theme::idle(), kTile), 0, Qt::AlignTop);
    auto* title = new TextLabel(question(), Fonts::interfaceFont(15, QFont::Bold), Theme::text());
    title->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    top->addWidget(title, 1);
    column()->addLayout(top);

    // Don't Save stands apart from the two that keep the work.
    dontSave_ = new QuietButton(QStringLiteral("Don't Save"));
    cancel_ = new QuietButton(QStringLiteral("Cancel"));
    save_ = new PrimaryButton(QStringLiteral("Save…"), {QStringLiteral("↩")});
    auto* buttons = new QHBoxLayout;
    buttons->setSpacing(8);
    buttons->addWidget(dontSave_);
    buttons->addStretch(1);
    buttons->addWidget(cancel_);
    buttons->addWidget(save_);
    column()->addLayout(buttons);

    connect(save_, &QAbstractButton::clicked, this, [this] { answer(Answer::save); });
    connect(dontSave_, &QAbstractButton::clicked, this, [this] { answer(Answer::dontSave); });
    connect(cancel_, &QAbstractButton::clicked, this, [this] { answer(Answer::cancel); });
    // Escape and the window's close button reject it.
    connect(this, &QDialog::rejected, this, [this] { answer(Answer::cancel); });
}

void QuitQuestion::keyPressEvent(QKeyEvent* event) {
    // Tested before the base class sees the key, so both keys save; other keys keep the base
    // dialog's handling.
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) return answer(Answer::save);
    AppDialog::keyPressEvent(event);
}

void QuitQuestion::answer(Answer answer) {
    // Closing with Rejected emits rejected, which calls answer() again from inside done(). The
    // flag is set before that, so the inner call returns here and Cancel is reported once.
    if (answered_) return;
    answered_ = true;
    // Closed first: what the answer starts (a save dialog, quitting) must not find it in the way.
    done(answer == Answer::cancel ? QDialog::Rejected : QDialog::Accepted);
    // Save and Don't Save both close as Accepted, so the dialog's result cannot tell them apart;
    // this signal does.
    emit answered(answer);
}

}  // namespace reelsmith
