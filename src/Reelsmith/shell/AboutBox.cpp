/*
 * Builds a fixed-width dialog from top to bottom in the column that AppDialog provides: emblem, a
 * tighter group of name, purpose and version, then the OK button. Clicking OK and pressing Return
 * both end in `accept`, while other keys go on to the base dialog.
 */
#include "Reelsmith/shell/AboutBox.h"

#include <QBoxLayout>
#include <QKeyEvent>

#include "Reelsmith/theme/IconTile.h"
#include "Reelsmith/theme/PrimaryButton.h"
#include "Reelsmith/theme/TextLabel.h"
#include "Reelsmith/theme/Theme.h"

namespace reelsmith {

namespace {

constexpr int kWidth = 340;
constexpr qreal kTile = 58;

TextLabel* centred(const QString& text, const Font& font, const QColor& color) {
    // Made without a parent: once the names' layout joins the dialog's column, Qt makes the label
    // a child of the dialog, which then deletes it.
    auto* label = new TextLabel(text, font, color);
    label->setAlignment(Qt::AlignHCenter | Qt::AlignVCenter);
    return label;
}

}  // namespace

QString AboutBox::versionText(const QString& version, const QString& build) {
    QString text = QStringLiteral("Version ") + version;
    if (!build.isEmpty()) text += QStringLiteral(" (") + build + u')';
    return text;
}

AboutBox::AboutBox(const QString& version, const QString& build, QWidget* parent)
    : AppDialog(QStringLiteral("About Reelsmith"), kWidth, parent) {
    column()->addWidget(new IconTile(QStringLiteral("film.stack"), Theme::idle(), kTile), 0, Qt::AlignHCenter);
    auto* names = new QVBoxLayout;
    names->setSpacing(4);
    names->addWidget(centred(QStringLiteral("Reelsmith"), Fonts::interfaceFont(28, QFont::Bold).withTracking(-0.8),
                             Theme::text()));
    names->addWidget(
        centred(QStringLiteral("App Store previews from Simulator recordings"), Theme::label(), Theme::secondary()));
    // The version is the build's, as written.
    version_ = centred(versionText(version, build), Theme::caption().asWritten(), Theme::tertiary());
    names->addWidget(version_);
    column()->addLayout(names);

    auto* ok = new PrimaryButton(QStringLiteral("OK"), {QStringLiteral("↩")});
    connect(ok, &QAbstractButton::clicked, this, &QDialog::accept);
    column()->addWidget(ok, 0, Qt::AlignRight);
}

void AboutBox::keyPressEvent(QKeyEvent* event) {
    // Handled by the dialog itself because no button has the keyboard before Tab gives it one.
    // Key_Enter is the keypad's key.
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) return accept();
    AppDialog::keyPressEvent(event);
}

}  // namespace reelsmith
