#pragma once

#include <QPointer>

#include "platform/uikit/ApplicationDelegate.h"
#include "platform/uikit/TabBarController.h"
#include "platform/uikit/Window.h"

// The program's application delegate: makes the 320 x 480 window with the main tab bar at launch
// and follows the program's life.
class MirevalAppDelegate : public uikit::ApplicationDelegate {
  public:
    MirevalAppDelegate();
    ~MirevalAppDelegate() override;

    bool didFinishLaunching(uikit::Application& application) override;
    void willResignActive(uikit::Application& application) override;
    void didBecomeActive(uikit::Application& application) override;
    void willTerminate(uikit::Application& application) override;

    // The window; null before launch.
    uikit::Window* window() const { return window_; }
    // The main tab bar; null before launch.
    uikit::TabBarController* tabBarController() const { return tabBarController_; }

  private:
    void startWithTabBar();

    QPointer<uikit::Window> window_;
    QPointer<uikit::TabBarController> tabBarController_;
};
