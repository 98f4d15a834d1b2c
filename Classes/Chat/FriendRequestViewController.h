#pragma once

#include <QDateTime>
#include <QPointer>
#include <QSet>
#include <QString>

#include <functional>

#include "Classes/AppCore/ProgressHUDDelegate.h"
#include "Classes/Chat/CQLinkTextViewDelegate.h"
#include "Classes/Chat/HPGrowingTextViewDelegate.h"
#include "Classes/Chat/InputMoreViewDelegate.h"
#include "platform/coredata/ManagedObject.h"
#include "platform/uikit/TableViewDataSource.h"
#include "platform/uikit/TableViewDelegate.h"
#include "platform/uikit/ViewController.h"

class IXmppClient;
class InputMoreView;
class ProgressHUD;
class TextInputView;
namespace foundation {
struct Notification;
}
namespace uikit {
class Button;
class TableView;
}  // namespace uikit

// The conversation of the system account ("10000"): the friend requests received, answered
// first, then the account's messages with date rows, then the requests still waiting, each
// with an accept and a refuse button. Accepting asks the core to befriend the requester and
// waits for the roster's answer; refusing stays on this device. What the user writes here is
// kept on the device only. Leaving the screen puts the number of waiting requests on the
// conversation list's row of the account.
class FriendRequestViewController : public uikit::ViewController,
                                    public uikit::TableViewDataSource,
                                    public uikit::TableViewDelegate,
                                    public ProgressHUDDelegate,
                                    public CQLinkTextViewDelegate,
                                    public HPGrowingTextViewDelegate,
                                    public InputMoreViewDelegate {
    Q_OBJECT

  public:
    // The account's address, under which its texts are stored.
    static constexpr const char* SystemAccount = "10000";

    // Where the screen leads and what it needs of the program; each is left empty until the
    // program provides it.
    struct Hooks {
        // The connection's state (MirevalAppDelegate::NetworkStatus; 4 offline).
        std::function<int()> networkStatus;
        std::function<void()> loginAgain;
        std::function<void()> updateBadgeNumber;
        // The account's contact row became a recent conversation.
        std::function<void(const coredata::ManagedObjectPtr& contact)> addToRecentContacts;
        // A requester's profile: 3 a request still waiting, 1 a friend, 0 otherwise.
        std::function<void(const QString& jid, int friendShip)> showProfile;
    };

    // One row of the table after the top row: a date, a message or a friend request.
    struct Row {
        QDateTime date;                     // a date row when `object` is null
        coredata::ManagedObjectPtr object;  // MessageTabel or FriendRequestTable
        bool isDate() const { return !object; }
        bool isRequest() const;
    };

    // `client` outlives the screen.
    explicit FriendRequestViewController(IXmppClient& client, QObject* parent = nullptr);
    ~FriendRequestViewController() override;

    Hooks hooks;
    QString dialogueJid = QString::fromUtf8(SystemAccount);
    QString dialogueName;
    // The unread count when opened (set by the opener; not read here).
    int helperNewMessage = 0;

    // The rows after the top row, as shown.
    const QList<Row>& rows() const { return msgArray_; }
    uikit::TableView* tableView() const { return tableView_; }
    TextInputView* inputView() const { return inputView_; }
    ProgressHUD* waitingView() const { return waitingView_; }

    // The buttons of the request in table row `row` (top row 0).
    void acceptFriendRequest(int row);
    void refuseFriendRequest(int row);
    // The roster's answer (HandlerRosterRecvNotification's userInfo).
    void friendRelationshipChange(const QVariantMap& info);
    // A save of the store's main context (its did-save notice's userInfo).
    void updateTableWithFriendRequestChange(const QVariantMap& changes);
    // A message stored for this conversation (UpDateMessageNotification's userInfo).
    void recvMessage(const QVariantMap& info);

    int numberOfRowsInSection(uikit::TableView& tableView, int section) override;
    uikit::TableViewCell* cellForRow(uikit::TableView& tableView,
                                     const uikit::IndexPath& indexPath) override;
    double heightForRow(uikit::TableView& tableView, const uikit::IndexPath& indexPath) override;
    void didSelectRow(uikit::TableView& tableView, const uikit::IndexPath& indexPath) override;
    void hudWasHidden() override;
    void didSelectLink(const QString& link, CQLinkTextView* view) override;
    bool growingTextViewShouldReturn(HPGrowingTextView& view) override;
    void recordVioceComplete(const QString& fileName) override;

  protected:
    void loadView() override;
    void viewDidLoad() override;
    void viewDidAppear(bool animated) override;
    void viewWillDisappear(bool animated) override;

  private:
    void loadRows();
    void appendWithDateRule(const coredata::ManagedObjectPtr& message);
    void appendRow(const Row& row);
    void setTimeLable();
    void storeOwnMessage(const QVariantMap& values);
    void reloadAndScroll();
    uikit::TableViewCell* topCell(uikit::TableView& tableView);
    uikit::TableViewCell* dateCell(uikit::TableView& tableView, const QDateTime& date);
    uikit::TableViewCell* requestCell(uikit::TableView& tableView, const Row& row);
    uikit::TableViewCell* messageCell(uikit::TableView& tableView, const Row& row, int tableRow);
    const Row* rowAt(int tableRow) const;
    int tableRowOf(const coredata::ManagedObjectPtr& object) const;
    void showWaitingView(const QString& label);
    void checkFriendInfo(int tableRow);
    void updateSystemContact();

    IXmppClient& client_;
    uikit::TableView* tableView_ = nullptr;
    TextInputView* inputView_ = nullptr;
    InputMoreView* inputMoreView_ = nullptr;
    uikit::Button* eidtMessageBtn_ = nullptr;
    uikit::Button* checkInfo_ = nullptr;
    QPointer<ProgressHUD> waitingView_;
    QList<Row> msgArray_;
    QDateTime lastTime_;
    // The request last accepted or refused (kept as the object: rows may move meanwhile).
    coredata::ManagedObjectPtr selected_;
    // Requesters whose acceptance went out and whose roster answer has not come.
    QSet<QString> awaitingAnswer_;
    bool isShowImageView_ = false;
};
