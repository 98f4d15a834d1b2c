#pragma once

#include "Classes/Settings/WebViewController.h"

class AccountHost;
class EmbeddedAppViewController;
class Navigator;
class SessionLink;
class SettingViewController;
namespace uikit {
class NavigationController;
}  // namespace uikit

// Makes the More tab's screens: its root, the settings and the stock page, each pushed on the
// navigation it is given (which must not be null). Main thread only.
class SettingsScreenFactory {
  public:
    // All of it outlives the factory.
    SettingsScreenFactory(AccountHost& account, SessionLink& session, Navigator& navigator);

    EmbeddedAppViewController* makeMoreTab();
    SettingViewController* showSettings(uikit::NavigationController* navigation);
    // The stock page of `source`, for the own number.
    WebViewController* openStockPage(uikit::NavigationController* navigation,
                                     const StockPageSource& source);

  private:
    AccountHost& account_;
    SessionLink& session_;
    Navigator& navigator_;
};
