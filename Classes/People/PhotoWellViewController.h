#pragma once

#include <QPointer>
#include <QSet>
#include <QString>

#include <functional>
#include <memory>
#include <utility>

#include "Classes/Store/StoreQueries.h"
#include "Classes/Bridges/UserObjectInfo.h"
#include "Classes/People/PeoplePages.h"
#include "Classes/People/ProfileLookups.h"
#include "Classes/People/SentSearches.h"
#include "Classes/People/QueryConditions.h"
#include "Classes/People/QuerySettingDelegate.h"
#include "Classes/People/QuerySettingView.h"
#include "Classes/Widgets/CitySelectProtocol.h"
#include "Classes/Rooms/CityChatPreview.h"
#include "Classes/Widgets/CQSegmentControl.h"
#include "Classes/Widgets/CustemSectionAndRowTableViewDelegate.h"
#include "Classes/Widgets/ProgressHUD.h"
#include "Classes/Widgets/ProgressHUDDelegate.h"
#include "Classes/Widgets/RefreshTableHeaderDelegate.h"
#include "Classes/Widgets/RefreshTableHeaderView.h"
#include "platform/uikit/AlertViewDelegate.h"
#include "platform/uikit/TableView.h"
#include "platform/uikit/TableViewDataSource.h"
#include "platform/uikit/TableViewDelegate.h"
#include "platform/uikit/ViewController.h"

class QTimer;
class AvatarCache;
class IXmppClient;
namespace foundation {
struct Notification;
}
namespace uikit {
class AlertView;
class Button;
class Label;
class NavigationController;
}  // namespace uikit

// What the hub hands the people wall.
class Navigator;
class SessionLink;

struct PhotoWellServices {
    IXmppClient& client;
    StoreQueries store;
    // The search conditions the wall starts from (the account's stored ones).
    QueryConditions conditions;
    // The own number, the service's domain and the own city (the banner's room without an area
    // condition), read when used; a new login when the client was not connected, and the rooms
    // joined here.
    SessionLink& session;
    // Where profiles, the banner's city room and the own profile's editor open.
    Navigator& navigator;
};

// People who are online, as a wall of avatar tiles four to a row or as a list, filled page by
// page (the next one when the wall is scrolled to its end) from the online-people search under
// the account's conditions, newest or nearest first. Touching someone opens their profile.
// Under the wall a banner shows the latest message of the city room.
class PhotoWellViewController : public uikit::ViewController,
                                public uikit::TableViewDataSource,
                                public uikit::TableViewDelegate,
                                public QuerySettingDelegate,
                                public CitySelectProtocol,
                                public CustemSectionAndRowTableViewDelegate,
                                public RefreshTableHeaderDelegate,
                                public ProgressHUDDelegate,
                                public uikit::AlertViewDelegate {
    Q_OBJECT

  public:
    static constexpr int PageSize = QueryConditions::NewestPageSize;
    static constexpr double ListRowHeight = 66;
    // Profile lookups in flight at most.
    static constexpr int MaxLookups = ProfileLookups::MaxLookups;
    enum Style { ListStyle = 0, TileStyle = 1 };
    // How long tiles and list take to turn into each other.
    static constexpr double FlipSeconds = 0.7;
    // How long the time-out's caption stays on the loading panel.
    static constexpr double TimeOutCaptionSeconds = 0.8;
    // How long the wall's offset must keep still before a scroll that no drag ended (the
    // wheel, the keys, a jump) counts as come to rest.
    static constexpr int ScrollRestMilliseconds = 150;

    explicit PhotoWellViewController(PhotoWellServices services, QObject* parent = nullptr);
    ~PhotoWellViewController() override;

    const QList<UserObjectInfo>& userInfos() const { return pages_.users(); }
    int alreadyCheckTotal() const { return pages_.received(); }
    int total() const { return total_; }
    int style() const { return style_; }
    bool isQueryRecently() const { return isQueryRecently_; }
    bool reloading() const { return reloading_; }
    int queryTotal() const { return lookups_.inFlight(); }
    void setLookupTimeout(int milliseconds) { lookups_.setTimeout(milliseconds); }
    int pendingMerges() const { return pages_.pendingMerges(); }
    uikit::TableView* tableView() const { return tableView_; }
    CQSegmentControl* segment() const { return segment_; }
    uikit::Label* conditionLabel() const { return conditionLabel_; }
    uikit::Button* styleButton() const { return styleButton_; }
    CityChatPreview* cityChatPreview() const { return cityChatPreview_; }
    uikit::Button* searchButton() const { return searchButton_; }
    uikit::Button* backButton() const { return backButton_; }
    // Created when the search button is first touched.
    QuerySettingView* querySettingView() const { return querySettingView_; }
    RefreshTableHeaderView* refreshHeader() const { return refreshHeader_; }
    // The loading panel, from load until the first answer (or its time-out) has been shown.
    ProgressHUD* loadingHUD() const { return loadingHUD_; }
    // The picture of the wall turning between tiles and list, while it turns.
    uikit::View* flipView() const { return flipView_; }
    const QueryConditions& conditions() const { return services_.conditions; }

    // The connection's state under the title.
    void setNetworkStatusText(const QString& text);
    const QString& joinChatRoomJid() const { return joinChatRoomJid_; }
    const QString& joinCity() const { return joinCity_; }
    // Joins the city room of `city` for the banner (without a city the own one), leaving the
    // one joined before; nothing when it is the room joined already.
    void joinOtherChatRoom(QString province, QString city);
    // The right button: tiles to list and back.
    void changeViewStyle();
    // Segment 0 newest first, 1 nearest first: the listing starts anew.
    void queryNewOrNear(int index);
    // Asks for the next page unless one is outstanding or every person is in.
    void reloadTableViewDataSource();
    // Opens the profile of `user` once the own profile is complete; else offers its editor.
    void selectUserCheckInfo(const UserObjectInfo& user);
    // The left button: back to the first screen, leaving the banner's room.
    void backToTop();
    // The search button: opens the condition panel, or closes it and searches anew under the
    // conditions chosen, which are stored.
    void conditionQuerySettingView();
    // The own profile's editor: the one on the stack, else a new one.
    void jumpToEidtUserInfo();
    // Asks for the profiles of the people on screen not known yet.
    void loadInfoForOnscreenRows();

    int numberOfRowsInSection(uikit::TableView&, int) override;
    uikit::TableViewCell* cellForRow(uikit::TableView& tableView,
                                     const uikit::IndexPath& indexPath) override;
    double heightForRow(uikit::TableView& tableView, const uikit::IndexPath&) override;
    void didSelectRow(uikit::TableView& tableView, const uikit::IndexPath& indexPath) override;
    void scrollViewDidScroll(uikit::ScrollView& scrollView) override;
    void scrollViewDidEndDragging(uikit::ScrollView& scrollView, bool willDecelerate) override;
    void scrollViewDidEndDecelerating(uikit::ScrollView& scrollView) override;

    void setQueryArea() override;
    void setQueryAvatar() override;
    void settingSelectRow(int row, int component) override;
    void didSelectProvince(const QString& province, const QString& city) override;
    void didSelectObjectAtIndex(int index) override;
    void selectRowAtIndexPath(CustemSectionAndRowTableView& list,
                              const uikit::IndexPath& indexPath) override;
    void egoRefreshTableHeaderDidTriggerRefresh(RefreshTableHeaderView&) override;
    bool egoRefreshTableHeaderDataSourceIsLoading(RefreshTableHeaderView&) override {
        return reloading_;
    }
    std::optional<QDateTime> egoRefreshTableHeaderDataSourceLastUpdated(
        RefreshTableHeaderView&) override;
    void hudWasHidden() override;
    void alertViewClickedButtonAtIndex(uikit::AlertView*, int index) override;

  protected:
    void loadView() override;
    void viewDidLoad() override;
    void viewWillDisappear(bool animated) override;

  private:
    // Sends the search for the next page; false when it did not go out.
    bool conditionQuery();
    void userNotification(const foundation::Notification& notice);
    void userInfoNotification(const foundation::Notification& notice);
    void pageMerged();
    void handlerCityRoomMessage(const foundation::Notification& notice);
    void showUser(int index);
    // The wall's end of a page request: the pull header goes back up.
    void finishReloading();
    // Lets go of the list a pull holds down.
    void releasePull();
    void showConditionSummary();
    // The own profile as stored ("UserInfo.plist").
    static QVariantMap ownProfile();
    // Turns the wall from the picture `before` to what it shows now.
    void flip(const QPixmap& before, bool fromRight);
    // The wall came to rest after a scroll: the profiles of the people now on screen.
    void scrollingEnded();

    PhotoWellServices services_;
    PeoplePages pages_;
    SentSearches searches_;
    std::shared_ptr<AvatarCache> avatars_;
    int style_ = TileStyle;
    int total_ = -1;  // unknown until the first answer
    bool isQueryRecently_ = true;
    bool needReload_ = false;
    bool reloading_ = false;
    ProfileLookups lookups_;
    // Restarted by every move of the wall; runs out once it has kept still.
    QTimer* scrollRest_ = nullptr;
    QString networkStatusText_;
    bool needSwitchChatRoom_ = true;
    QString joinChatRoomJid_;
    QString joinProvince_;
    QString joinCity_;
    QPointer<uikit::TableView> tableView_;
    QPointer<CQSegmentControl> segment_;
    QPointer<uikit::Label> conditionLabel_;
    QPointer<uikit::Label> networkStatus_;
    QPointer<uikit::Button> styleButton_;
    QPointer<CityChatPreview> cityChatPreview_;
    QPointer<uikit::Button> searchButton_;
    QPointer<uikit::Button> backButton_;
    QPointer<QuerySettingView> querySettingView_;
    QPointer<RefreshTableHeaderView> refreshHeader_;
    QPointer<ProgressHUD> loadingHUD_;
    QPointer<uikit::View> flipView_;
    QPointer<uikit::AlertView> profileAlert_;
    QDateTime lastUpdated_;
};
