#include <gtest/gtest.h>

#include <QApplication>
#include <QDesktopServices>
#include <QTest>
#include <QTextBrowser>
#include <QTimer>
#include <QWidget>

#include "platform/uikit/Application.h"
#include "platform/uikit/ApplicationDelegate.h"

namespace {

using uikit::Application;

// Records the life-cycle events; launching shows a window and makes it the key window.
class RecordingDelegate : public uikit::ApplicationDelegate {
  public:
    bool didFinishLaunching(Application& application) override {
        events.push_back("launch");
        window.resize(320, 480);
        application.setKeyWindow(&window);
        window.show();
        window.activateWindow();
        return launches;
    }
    void willResignActive(Application&) override { events.push_back("resign"); }
    void didBecomeActive(Application&) override { events.push_back("become"); }
    void didEnterBackground(Application&) override { events.push_back("background"); }
    void willTerminate(Application&) override { events.push_back("terminate"); }

    QWidget window;
    bool launches = true;
    std::vector<std::string> events;
};

// A window that loses the focus to another program's is no event: the program runs on as before.
// Only a hidden program or a minimised window leaves the foreground.
TEST(ApplicationTest, TheDelegateHearsLaunchTheBackgroundAndTheEndInOrder) {
    RecordingDelegate delegate;
    Application application(&delegate);
    bool steps = false;
    QTimer::singleShot(0, [&] {
        // The window system activates the window on its own time: later when an earlier
        // window left the program active. The steps start once it has, so that its reports of
        // that do not come among theirs.
        steps = QTest::qWaitFor([&] { return application.isActive(); }, 5000) &&
                QTest::qWaitForWindowActive(&delegate.window);
        // The offscreen platform has no other program to switch to: its reports are made here.
        emit qApp->applicationStateChanged(Qt::ApplicationInactive);
        steps = steps && application.isActive();
        emit qApp->applicationStateChanged(Qt::ApplicationHidden);
        steps = steps && !application.isActive();
        emit qApp->applicationStateChanged(Qt::ApplicationActive);
        steps = steps && application.isActive();
        delegate.window.showMinimized();
        steps = steps && !application.isActive();
        delegate.window.showNormal();
        steps = steps && application.isActive();
        application.terminate(3);
    });

    EXPECT_EQ(application.run(), 3);
    EXPECT_TRUE(steps);
    EXPECT_EQ(delegate.events,
              (std::vector<std::string>{"launch", "become", "resign", "background", "become",
                                        "resign", "background", "become", "terminate"}));
    EXPECT_EQ(Application::sharedApplication(), &application);
}

TEST(ApplicationTest, ARefusedLaunchEndsWithoutRunning) {
    RecordingDelegate delegate;
    delegate.launches = false;
    Application application(&delegate);
    EXPECT_EQ(application.run(), 1);
    EXPECT_EQ(delegate.events.front(), "launch");
}

TEST(ApplicationTest, TheBadgeNumberShowsInTheKeyWindowsTitle) {
    uikit::ApplicationDelegate delegate;
    Application application(&delegate, "Mireval");
    QWidget window;
    application.setKeyWindow(&window);
    EXPECT_EQ(window.windowTitle(), "Mireval");

    application.setApplicationIconBadgeNumber(12);
    EXPECT_EQ(window.windowTitle(), "Mireval (12)");
    EXPECT_EQ(application.applicationIconBadgeNumber(), 12);
    application.setApplicationIconBadgeNumber(-4);
    EXPECT_EQ(window.windowTitle(), "Mireval");
    EXPECT_EQ(application.applicationIconBadgeNumber(), 0);
}

TEST(ApplicationTest, UrlsGoToTheDesktopsHandlerForTheirScheme) {
    uikit::ApplicationDelegate delegate;
    Application application(&delegate);
    QTextBrowser handler;  // any object with a slot taking a QUrl
    QDesktopServices::setUrlHandler("sms", &handler, "setSource");

    EXPECT_TRUE(application.openURL(QUrl("sms:13912345678")));
    EXPECT_EQ(handler.source(), QUrl("sms:13912345678"));
    EXPECT_FALSE(application.openURL(QUrl()));
    QDesktopServices::unsetUrlHandler("sms");
}

}  // namespace
