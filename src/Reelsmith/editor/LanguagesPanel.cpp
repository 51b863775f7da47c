/*
 * Builds the languages tab and keeps it in step with the model. The constructor creates the parts
 * once, and the refresh methods then only show, hide or fill them from what the model holds.
 * Clicks go the other way: they call the model, and the panel changes when the model's signals
 * come back. Two local widgets, the card for the empty state and the header, compute the positions
 * of their children themselves. Language rows are described to a lazy list through callbacks that
 * read the model when they are called.
 */
#include "Reelsmith/editor/LanguagesPanel.h"

#include <algorithm>
#include <cmath>

#include <QPainter>
#include <QVBoxLayout>

#include "Reelsmith/editor/LazyRows.h"
#include "Reelsmith/editor/LocaleRow.h"
#include "Reelsmith/editor/PlacingWidget.h"
#include "Reelsmith/editor/Verdicts.h"
#include "Reelsmith/theme/FitOrScroll.h"
#include "Reelsmith/theme/IconTile.h"
#include "Reelsmith/theme/Panel.h"
#include "Reelsmith/theme/PillSwitch.h"
#include "Reelsmith/theme/PlanRow.h"
#include "Reelsmith/theme/QuietButton.h"
#include "Reelsmith/theme/RowDivider.h"
#include "Reelsmith/theme/SectionLabel.h"
#include "Reelsmith/theme/TextLabel.h"
#include "Reelsmith/theme/Theme.h"

namespace reelsmith {
namespace {

constexpr int kSpacing = 12;         // between the panel's parts
constexpr qreal kButtonOverhang = 10;  // a quiet button at an edge reaches this far past it

// The card shown until translations are loaded: a globe tile beside a title and a subtitle, the
// explanation (as many lines as it needs) and the button that loads a file. Its padding is its
// own, so that the button can reach into it.
class EmptyTranslations : public PlacingWidget {
public:
    // The button comes from the panel, which keeps a pointer to it and connects it; the three
    // labels are made here as children of the card.
    explicit EmptyTranslations(QuietButton* button)
        : PlacingWidget({button}),
          title_(new TextLabel(QStringLiteral("One recording, every language"), titleFont(), Theme::text(), this)),
          subtitle_(new TextLabel(QStringLiteral("Each caption is rendered per language into its own folder."),
                                  Theme::caption(), Theme::tertiary(), this)),
          explanation_(new TextLabel(QStringLiteral("Add your String Catalog (.xcstrings), a folder of .lproj files "
                                                    "or a JSON table. A caption finds its translation by its key, or "
                                                    "by its text when it has no key."),
                                     Theme::caption(), Theme::secondary(), this)),
          button_(button) {
        for (TextLabel* label : {title_, subtitle_, explanation_}) label->setAlignment(Qt::AlignLeft | Qt::AlignTop);
        QSizePolicy policy(QSizePolicy::Expanding, QSizePolicy::Preferred);
        policy.setHeightForWidth(true);
        setSizePolicy(policy);
    }

    bool hasHeightForWidth() const override { return true; }
    // The card ends 28 + 16 = 44 below the top of the button, which measure() finds from the
    // wrapped texts. A narrower card has more lines and so grows taller.
    int heightForWidth(int width) const override { return int(std::ceil(measure(width).button + 28 + kInset)); }
    QSize sizeHint() const override { return {320, heightForWidth(320)}; }
    // The least height follows the present width; 320 stands in until the card has been given one.
    // The width itself may shrink freely, as the texts wrap.
    QSize minimumSizeHint() const override { return {0, heightForWidth(width() > 0 ? width() : 320)}; }

protected:
    // Takes its numbers from the same measure() as heightForWidth(), so the parts fill exactly the
    // height that was asked for.
    void place() override {
        const Layout l = measure(width());
        const qreal textLeft = kInset + kTile + 12;
        // Centres the texts in the first row. Texts 24 tall beside the tile of 30 start at 16 + 3
        // = 19; texts taller than the tile start at 16, and the tile is centred instead.
        const qreal top = kInset + (l.head - l.texts) / 2;
        const auto put = [](TextLabel* label, qreal x, qreal y, qreal w, qreal h) {
            // Positions are rounded to whole pixels but sizes rounded up, since a label a fraction
            // too small could lose part of its text.
            label->setGeometry(int(std::round(x)), int(std::round(y)), int(std::ceil(w)), int(std::ceil(h)));
        };
        put(title_, textLeft, top, textWidth(width()), l.title);
        put(subtitle_, textLeft, top + l.title + 2, textWidth(width()), l.texts - l.title - 2);
        // Undoes the sums in measure(): the button's top less the gap of 12 and the explanation's
        // own top leaves the explanation's measured height.
        put(explanation_, kInset, l.explanation, textArea(width()), l.button - 12 - l.explanation);
        const QSize size = button_->sizeHint();
        // Starts at 16 - 10 = 6, so that the button's overhang reaches into the padding.
        button_->setGeometry(int(kInset - kButtonOverhang), int(std::round(l.button)), size.width(), size.height());
    }

    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setRenderHints(QPainter::Antialiasing);
        const Layout l = measure(width());
        // The tile is painted, not a child widget, so its place is worked out here with the same
        // centring as the texts in place().
        IconTile::paint(painter, QRectF(kInset, kInset + (l.head - kTile) / 2, kTile, kTile), QStringLiteral("globe"),
                        Theme::note());
    }

private:
    static constexpr qreal kInset = 16;
    static constexpr qreal kTile = 30;

    static const Font& titleFont() {
        static const Font f = Fonts::interfaceFont(14, QFont::DemiBold);
        return f;
    }
    // Never below 1, so that the labels are measured against a positive width even before the card
    // has one. A card 320 wide leaves 288 here and 246 beside the tile.
    static qreal textArea(int width) { return std::max<qreal>(width - 2 * kInset, 1); }
    // Beside the tile.
    static qreal textWidth(int width) { return std::max<qreal>(width - 2 * kInset - kTile - 12, 1); }

    struct Layout {
        qreal title;        // the title's lines
        qreal texts;        // the title and subtitle
        qreal head;         // the first row
        qreal explanation;  // its top
        qreal button;       // its top
    };
    // The one source of the card's vertical layout, from top to bottom. With texts 35 tall in
    // total, the explanation starts at 16 + 35 + 12 = 63; if it is 45 tall, the button starts at
    // 63 + 45 + 12 = 120 and the card is 164 high. A changed gap must also be changed in place(),
    // which subtracts it again.
    Layout measure(int width) const {
        Layout l{};
        l.title = title_->measure(textWidth(width)).height();
        l.texts = l.title + 2 + subtitle_->measure(textWidth(width)).height();
        l.head = std::max(kTile, l.texts);
        l.explanation = kInset + l.head + 12;
        l.button = l.explanation + explanation_->measure(textArea(width)).height() + 12;
        return l;
    }

    TextLabel* title_;
    TextLabel* subtitle_;
    TextLabel* explanation_;
    QuietButton* button_;
};

// The header over the rows: "N LANGUAGES", the file's name (cut in the middle) and "Change…",
// whose title ends at the row's edge.
class TranslationsHeader : public PlacingWidget {
public:
    // The name as the disk has it.
    static Font fileFont() { return Theme::caption().asWritten(); }

    TranslationsHeader(SectionLabel* label, QuietButton* button)
        : PlacingWidget({label, button}), label_(label), button_(button) {
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
        setFixedHeight(int(QuietButton::kHeight));
    }

    const QString& fileName() const { return file_; }
    // The name is painted by the header itself, so it needs a repaint and an accessible
    // description, which a label child would otherwise supply.
    void setFileName(const QString& name) {
        if (name == file_) return;
        file_ = name;
        setAccessibleDescription(file_);
        update();
    }

    QSize sizeHint() const override {
        return {label_->sizeHint().width() + 16 + int(fileFont().advance(file_)) + 8 + button_->sizeHint().width(),
                int(QuietButton::kHeight)};
    }

    // The name is set against the button and grows to the left until it is 16 from the label. In a
    // header 320 wide with a button of 90, the name ends at 320 + 10 - 90 - 8 = 232; after a label
    // of 100 it has 232 - 116 = 116 of room. A name of 60 starts at 172, one of 150 gets the 116
    // and is cut.
    QRectF fileRect() const {
        const qreal right = buttonLeft() - 8;
        // QRect::right() is the last pixel inside the rectangle, hence the + 1 to reach the edge.
        const qreal left = label_->geometry().right() + 1 + 8 + 8;
        // With no room left the width becomes 0, not negative.
        const qreal w = std::min(fileFont().advance(file_), std::max<qreal>(right - left, 0));
        return {right - w, 0, w, qreal(height())};
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setRenderHints(QPainter::Antialiasing | QPainter::TextAntialiasing);
        Verdicts::drawLine(painter, fileFont(), Theme::tertiary(), fileRect(), file_, Qt::ElideMiddle);
    }
    void place() override {
        const QSize l = label_->sizeHint(), b = button_->sizeHint();
        label_->setGeometry(0, (height() - l.height()) / 2, l.width(), l.height());
        button_->setGeometry(int(std::round(buttonLeft())), (height() - b.height()) / 2, b.width(), b.height());
        // The name's place depends on the label and the button, so moving them calls for a
        // repaint.
        update();
    }

private:
    // Lies the overhang further right than the row's edge would put it, so that the button's
    // title, not its frame, ends at that edge.
    qreal buttonLeft() const { return width() + kButtonOverhang - button_->sizeHint().width(); }

    SectionLabel* label_;
    QuietButton* button_;
    QString file_;
};

}  // namespace

// The parts must exist before the two refresh calls at the end, which use them without checking
// for null.
LanguagesPanel::LanguagesPanel(AppModel& model, QWidget* parent) : QWidget(parent), model_(model) {
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(kSpacing);
    layout->addWidget(empty_ = makeEmptyState());
    layout->addWidget(header_ = makeHeader());

    rowsColumn_ = new LazyRows;
    rowsView_ = new FitOrScroll(new Panel(rowsColumn_, 0));
    layout->addWidget(rowsView_);

    layout->addWidget(makeSwitches());
    // Takes up the spare height, so that the parts stay together at the top.
    layout->addStretch(1);

    // Both signals lead to the same refresh, because the header's count comes from the summaries
    // and its visibility from the strings.
    connect(&model_, &AppModel::stringsChanged, this, &LanguagesPanel::refreshTranslations);
    connect(&model_, &AppModel::localeSummariesChanged, this, &LanguagesPanel::refreshTranslations);
    // Which language is previewed affects the rows alone, so the header is left as it is.
    connect(&model_, &AppModel::previewLocaleChanged, this, &LanguagesPanel::refreshRows);
    // The warnings quote the captions in each language.
    connect(&model_, &AppModel::overlaysChanged, this, [this] {
        for (LocaleRow* row : rows()) row->refreshTexts();
    });
    connect(&model_, &AppModel::socialChanged, this, &LanguagesPanel::refreshSwitches);
    connect(&model_, &AppModel::fastlaneChanged, this, &LanguagesPanel::refreshSwitches);
    // The signals tell of later changes only; these two calls bring in what the model already
    // holds.
    refreshTranslations();
    refreshSwitches();
}

QWidget* LanguagesPanel::makeEmptyState() {
    chooseButton_ = new QuietButton(QStringLiteral("Choose strings file…"), {QStringLiteral("⌘"), QStringLiteral("L")});
    // The key cap only shows the menu command's shortcut; the button has none of its own.
    connect(chooseButton_, &QuietButton::clicked, &model_, &AppModel::showStringsPanel);
    return new Panel(new EmptyTranslations(chooseButton_), 0);
}

QWidget* LanguagesPanel::makeHeader() {
    // The text is a placeholder: the header stays hidden without strings, and
    // refreshTranslations() writes the real count before showing it.
    countLabel_ = new SectionLabel(QStringLiteral("0 languages"));
    changeButton_ = new QuietButton(QStringLiteral("Change…"));
    connect(changeButton_, &QuietButton::clicked, &model_, &AppModel::showStringsPanel);
    return new TranslationsHeader(countLabel_, changeButton_);
}

QWidget* LanguagesPanel::makeSwitches() {
    auto* column = new QWidget;
    auto* layout = new QVBoxLayout(column);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    socialSwitch_ = new PillSwitch(Theme::pass());
    socialSwitch_->setAccessibleName(QStringLiteral("Social 9:16 version"));
    fastlaneSwitch_ = new PillSwitch(Theme::pass());
    fastlaneSwitch_->setAccessibleName(QStringLiteral("Folders for fastlane"));
    socialRow_ = new PlanRow(QStringLiteral("megaphone.fill"), Theme::record(), QStringLiteral("Social 9:16 version"),
                             QString(), QStringLiteral("1080×1920 with a watermark, for X, LinkedIn and TikTok"),
                             socialSwitch_);
    fastlaneRow_ = new PlanRow(QStringLiteral("shippingbox.fill"), Theme::note(), QStringLiteral("Folders for fastlane"),
                               QString(), QStringLiteral("Device type in each file name, for fastlane deliver"),
                               fastlaneSwitch_);
    layout->addWidget(socialRow_);
    layout->addWidget(new RowDivider);
    layout->addWidget(fastlaneRow_);
    // A click only writes to the model. The switch is set from the model again in
    // refreshSwitches(), so a change made elsewhere shows here as well.
    connect(socialSwitch_, &PillSwitch::clicked, &model_, [this](bool on) { model_.setSocial(on); });
    connect(fastlaneSwitch_, &PillSwitch::clicked, &model_, [this](bool on) { model_.setFastlane(on); });
    return new Panel(column, 0);
}

// The header's class is local to this source file, so the member is a plain QWidget. The cast
// holds because makeHeader() is the one place that sets it and it makes a TranslationsHeader.
QString LanguagesPanel::fileName() const { return static_cast<TranslationsHeader*>(header_)->fileName(); }

QList<LocaleRow*> LanguagesPanel::rows() const {
    QList<LocaleRow*> list;
    // The cast relies on the factory in refreshRows(), which makes nothing but LocaleRow widgets.
    // Languages out of sight have no entry here.
    for (QWidget* row : rowsColumn_->rows()) list << static_cast<LocaleRow*>(row);
    return list;
}

QList<RowDivider*> LanguagesPanel::dividers() const { return rowsColumn_->dividers(); }

// The card and the header with its rows exclude each other: loaded strings hide the one and show
// the others.
void LanguagesPanel::refreshTranslations() {
    const auto& strings = model_.strings();
    empty_->setVisible(!strings);
    header_->setVisible(bool(strings));
    rowsView_->setVisible(bool(strings));
    if (strings) {
        countLabel_->setText(QString::number(model_.localeSummaries().size()) + QStringLiteral(" languages"));
        // Strings without a URL leave the name empty, which also clears the name of a file loaded
        // before.
        static_cast<TranslationsHeader*>(header_)->setFileName(strings->url ? Verdicts::fileName(*strings->url)
                                                                            : QString());
    }
    // Runs without strings too: the count is then 0, which empties the list.
    refreshRows();
}

void LanguagesPanel::refreshRows() {
    // Rows are made for the languages in sight only: a table may hold thousands.
    const size_t count = model_.strings() ? model_.localeSummaries().size() : 0;
    // Returns a reference into the model, looked up at each call; without the written return type
    // the lambda would copy the summary. An index is valid only while the count given to the list
    // matches the model, so a change in the summaries has to lead back here.
    const auto summary = [this](size_t row) -> const AppModel::LocaleSummary& { return model_.localeSummaries()[row]; };
    // With no preview language chosen, no row is marked as shown.
    const auto shows = [this](const AppModel::LocaleSummary& s) {
        const auto& shown = model_.previewLocale();
        return shown && *shown == s.locale;
    };
    // The list receives the count and four callbacks: a row's locale as a string, its height, a
    // new widget for it and the refilling of an existing widget. The height comes from a static
    // function, so a row can be measured without being made. The helper lambdas are captured by
    // value, because the callbacks may be called after this method has returned.
    rowsColumn_->setRows({count, [summary](size_t row) { return QString::fromStdString(summary(row).locale); },
                          [summary, shows](size_t row) { return LocaleRow::heightFor(summary(row), shows(summary(row))); },
                          [this, summary, shows](size_t row) -> QWidget* {
                              return new LocaleRow(model_, summary(row), shows(summary(row)));
                          },
                          [summary, shows](QWidget* w, size_t row) {
                              static_cast<LocaleRow*>(w)->setSummary(summary(row), shows(summary(row)));
                          }});
}

// Both switches are set whichever of the two signals came, so each always repeats the model's
// value.
void LanguagesPanel::refreshSwitches() {
    socialSwitch_->setOn(model_.social());
    fastlaneSwitch_->setOn(model_.fastlane());
}

}  // namespace reelsmith
