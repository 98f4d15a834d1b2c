#include "Classes/AppCore/MirevalAppDelegate.h"

#include <QLoggingCategory>

#include "Classes/AppCore/ProgressHUD.h"
#include "platform/audio/Vibration.h"
#include "platform/uikit/Application.h"
#include "platform/uikit/Image.h"
#include "platform/uikit/NavigationController.h"
#include "platform/uikit/TabBarController.h"
#include "platform/uikit/Window.h"
#include "platform/foundation/DocumentsFolder.h"

namespace {

// Quiet unless asked for (QT_LOGGING_RULES="mireval.lifecycle=true").
Q_LOGGING_CATEGORY(lifeCycle, "mireval.lifecycle", QtWarningMsg)

// The five tabs: conversations, call history, friends and address book, calls, more.
struct TabSpec {
    const char* title;
    const char* image;
    bool navigationBarHidden;
};
constexpr TabSpec kTabs[] = {
    {"Mireval", "menu_chattings", false}, {"通话记录", "menu_history", false},
    {"通讯录", "menu_adbook", false},     {"MirCall", "menu_mircall", true},
    {"更多", "menu_more", false},
};

}  // namespace

MirevalAppDelegate::MirevalAppDelegate() = default;

MirevalAppDelegate* MirevalAppDelegate::shared() {
    uikit::Application* application = uikit::Application::sharedApplication();
    return application != nullptr ? dynamic_cast<MirevalAppDelegate*>(application->delegate())
                                  : nullptr;
}

MirevalAppDelegate::~MirevalAppDelegate() {
    audio::Vibration::setHandler({});
    delete tabBarController_;
    delete window_;
}

bool MirevalAppDelegate::didFinishLaunching(uikit::Application& application) {
    qCInfo(lifeCycle) << "launched";
    window_ = new uikit::Window(QRectF(0, 0, 320, 480));
    window_->setFixedSize(320, 480);
    application.setKeyWindow(window_);
    // The desktop has no vibrator: the window shakes instead.
    audio::Vibration::setHandler([window = window_] { audio::Vibration::shake(window); });
    startWithLoginView();
    window_->makeKeyAndVisible();
    return true;
}

void MirevalAppDelegate::willResignActive(uikit::Application&) {
    qCInfo(lifeCycle) << "resigned active";
}

void MirevalAppDelegate::didBecomeActive(uikit::Application& application) {
    qCInfo(lifeCycle) << "became active";
    application.setApplicationIconBadgeNumber(0);
}

void MirevalAppDelegate::willTerminate(uikit::Application&) {
    qCInfo(lifeCycle) << "terminating";
}

void MirevalAppDelegate::startWithLoginView() {
    tabBarController_ = new uikit::TabBarController();
    QList<uikit::ViewController*> tabs;
    for (const TabSpec& tab : kTabs) {
        auto* screen = new uikit::ViewController();
        screen->setTitle(QString::fromUtf8(tab.title));
        auto* navigation = new uikit::NavigationController(screen);
        navigation->tabBarItem()->setTitle(QString::fromUtf8(tab.title));
        navigation->tabBarItem()->setImage(uikit::Image::named(tab.image).qImage());
        navigation->setNavigationBarHidden(tab.navigationBarHidden, false);
        tabs.append(navigation);
    }
    tabBarController_->setViewControllers(tabs);
    tabBarController_->showInHost(window_);
}

void MirevalAppDelegate::setCurrNetworkStatus(int status) {
    if (currNetworkStatus_ == status)
        return;
    currNetworkStatus_ = status;
    emit currNetworkStatusChanged(status);
}

QString MirevalAppDelegate::platformString() {
    return QStringLiteral("Linux");
}

QString MirevalAppDelegate::applicationDocumentsDirectory() const {
    return foundation::DocumentsFolder::path();
}

void MirevalAppDelegate::login(const QString&, const QString&, bool) {}

void MirevalAppDelegate::loginAgain() {}

void MirevalAppDelegate::startLoginViewWithModel(int) {}

void MirevalAppDelegate::startWithRegistView() {}

void MirevalAppDelegate::authPhoneNumber(const QString&, const QString&, bool) {}

void MirevalAppDelegate::bindingTheNumber(const QString&, const QString&) {}

void MirevalAppDelegate::userLoginWithPhoneNumber(const QString&, int) {}

void MirevalAppDelegate::setPendingPassword(const QString&, const QString&) {}

void MirevalAppDelegate::logout() {}

void MirevalAppDelegate::recvAndSend() {}

void MirevalAppDelegate::keepOnline() {}

void MirevalAppDelegate::createFolder() {}

void MirevalAppDelegate::updateBadgeNumber() {}

void MirevalAppDelegate::updateBadgeNumberWithNewMessage() {}

void MirevalAppDelegate::systemSetting() {}

void MirevalAppDelegate::jumpToUserInfoView() {}

QString MirevalAppDelegate::systemMessages(const QString& text) {
    return text;
}
