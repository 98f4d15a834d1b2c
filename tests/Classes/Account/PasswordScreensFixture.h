#pragma once

#include <gtest/gtest.h>

#include <QApplication>
#include <QPointer>
#include <QTest>

#include <memory>
#include <string>

#include "Classes/App/MirevalAppDelegate.h"
#include "platform/foundation/Bundle.h"
#include "platform/foundation/Clock.h"
#include "platform/uikit/AlertView.h"
#include "platform/uikit/Application.h"
#include "platform/uikit/NavigationController.h"
#include "platform/uikit/Window.h"
#include "tests/support/ui/Screenshot.h"

// The password screens in a window of their own, on a navigation stack, with the program's hub
// as the application's delegate (not launched), so the screens reach its bridges.
class PasswordScreensFixture : public ::testing::Test {
  protected:
    PasswordScreensFixture() {
        foundation::Bundle::mainBundle().setResourcePath(MIREVAL_BINARY_DIR "/resources");
        window.makeKeyAndVisible();
    }
    ~PasswordScreensFixture() override {
        navigation.reset();
        foundation::Clock::setSource({});
    }

    // Puts `root` at the bottom of the navigation stack and shows it.
    template <typename Screen>
    Screen* show(Screen* root) {
        navigation = std::make_unique<uikit::NavigationController>(root);
        navigation->showInHost(&window);
        QCoreApplication::processEvents();
        return root;
    }

    template <typename Widget>
    Widget* widget(const char* name) const {
        return window.findChild<Widget*>(QString::fromLatin1(name));
    }

    uikit::ViewController* top() const { return navigation->topViewController(); }

    // The alert on screen, or null.
    uikit::AlertView* shownAlert() const {
        for (uikit::AlertView* alert : window.findChildren<uikit::AlertView*>()) {
            if (alert->isShowing())
                return alert;
        }
        return nullptr;
    }

    // "title / message / button, button" of the alert on screen, or "none".
    std::string alertText() const {
        uikit::AlertView* alert = shownAlert();
        if (alert == nullptr)
            return "none";
        QStringList buttons;
        for (int i = 0; i < alert->numberOfButtons(); ++i)
            buttons.append(alert->buttonTitleAtIndex(i));
        return (alert->title() + " / " + alert->message() + " / " + buttons.join(", "))
            .toStdString();
    }

    // Closes the alert on screen, if any, without an answer.
    void closeAlert() {
        if (uikit::AlertView* alert = shownAlert())
            alert->dismissWithClickedButtonIndex(0, false);
        QCoreApplication::processEvents();
    }

    void screenshot(const QString& name) {
        QCoreApplication::processEvents();
        EXPECT_FALSE(mireval::test::saveScreenshot(&window, name).isEmpty()) << name.toStdString();
    }

    MirevalAppDelegate hub;
    uikit::Application application{&hub};
    uikit::Window window;
    std::unique_ptr<uikit::NavigationController> navigation;
};
