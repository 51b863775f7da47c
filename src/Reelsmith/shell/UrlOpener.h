#pragma once

#include <QUrl>

namespace reelsmith {

// Opens a web address in the user's browser; the footer's update link goes through it, so that
// tests can see where it leads without starting a browser.
class UrlOpener {
public:
    virtual ~UrlOpener() = default;
    virtual void open(const QUrl& url) = 0;
};

// The desktop's handler for the address (QDesktopServices).
class DesktopUrlOpener : public UrlOpener {
public:
    void open(const QUrl& url) override;
};

}  // namespace reelsmith
