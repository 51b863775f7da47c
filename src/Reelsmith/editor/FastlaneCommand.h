#pragma once

#include <QWidget>

namespace reelsmith {

class QuietButton;

// The command that uploads a fastlane export, in a card: a box tile, the command in a monospaced
// line (cut in the middle, whole in its hover help) and "Copy", which puts the command on the
// clipboard as plain text and then reads "Copied" for as long as the box stays on screen. The
// line can be selected (double click, drag, Ctrl+A) and copied (Ctrl+C, its context menu): a
// selection is always the whole command, never the shortened text.
class FastlaneCommand : public QWidget {
    Q_OBJECT
public:
    explicit FastlaneCommand(const QString& command, QWidget* parent = nullptr);

    const QString& command() const { return command_; }
    void setCommand(const QString& command);
    bool isCopied() const { return copied_; }
    QuietButton* copyButton() const { return button_; }
    // The command's line.
    QWidget* commandText() const { return text_; }
    bool isCommandSelected() const;
    // The text the line shows.
    QString shownCommand() const;

    // Puts the command on the clipboard: one plain-text item replaces whatever it held.
    void copyCommand() const;

    static constexpr int kHeight = 44;

protected:
    void hideEvent(QHideEvent* event) override;

private:
    void copy();
    void setCopied(bool copied);

    QString command_;
    bool copied_ = false;
    QWidget* text_ = nullptr;
    QuietButton* button_ = nullptr;
};

}  // namespace reelsmith
