#pragma once

namespace uikit {

class Application;

// What the program is told about its life: launch, losing and regaining the user's attention
// (its window's focus), going to the background (its window minimised), and its end. Each method
// has a default that does nothing.
class ApplicationDelegate {
  public:
    virtual ~ApplicationDelegate() = default;
    // Once, when the event loop is about to start; false ends the program with status 1.
    virtual bool didFinishLaunching(Application& application) { return true; }
    // The program's windows lost the focus.
    virtual void willResignActive(Application& application) {}
    // A window of the program gained the focus.
    virtual void didBecomeActive(Application& application) {}
    // The key window was minimised or hidden by the desktop (after willResignActive).
    virtual void didEnterBackground(Application& application) {}
    // Once, when the event loop ends.
    virtual void willTerminate(Application& application) {}
};

}  // namespace uikit
