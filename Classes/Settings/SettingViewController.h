#pragma once

#include <QPointer>
#include <QString>

#include <functional>

#include "Classes/Account/ResetPasswordViewControllerDelegate.h"
#include "Classes/Bridges/ConnectHandler.h"
#include "Classes/Bridges/UserLoginDelegate.h"
#include "platform/uikit/ActionSheetDelegate.h"
#include "platform/uikit/TableView.h"
#include "platform/uikit/TableViewDataSource.h"
#include "platform/uikit/TableViewDelegate.h"
#include "platform/uikit/ViewController.h"
#include "platform/uikit/ImageView.h"

class AccountHost;
namespace uikit {
class ActionSheet;
class AlertView;
class NavigationController;
}  // namespace uikit

// What the hub hands the settings screens.
class Navigator;
class SessionLink;

struct SettingServices {
    // The client, the connection's account answers and the kept logins, for the password change.
    AccountHost& account;
    QString selfPhoneNumber;
    // The logout, the history's removal, the kept password and the newer version.
    SessionLink& session;
    // Where the own profile, the black list and the update page open.
    Navigator& navigator;
};

// The settings: the own profile, message alerts, voice quality, the black list, the password,
// the About page, cleaning the history and logging out. While it shows, and while a password
// change it sent is outstanding, it receives the connection's account answers.
class SettingViewController : public uikit::ViewController,
                              public uikit::TableViewDataSource,
                              public uikit::TableViewDelegate,
                              public uikit::ActionSheetDelegate,
                              public ResetPasswordViewControllerDelegate,
                              public UserLoginDelegate {
    Q_OBJECT
  public:
    enum SheetTag { LogoutSheet = 0, CleanHistorySheet = 1 };
    static constexpr double RowHeight = 44;

    explicit SettingViewController(SettingServices services, QObject* parent = nullptr);
    ~SettingViewController() override;

    uikit::TableView* tableview() const { return tableview_; }
    // The new password while its change is outstanding.
    QString holdPassword() const { return holdPassword_; }
    // Whether the About page offers the upgrade, and the version it names.
    bool isShowUpdate() const { return isShowUpdate_; }
    QString theNewVersion() const { return theNewVersion_; }
    // The sheets and the footer's action.
    void logoutUserInfo();
    void cleanHistory();
    // Pushes the About page.
    void showAbout();

    int numberOfSections(uikit::TableView&) override { return 5; }
    int numberOfRowsInSection(uikit::TableView&, int section) override;
    uikit::TableViewCell* cellForRow(uikit::TableView& tableView,
                                     const uikit::IndexPath& indexPath) override;
    double heightForRow(uikit::TableView&, const uikit::IndexPath&) override { return RowHeight; }
    double heightForHeaderInSection(uikit::TableView&, int) override { return 10; }
    double heightForFooterInSection(uikit::TableView&, int) override { return 0; }
    void didSelectRow(uikit::TableView& tableView, const uikit::IndexPath& indexPath) override;

    void actionSheetClickedButtonAtIndex(uikit::ActionSheet* sheet, int index) override;
    using UserLoginDelegate::resetPassword;
    void resetPassword(const QString& password, const QString& user, int result) override;
    void setPasswordSuccessed() override;
    void setPasswordFailed() override;

    // True when no file is at `path` afterwards (it was not there or was removed).
    static bool DeleteSingleFile(const QString& path);

  protected:
    void loadView() override;
    void viewDidAppear(bool animated) override;
    void viewWillDisappear(bool animated) override;

  private:
    void showSheet(const QString& title, const QString& destructive, int tag);
    void updateNewVersionBadge();

    SettingServices services_;
    ConnectHandler::DelegateLease lease_;
    bool changeOutstanding_ = false;
    QPointer<uikit::TableView> tableview_;
    QPointer<uikit::ImageView> theNewVersionsImage_;
    QString holdPassword_;
    QString theNewVersion_;
    bool isShowUpdate_ = false;
};
