#pragma once

#include "Reelsmith/shell/RootView.h"

namespace reelsmith {

// The screens this program builds into the root view: the recording screen and the welcome
// card (the main window's and the screenshot mode's alike).
RootView::Screens applicationScreens();

}  // namespace reelsmith
