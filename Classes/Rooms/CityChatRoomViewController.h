#pragma once

#include <QHash>
#include <QSet>
#include <QString>
#include <QStringList>

#include <memory>

#include "Classes/Bridges/MUCRoomRecvHandler.h"
#include "Classes/Widgets/CitySelectProtocol.h"
#include "Classes/Rooms/RoomChatViewController.h"
#include "Classes/Widgets/RefreshTableHeaderDelegate.h"

class RefreshTableHeaderView;
class TopicChatRoomViewController;
namespace uikit {
class ScrollView;
}  // namespace uikit

// The chat screen of a public room, a city's (named by province and city) or a topic's: a strip
// of the other members' pictures, the messages with date rows, and the input bar. It joins the
// room when it appears without members, pages back through the service's history five
// messages at a time (on each appearance and when the list is pulled down), leaves the room
// when it goes unless told to stay, and switches to another city, which the recent-cities file
// remembers. Each member's picture opens the member's profile.
class CityChatRoomViewController : public RoomChatViewController,
                                   public CitySelectProtocol,
                                   public RefreshTableHeaderDelegate,
                                   public MUCRoomDelegate {
    Q_OBJECT

  public:
    static constexpr int kHistoryPageSize = 5;
    static constexpr double kMembersHeight = 60;

    // `roomEvents` tells the screen the server's time while it lives.
    CityChatRoomViewController(RoomChatServices services, MUCRoomRecvHandler& roomEvents,
                               QObject* parent = nullptr);
    ~CityChatRoomViewController() override;

    // Set by the creator before the screen is shown.
    QString joinProvince;
    QString joinCityName;
    bool needLeaveChatRoom = true;
    bool canSwitchChatRoom = false;
    bool needQueryMembers = false;
    // The room's name as a join returned it; empty until a join.
    void setChatRoomJid(const QString& roomJid);
    // The room list the room was chosen on: it learns of a city chosen here for the first time.
    void setRoomList(TopicChatRoomViewController* list);

    // The other members' numbers, in the order they came.
    const QStringList& members() const { return members_; }
    bool haveMoreHistory() const { return haveMoreHistory_; }
    int queryHistoryIndex() const { return queryHistoryIndex_; }
    uikit::ScrollView* membersStrip() const { return membersStrip_; }
    RefreshTableHeaderView* refreshHeader() const { return refreshHeader_; }

    // Joins the room of joinProvince and joinCityName; the room's name (empty when the join
    // failed). The hub calls it again after a new login.
    QString joinRoom();
    // Asks the service for the next page of older messages.
    void loadMoreHistoryMsg();
    // The province chooser, for another city.
    void switchChatRoom();
    void didSelectProvince(const QString& province, const QString& city) override;
    void didSelectObjectAtIndex(int index) override;
    // The title a city room is listed under in the recent-cities file.
    static QString cityTitle(const QString& province, const QString& city);
    // Puts `title` at the head of the recent cities in `path` (exchanging it with the head when
    // listed); whether it was not listed before.
    static bool rememberCity(const QString& path, const QString& title);

    // The notices the screen follows.
    void handlerCityRoomMembers(const foundation::Notification& notice);
    void handleRoomMemberStatus(const foundation::Notification& notice);
    // A profile arrived (UpdateRosterInfoNotification): a member's picture shows in the strip.
    void userInfoNotification(const foundation::Notification& notice);
    void getServerTime(const QString& time) override;

    // Table scrolling (the pull-down header).
    void scrollViewDidScroll(uikit::ScrollView& scrollView) override;
    void scrollViewDidEndDragging(uikit::ScrollView& scrollView, bool decelerate) override;
    void egoRefreshTableHeaderDidTriggerRefresh(RefreshTableHeaderView& header) override;
    std::optional<QDateTime> egoRefreshTableHeaderDataSourceLastUpdated(
        RefreshTableHeaderView& header) override;

  protected:
    void loadView() override;
    void viewDidLoad() override;
    void viewWillAppear(bool animated) override;
    void viewDidAppear(bool animated) override;
    void viewWillDisappear(bool animated) override;
    void observeNotifications() override;
    void showReceived(const coredata::ConstObjectPtr& message, const QVariantMap& info) override;
    // The members' strip gives way while the keyboard or the panel is up.
    void inputCoverChanged(bool covered) override;
    // Who meets in a city room are strangers to one another.
    int memberRelation() const override;

  private:
    void addMember(const QString& number);
    void reloadMembers();
    // The picture file of a member: a contact's, else the one of the profile that came for
    // them. A member who is no contact has their profile asked for once.
    QString memberIcon(const QString& number);
    void updateTitle();
    void leaveRoom();
    QString selfNumber() const;

    QStringList members_;
    // Members who are no contacts: the picture file of the profile that came (empty when it had
    // none), and whose profiles were asked for.
    QHash<QString, QString> memberIcons_;
    QSet<QString> profilesAsked_;
    QString queryStartTime_;
    int queryHistoryIndex_ = 0;
    bool haveMoreHistory_ = true;
    bool membersAsked_ = false;
    uikit::ScrollView* membersStrip_ = nullptr;
    RefreshTableHeaderView* refreshHeader_ = nullptr;
    MUCRoomRecvHandler& roomEvents_;
    MUCRoomRecvHandler::DelegateLease serverTimeLease_;
    QPointer<TopicChatRoomViewController> roomList_;
};
