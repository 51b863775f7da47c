/*
 * Starts the desktop's handler for an address, without reporting the outcome.
 */
#include "Reelsmith/shell/UrlOpener.h"

#include <QDesktopServices>

namespace reelsmith {

void DesktopUrlOpener::open(const QUrl& url) { QDesktopServices::openUrl(url); }

}  // namespace reelsmith
