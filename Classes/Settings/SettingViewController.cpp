/*
 * Drives the settings screen: a grouped table of five fixed sections built from the constant Row
 * arrays, with a logout button in the table footer. Selecting a row pushes a sub-screen, hands the
 * navigation to the Navigator, or opens an action sheet whose destructive button runs the history
 * clean or the logout through SessionLink. A password change sent from resetPassword stays
 * outstanding until setPasswordSuccessed or setPasswordFailed arrives. lease_ keeps this
 * controller receiving account answers while it shows or while a change is outstanding.
 */
#include "Classes/Settings/SettingViewController.h"

#include <QFile>
#include <QFileInfo>

#include "Classes/Account/AccountHost.h"
#include "Classes/Account/ResetPasswordViewController.h"
#include "Classes/Navigation/Navigator.h"
#include "Classes/Navigation/SessionLink.h"
#include "Classes/Settings/AboutViewController.h"
#include "Classes/Settings/MessageAlertViewController.h"
#include "Classes/Settings/VoiceQualityViewController.h"
#include "core/IXmppClient.h"
#include "platform/foundation/Bundle.h"
#include "platform/uikit/ActionSheet.h"
#include "platform/uikit/AlertView.h"
#include "platform/uikit/BarButtonItem.h"
#include "platform/uikit/Button.h"
#include "platform/uikit/Font.h"
#include "platform/uikit/Image.h"
#include "platform/uikit/ImageView.h"
#include "platform/uikit/NavigationController.h"
#include "platform/uikit/NavigationItem.h"
#include "platform/uikit/TabBarController.h"
#include "platform/uikit/TabBarItem.h"
#include "platform/uikit/TableViewCell.h"

namespace {

using foundation::localized;

// One table row: its localisation key, which also becomes the cell's object name, and its icon.
struct Row {
    const char* text;
    const char* image;
};
// The rows of each section, in order.
constexpr Row kUserInfo[] = {{"UserInfo", "setting_userinfo_ico_normal.png"}};
constexpr Row kAlerts[] = {{"MessageAlert", "setting_notice_ico_normal.png"},
                           {"VoiceQuality", "setting_soundeffect_ico_normal.png"},
                           {"BlackList", "setting_blacklist_ico_normal.png"}};
constexpr Row kPassword[] = {{"ResetPassword", "settings_password_ico.png"}};
constexpr Row kAbout[] = {{"About", "setting_about_ico_normal.png"}};
constexpr Row kClean[] = {{"CleanHistory", "setting_deleteprivacy_ico_normal.png"}};
// count must equal the length of the array that rows points to, since cellForRow indexes it by
// row.
struct Section {
    const Row* rows;
    int count;
};
// The order must match SectionIndex, and the header's numberOfSections returns 5 to match it.
constexpr Section kSections[] = {
    {kUserInfo, 1}, {kAlerts, 3}, {kPassword, 1}, {kAbout, 1}, {kClean, 1}};
enum SectionIndex { UserInfoSection, AlertsSection, PasswordSection, AboutSection, CleanSection };

constexpr char kCellIdentifier[] = "SettingCell";

// The alert has no delegate and only a Done button.
void showAlert(const QString& title, const QString& message) {
    (new uikit::AlertView(title, message, nullptr, foundation::localized("Done")))->show();
}

}  // namespace

SettingViewController::SettingViewController(SettingServices services, QObject* parent)
    : uikit::ViewController(parent), services_(std::move(services)) {
    setTitle(localized("Setting"));
    tabBarItem()->setTitle(localized("Setting"));
    tabBarItem()->setImage(uikit::Image::named("menu_setting.png").qImage());
}

SettingViewController::~SettingViewController() = default;

void SettingViewController::loadView() {
    auto* root = new uikit::View(QRectF(0, 0, 320, 416));
    tableview_ = new uikit::TableView(root->bounds(), uikit::TableView::Style::Grouped, root);
    tableview_->setObjectName(QStringLiteral("settingTable"));
    tableview_->setAutoresizingMask(uikit::AutoresizingFlexibleWidth |
                                    uikit::AutoresizingFlexibleHeight);
    // The delegate methods in the header return the same 10 and 0.
    tableview_->setSectionHeaderHeight(10);
    tableview_->setSectionFooterHeight(0);
    tableview_->setRowHeight(RowHeight);
    tableview_->setSeparatorColor(QColor::fromRgbF(0.686, 0.725, 0.773));
    tableview_->setBackgroundView(new uikit::ImageView(uikit::Image::named("bg.png")));
    // The footer holds the logout button, whose tap opens the logout sheet rather than logging
    // out.
    auto* footer = new uikit::View(QRectF(0, 0, 320, 55));
    auto* logout = new uikit::Button(QRectF(10, 10, 302, 46), footer);
    logout->setObjectName(QStringLiteral("logoutButton"));
    logout->setBackgroundImage(
        uikit::Image::named("logout_btn_normal.png").stretchableImage(12, 0));
    logout->setBackgroundImage(uikit::Image::named("logout_btn_press.png").stretchableImage(12, 0),
                               uikit::ControlStateHighlighted);
    logout->setTitle(localized("Logout"));
    logout->setTitleColor(Qt::white);
    logout->addTarget(this, uikit::ControlEventTouchUpInside,
                      [this](uikit::Control*) { logoutUserInfo(); });
    tableview_->setTableFooterView(footer);
    tableview_->setDataSource(this);
    tableview_->setDelegate(this);
    setView(root);
    navigationItem()->setBackBarButtonItem(new uikit::BarButtonItem(
        localized("BackBarButtonTitle"), uikit::BarButtonItem::Style::Plain));
}

void SettingViewController::viewDidAppear(bool) {
    // Password answers come here while the screen shows; the lease is given back when it goes.
    lease_ = services_.account.leaseAccountAnswers(*this);
    // Runs on every appearance, but the badge is made at most once.
    updateNewVersionBadge();
}

// Pushing the reset password screen also lands here; no change is outstanding yet at that point,
// so the lease is released and resetPassword takes a new one.
void SettingViewController::viewWillDisappear(bool) {
    // A password change still outstanding keeps its answer coming here.
    if (!changeOutstanding_)
        lease_.release();
}

// Acts only when the navigation's tab item shows the badge "New" and no badge exists yet. It then
// records that the About page should offer the update and with which version, and reloads so that
// cellForRow puts the image on the About row.
void SettingViewController::updateNewVersionBadge() {
    uikit::NavigationController* navigation = navigationController();
    const bool badged =
        navigation != nullptr && navigation->tabBarItem()->badgeValue() == QLatin1String("New");
    if (!badged || theNewVersionsImage_)
        return;
    theNewVersionsImage_ = new uikit::ImageView(uikit::Image::named("setting_update_ico.png"));
    theNewVersionsImage_->setObjectName(QStringLiteral("newVersionBadge"));
    // Placed at x 128, y 10 in the cell's content view, keeping the picture's own size.
    theNewVersionsImage_->setFrame(QRectF(QPointF(128, 10), theNewVersionsImage_->frame().size()));
    isShowUpdate_ = true;
    theNewVersion_ = services_.session.newVersion();
    tableview_->reloadData();
}

int SettingViewController::numberOfRowsInSection(uikit::TableView&, int section) {
    // Out-of-range sections get no rows, e.g. 5 or -1 gives 0; sections 0 to 4 give 1, 3, 1, 1 and
    // 1.
    return section >= 0 && section < int(std::size(kSections)) ? kSections[section].count : 0;
}

uikit::TableViewCell* SettingViewController::cellForRow(uikit::TableView& tableView,
                                                        const uikit::IndexPath& indexPath) {
    // Cells are reused, so the text, font, icon and accessory are set on every call.
    auto* cell = tableView.dequeueReusableCell(QString::fromUtf8(kCellIdentifier));
    if (cell == nullptr)
        cell = new uikit::TableViewCell(uikit::TableViewCell::Style::Subtitle,
                                        QString::fromUtf8(kCellIdentifier));
    const Row& row = kSections[indexPath.section].rows[indexPath.row];
    cell->setObjectName(QString::fromUtf8(row.text));
    cell->setText(localized(row.text));
    cell->setTextFont(uikit::Font::systemFont(17));
    cell->setImage(uikit::Image::named(row.image).qImage());
    // Only the clean row lacks the disclosure arrow, since it opens a sheet rather than a screen.
    cell->setAccessoryType(indexPath.section == CleanSection
                               ? uikit::TableViewCell::Accessory::None
                               : uikit::TableViewCell::Accessory::DisclosureIndicator);
    // addSubview moves the one badge view into this cell's content view.
    if (indexPath.section == AboutSection && theNewVersionsImage_) {
        cell->contentView()->addSubview(theNewVersionsImage_);
        theNewVersionsImage_->show();
    }
    return cell;
}

void SettingViewController::didSelectRow(uikit::TableView& tableView,
                                         const uikit::IndexPath& indexPath) {
    uikit::NavigationController* navigation = navigationController();
    // Deselected before the null check, so the highlight clears even without a navigation.
    tableView.deselectRow(indexPath, true);
    if (navigation == nullptr)
        return;
    switch (indexPath.section) {
        case UserInfoSection:
            services_.navigator.showOwnProfile(navigation);
            break;
        // Row 0 opens message alerts, row 1 voice quality, and any other row the black list.
        case AlertsSection:
            if (indexPath.row == 0) {
                navigation->pushViewController(new MessageAlertViewController, true);
            } else if (indexPath.row == 1) {
                navigation->pushViewController(new VoiceQualityViewController, true);
            } else {
                services_.navigator.showBlackList(navigation);
            }
            break;
        // This controller becomes the reset screen's delegate, so the reset screen's resetPassword
        // call comes back here.
        case PasswordSection: {
            auto* screen = new ResetPasswordViewController(services_.account,
                                                           ResetPasswordViewController::Change);
            screen->setPhoneNumber(services_.selfPhoneNumber);
            screen->setDelegate(this);
            screen->setHidesBottomBarWhenPushed(true);
            navigation->pushViewController(screen, true);
            break;
        }
        case AboutSection:
            showAbout();
            break;
        case CleanSection:
            // Both sheets report to actionSheetClickedButtonAtIndex, which tells them apart by
            // tag.
            showSheet(localized("ActionSheetTitle_Logout"), localized("Clean"), CleanHistorySheet);
            break;
        default:
            break;
    }
}

void SettingViewController::showAbout() {
    if (navigationController() == nullptr)
        return;
    // The About page gets the update flag and version recorded by updateNewVersionBadge; its
    // update action opens the page through the navigator.
    auto* about = new AboutViewController(isShowUpdate_, theNewVersion_,
                                          [this] { services_.navigator.openUpdatePage(); });
    about->setHidesBottomBarWhenPushed(true);
    navigationController()->pushViewController(about, true);
}

void SettingViewController::showSheet(const QString& title, const QString& destructive, int tag) {
    auto* sheet = new uikit::ActionSheet(title, this, localized("Cancel"), destructive);
    sheet->setTag(tag);
    uikit::TabBarController* tabs = tabBarController();
    // Shown in the tab bar controller's view when there is one, so the sheet covers the tab bar as
    // well.
    sheet->showInView(tabs != nullptr ? tabs->view() : view());
}

void SettingViewController::logoutUserInfo() {
    showSheet(QString(), localized("Logout"), LogoutSheet);
}

void SettingViewController::actionSheetClickedButtonAtIndex(uikit::ActionSheet* sheet, int index) {
    // Cancel and any button other than the destructive one do nothing.
    if (index != sheet->destructiveButtonIndex())
        return;
    if (sheet->tag() == CleanHistorySheet) {
        cleanHistory();
    } else if (sheet->tag() == LogoutSheet) {
        // The lease is given back before the logout, since the session replaces this screen
        // afterwards.
        lease_.release();
        // The session replaces the whole tab bar, this screen with it, once this tap is over.
        services_.session.logoutLater();
    }
}

void SettingViewController::cleanHistory() {
    // Success shows nothing; only a false result shows the warning alert.
    if (!services_.session.cleanHistory())
        showAlert(QStringLiteral("警告"), QStringLiteral("清除聊天记录不成功"));
}

// Takes the lease again, since viewWillDisappear released it when the reset screen was pushed. The
// previous password is the one kept for `user`, and both passwords are sent as UTF-8. The result
// argument is not used.
void SettingViewController::resetPassword(const QString& password, const QString& user, int) {
    lease_ = services_.account.leaseAccountAnswers(*this);
    const QString old = services_.account.loginKeptFor(user);
    const QByteArray next = password.toUtf8();
    const QByteArray previous = old.toUtf8();
    // A failed send is reported at once through setPasswordFailed; otherwise the answer arrives
    // later through the delegate calls.
    if (services_.account.client().ChangePassword(next.constData(), previous.constData()) !=
        ResultOk) {
        setPasswordFailed();
        return;
    }
    // The new password is held until the answer comes and is handed to the session only on
    // success.
    holdPassword_ = password;
    changeOutstanding_ = true;
}

void SettingViewController::setPasswordSuccessed() {
    // A success answer is ignored when this screen has no change outstanding.
    if (!changeOutstanding_)
        return;
    changeOutstanding_ = false;
    showAlert(QStringLiteral("提示"), QStringLiteral("修改密码成功"));
    services_.session.keepPassword(holdPassword_);
    holdPassword_.clear();
    // Pops the top screen, such as the reset screen, when it is not this one.
    if (navigationController() != nullptr && navigationController()->topViewController() != this)
        navigationController()->popViewControllerAnimated(true);
}

// Unlike the success path, this runs whether or not a change is outstanding, and it clears the
// flag and the held password.
void SettingViewController::setPasswordFailed() {
    changeOutstanding_ = false;
    holdPassword_.clear();
    showAlert(QStringLiteral("警告"), QStringLiteral("设置密码不成功"));
}

// An empty path gives false. A missing file counts as already gone and gives true. Otherwise the
// result of QFile::remove is returned.
bool SettingViewController::DeleteSingleFile(const QString& path) {
    if (path.isEmpty())
        return false;
    if (!QFileInfo::exists(path))
        return true;
    return QFile::remove(path);
}
