#pragma once

#include <QPointer>
#include <QString>
#include <QVariantMap>

#include <functional>
#include <memory>

#include "Classes/Navigation/Navigator.h"
#include "Classes/Store/StoreQueries.h"
#include "Classes/Profile/FriendInfoView.h"
#include "Classes/Profile/FriendInfoViewDelegate.h"
#include "Classes/Profile/UserPhotoAlbum.h"
#include "Classes/Store/ContactRecord.h"
#include "Classes/Widgets/ProgressHUD.h"
#include "Classes/Widgets/ProgressHUDDelegate.h"
#include "platform/coredata/ManagedObject.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/uikit/ActionSheet.h"
#include "platform/uikit/ActionSheetDelegate.h"
#include "platform/uikit/TableView.h"
#include "platform/uikit/TableViewDataSource.h"
#include "platform/uikit/TableViewDelegate.h"
#include "platform/uikit/ViewController.h"

class FriendRequestWriter;
class IXmppClient;
class RosterWriter;
class SingleChatViewController;
namespace uikit {
class Button;
class NavigationController;
}  // namespace uikit

// What the hub hands another user's profile.
class SessionLink;

struct FriendProfileServices {
    IXmppClient& client;
    StoreQueries store;
    RosterWriter& roster;
    FriendRequestWriter& requests;
    // A new login when the client was not connected.
    SessionLink& session;
    // Where the chat with the user and the call to them open.
    Navigator& navigator;
};

// Another user's profile: the header with avatar, nickname, signature, platform mark and
// photos, a bar of actions that fits the relation to the user (chat and call, take off the
// black list, or answer the user's friend request), the account, sex, birthday and area, and a
// menu to add, delete or black-list the user. A user the store does not know gets a row at
// once and the profile is fetched from the service.
class FriendsInfoViewController : public uikit::ViewController,
                                  public uikit::TableViewDataSource,
                                  public uikit::TableViewDelegate,
                                  public uikit::ActionSheetDelegate,
                                  public ProgressHUDDelegate,
                                  public FriendInfoViewDelegate {
    Q_OBJECT

  public:
    // The relation the screen is opened with.
    using FriendShipMode = Navigator::FriendShip;
    using enum Navigator::FriendShip;
    enum Section { ActionSection, DetailSection, SectionCount };
    enum DetailRow { AccountRow, SexRow, BirthdayRow, CityRow, DetailRowCount };
    // Tags of the menus.
    static constexpr int FriendshipSheetTag = 109;
    static constexpr int BlackListSheetTag = 110;
    static constexpr int DeleteSheetTag = 111;

    explicit FriendsInfoViewController(FriendProfileServices services, QObject* parent = nullptr);
    ~FriendsInfoViewController() override;

    // Set before the screen is pushed: the user's row, or only the address, and the relation.
    void setFriendInfo(const coredata::ConstObjectPtr& row) { friendInfo_ = row; }
    void setUserJid(const QString& jid) { userJid_ = jid; }
    void setFriendShip(int mode) { friendShip_ = mode; }

    const coredata::ConstObjectPtr& friendInfo() const { return friendInfo_; }
    QString userJid() const { return userJid_; }
    int friendShip() const { return friendShip_; }
    // Whether the user counts as a friend here (a friendship made while the screen is open
    // counts at once).
    bool isFriend() const;
    const UserPhotoAlbumPtr& userPhotosInfo() const { return userPhotosInfo_; }
    // The details the screen shows (NickName, Signature, Sex, Brithday, City, Icon_URL).
    QString detail(const char* key) const;

    uikit::TableView* tableView() const { return tableView_; }
    FriendInfoView* headerView() const { return header_; }
    // The buttons of the action bar, left to right.
    QList<uikit::Button*> actionButtons() const;
    uikit::ActionSheet* actionSheet() const { return actionSheet_; }
    ProgressHUD* waitingView() const { return waitingView_; }

    // The user's actions.
    void controlFriendship();
    void sendTextMessage();
    void sendVoiceMessage();
    void sendCall();
    void addBuddy();
    void acceptFriendRequest();
    void refuseFriendRequest();
    void addToBlacklist();
    void deleteFriends();
    void removeBlacklist();

    void checkPhotoDetailWithEidt(int index, bool isEdit) override;
    void actionSheetClickedButtonAtIndex(uikit::ActionSheet* sheet, int index) override;
    void hudWasHidden() override;

    int numberOfSections(uikit::TableView&) override { return SectionCount; }
    int numberOfRowsInSection(uikit::TableView&, int section) override;
    uikit::TableViewCell* cellForRow(uikit::TableView& tableView,
                                     const uikit::IndexPath& indexPath) override;
    double heightForRow(uikit::TableView&, const uikit::IndexPath&) override { return 44; }

  protected:
    void loadView() override;
    void viewDidLoad() override;

  private:
    bool findOrAddRow();
    bool findStoredRow();
    void fetchProfile();
    void readDetails();
    void getUserPhotos();
    void loadUserPhotoView();
    void showAvatar(const UserPhotoInfoPtr& photo);
    void observeDownloads();
    // The shown row as it is now; empty values without one.
    ContactRecord contact() const;
    QString shownNumber() const;
    QString chatName() const;
    uikit::View* actionBar();
    uikit::Button* barButton(uikit::View* bar, double x, double width, const char* image,
                             const char* titleKey, void (FriendsInfoViewController::*action)());
    SingleChatViewController* openChat();
    void showConfirmation(const char* titleKey, int tag);
    // The answer of a friendship request: 0 shows `waiting`, 12 logs in again.
    bool requestSent(int result, const char* waiting);
    void showWaiting(const QString& text);
    void showDone(const char* textKey);
    void showText(const char* textKey);
    void updateUserInfo(const QVariantMap& info);
    void handlerAvatarEvent(const QVariantMap& info);
    void friendRelationshipChange(const QVariantMap& info);
    void popToRoot();

    FriendProfileServices services_;
    QString userJid_;
    coredata::ConstObjectPtr friendInfo_;
    int friendShip_ = Stranger;
    bool madeFriend_ = false;
    QVariantMap details_;
    UserPhotoAlbumPtr userPhotosInfo_ = std::make_shared<UserPhotoAlbum>();
    QPointer<uikit::TableView> tableView_;
    QPointer<FriendInfoView> header_;
    QPointer<uikit::View> actionBar_;
    int barMode_ = -1;
    QPointer<uikit::ActionSheet> actionSheet_;
    QPointer<ProgressHUD> waitingView_;
    bool watchingDownloads_ = false;
};
