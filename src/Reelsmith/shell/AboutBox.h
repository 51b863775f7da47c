#pragma once

#include "Reelsmith/shell/AppDialog.h"

namespace reelsmith {

class TextLabel;

// "About Reelsmith" in the application's own look: its emblem, its name, what it does, and the
// running version with its build number.
class AboutBox : public AppDialog {
    Q_OBJECT
public:
    AboutBox(const QString& version, const QString& build, QWidget* parent);

    // "Version 1.2.3 (42)"; without a build number, "Version 1.2.3".
    static QString versionText(const QString& version, const QString& build);

    TextLabel* versionLabel() const { return version_; }

protected:
    void keyPressEvent(QKeyEvent* event) override;

private:
    TextLabel* version_;
};

}  // namespace reelsmith
