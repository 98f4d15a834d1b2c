#pragma once

namespace uikit {

class Application;

// What the program is told about its life: launch, leaving the foreground (its window minimised
// or hidden) and coming back to it, and its end. A window that merely loses the focus to another
// program's is no event: the program goes on running as before. Each method has a default that
// does nothing.
class ApplicationDelegate {
  public:
    virtual ~ApplicationDelegate() = default;
    // Once, when the event loop is about to start; false ends the program with status 1.
    virtual bool didFinishLaunching(Application& application) { return true; }
    // The key window is leaving the foreground (minimised or hidden).
    virtual void willResignActive(Application& application) {}
    // A window of the program has the focus: after launch, and once the key window is back from
    // being minimised.
    virtual void didBecomeActive(Application& application) {}
    // The key window was minimised or hidden by the desktop (after willResignActive).
    virtual void didEnterBackground(Application& application) {}
    // Once, when the event loop ends.
    virtual void willTerminate(Application& application) {}
};

}  // namespace uikit
