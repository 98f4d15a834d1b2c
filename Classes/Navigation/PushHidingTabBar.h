#pragma once

#include "platform/uikit/NavigationController.h"
#include "platform/uikit/ViewController.h"

// Pushes `screen` on `navigation` with the tab bar hidden while it shows, as screens opened from
// a tab's root come.
inline void pushHidingTabBar(uikit::NavigationController* navigation,
                             uikit::ViewController* screen) {
    screen->setHidesBottomBarWhenPushed(true);
    navigation->pushViewController(screen, true);
}
