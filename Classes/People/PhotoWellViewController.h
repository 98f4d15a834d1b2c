#pragma once

#include <QPointer>
#include <QSet>
#include <QString>

#include <functional>
#include <memory>
#include <utility>

#include "Classes/Bridges/UserObjectInfo.h"
#include "Classes/People/PeoplePages.h"
#include "Classes/People/QueryConditions.h"
#include "Classes/Rooms/CityChatPreview.h"
#include "Classes/Widgets/CQSegmentControl.h"
#include "platform/uikit/TableView.h"
#include "platform/uikit/TableViewDataSource.h"
#include "platform/uikit/TableViewDelegate.h"
#include "platform/uikit/ViewController.h"

class AvatarCache;
class DBManager;
class IXmppClient;
namespace foundation {
struct Notification;
}
namespace uikit {
class Button;
class Label;
class NavigationController;
}  // namespace uikit

// What the hub hands the people wall.
struct PhotoWellServices {
    IXmppClient& client;
    DBManager& store;
    QString serverName;
    // The search conditions the wall starts from (the account's stored ones).
    QueryConditions conditions;
    // The connection is down: the hub logs in again.
    std::function<void()> loginAgain;
    // Pushes the profile of `jid` opened with the relation `friendShip`.
    std::function<void(uikit::NavigationController* navigation, const QString& jid, int friendShip)>
        showFriendInfo;
    // The own province and city from the own profile (the banner's room without an area
    // condition).
    std::function<std::pair<QString, QString>()> ownCity;
    // The banner's city room was joined.
    std::function<void(const QString& roomJid)> roomJoined;
    // Opens the banner's city room (joined already) on `navigation`.
    std::function<void(uikit::NavigationController* navigation, const QString& province,
                       const QString& city)>
        openCityRoom;
};

// People who are online, as a wall of avatar tiles four to a row or as a list, filled page by
// page (the next one when the wall is scrolled to its end) from the online-people search under
// the account's conditions, newest or nearest first. Touching someone opens their profile.
// Under the wall a banner shows the latest message of the city room.
class PhotoWellViewController : public uikit::ViewController,
                                public uikit::TableViewDataSource,
                                public uikit::TableViewDelegate {
    Q_OBJECT

  public:
    static constexpr int PageSize = QueryConditions::NewestPageSize;
    static constexpr double ListRowHeight = 66;
    // Profile lookups in flight at most.
    static constexpr int MaxLookups = 8;
    enum Style { ListStyle = 0, TileStyle = 1 };

    explicit PhotoWellViewController(PhotoWellServices services, QObject* parent = nullptr);
    ~PhotoWellViewController() override;

    const QList<UserObjectInfo>& userInfos() const { return pages_.users(); }
    int alreadyCheckTotal() const { return pages_.received(); }
    int total() const { return total_; }
    int style() const { return style_; }
    bool isQueryRecently() const { return isQueryRecently_; }
    bool reloading() const { return reloading_; }
    int queryTotal() const { return int(lookups_.size()); }
    int pendingMerges() const { return pages_.pendingMerges(); }
    uikit::TableView* tableView() const { return tableView_; }
    CQSegmentControl* segment() const { return segment_; }
    uikit::Label* conditionLabel() const { return conditionLabel_; }
    uikit::Button* styleButton() const { return styleButton_; }
    CityChatPreview* cityChatPreview() const { return cityChatPreview_; }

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
    // Opens the profile of `user`.
    void selectUserCheckInfo(const UserObjectInfo& user);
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

  protected:
    void loadView() override;
    void viewDidLoad() override;

  private:
    // Sends the search for the next page; false when it did not go out.
    bool conditionQuery();
    void userNotification(const foundation::Notification& notice);
    void userInfoNotification(const foundation::Notification& notice);
    void pageMerged();
    void handlerCityRoomMessage(const foundation::Notification& notice);
    bool lookUp(UserObjectInfo& user);
    void showUser(int index);

    PhotoWellServices services_;
    PeoplePages pages_;
    std::shared_ptr<AvatarCache> avatars_;
    int style_ = TileStyle;
    int total_ = -1;  // unknown until the first answer
    bool isQueryRecently_ = true;
    bool needReload_ = false;
    bool reloading_ = false;
    // Searches sent and not answered yet, and how many of those belong to listings given up
    // (answers come in the order the searches went out).
    int outstanding_ = 0;
    int staleAnswers_ = 0;
    // Phone numbers whose profile was asked for and not answered yet.
    QSet<QString> lookups_;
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
};
