/*
 * Builds the More tab's screens from the account, session and navigator references it keeps. The
 * root gets only the navigator. The settings screen gets all three plus the own phone number, read
 * from the session on each call. The stock page gets that number and its source. The settings and
 * stock screens are pushed with pushHidingTabBar and then returned.
 */
#include "Classes/Settings/SettingsScreenFactory.h"

#include "Classes/Navigation/PushHidingTabBar.h"
#include "Classes/Navigation/SessionLink.h"
#include "Classes/Settings/EmbeddedAppViewController.h"
#include "Classes/Settings/SettingViewController.h"

SettingsScreenFactory::SettingsScreenFactory(AccountHost& account, SessionLink& session,
                                             Navigator& navigator)
    : account_(account), session_(session), navigator_(navigator) {}

EmbeddedAppViewController* SettingsScreenFactory::makeMoreTab() {
    return new EmbeddedAppViewController(EmbeddedAppServices{navigator_});
}

SettingViewController* SettingsScreenFactory::showSettings(
    uikit::NavigationController* navigation) {
    auto* screen = new SettingViewController(
        SettingServices{account_, session_.selfPhoneNumber(), session_, navigator_});
    pushHidingTabBar(navigation, screen);
    return screen;
}

WebViewController* SettingsScreenFactory::openStockPage(uikit::NavigationController* navigation,
                                                        const StockPageSource& source) {
    auto* page = new WebViewController(session_.selfPhoneNumber(), source);
    pushHidingTabBar(navigation, page);
    return page;
}
