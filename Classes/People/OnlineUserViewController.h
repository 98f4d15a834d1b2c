#pragma once

#include <QList>
#include <QPointer>
#include <QString>

#include <functional>

#include "Classes/Store/StoreQueries.h"
#include "Classes/Bridges/UserObjectInfo.h"
#include "Classes/People/PeoplePages.h"
#include "Classes/People/ProfileLookups.h"
#include "Classes/People/SentSearches.h"
#include "Classes/People/QueryOnlineSettingView.h"
#include "platform/uikit/ActivityIndicatorView.h"
#include "platform/uikit/Button.h"
#include "platform/uikit/TableView.h"
#include "platform/uikit/TableViewDataSource.h"
#include "platform/uikit/TableViewDelegate.h"
#include "platform/uikit/ViewController.h"

class IXmppClient;
namespace foundation {
struct Notification;
}  // namespace foundation
namespace uikit {
class Label;
class NavigationController;
}  // namespace uikit

// What the hub hands the online users list.
class Navigator;
class SessionLink;

struct OnlineUserServices {
    IXmppClient& client;
    StoreQueries store;
    // The service's domain (read when used), and a new login when the client was not connected.
    SessionLink& session;
    // Where a user's profile opens.
    Navigator& navigator;
};

// People on the service, one row each, loaded page by page as the list is scrolled to its end,
// searched by nickname or phone number, or by the first and last digits of a number, through
// the panel that slides down from the search button. Each page is merged into the list in the
// background (marked from the store, every person once); avatars are asked for the rows on
// screen. Touching someone who is not a friend opens their profile.
class OnlineUserViewController : public uikit::ViewController,
                                 public uikit::TableViewDataSource,
                                 public uikit::TableViewDelegate {
    Q_OBJECT

  public:
    static constexpr int FirstPageSize = 16;
    static constexpr int NextPageSize = 8;
    static constexpr double RowHeight = 62;
    static constexpr double PanelHeight = 184;

    explicit OnlineUserViewController(OnlineUserServices services, QObject* parent = nullptr);
    ~OnlineUserViewController() override;

    const QList<UserObjectInfo>& userArray() const { return pages_.users(); }
    int count() const { return count_; }
    int alreadyCheckTotal() const { return pages_.received(); }
    bool isQuerying() const { return isQuerying_; }
    const QString& queryNumber() const { return queryNumber_; }
    uikit::TableView* tableView() const { return tableView_; }
    QueryOnlineSettingView* querySettingView() const { return querySettingView_; }
    uikit::Button* searchButton() const { return searchButton_; }
    uikit::ActivityIndicatorView* loadingIndicator() const { return loadingIndicator_; }
    // Merges queued or running.
    int pendingMerges() const { return pages_.pendingMerges(); }
    // Profile lookups on their way, and how long one may go unanswered before it is asked again.
    int lookupsInFlight() const { return lookups_.inFlight(); }
    void setLookupTimeout(int milliseconds) { lookups_.setTimeout(milliseconds); }

    // The connection's state under the title ("Online_Status", "Connecting", ... localised).
    void setNetworkStatusText(const QString& text);
    QString networkStatusText() const;

    // The search button: opens the panel, or closes it and searches by what it holds.
    void querySetting();
    // Asks for the profiles of the rows on screen whose avatar is not known, as many as
    // ProfileLookups lets be on their way at once.
    void loadInfoForOnscreenRows();

    int numberOfRowsInSection(uikit::TableView&, int) override {
        return int(pages_.users().size());
    }
    uikit::TableViewCell* cellForRow(uikit::TableView& tableView,
                                     const uikit::IndexPath& indexPath) override;
    double heightForRow(uikit::TableView&, const uikit::IndexPath&) override { return RowHeight; }
    void didSelectRow(uikit::TableView& tableView, const uikit::IndexPath& indexPath) override;
    void scrollViewDidScroll(uikit::ScrollView& scrollView) override;
    void scrollViewDidEndDragging(uikit::ScrollView& scrollView, bool willDecelerate) override;
    void scrollViewDidEndDecelerating(uikit::ScrollView& scrollView) override;

  protected:
    void loadView() override;
    void viewDidLoad() override;
    void viewDidAppear(bool animated) override;
    void viewWillDisappear(bool animated) override;

  private:
    // Sends the text search for `size` people from `start`; false when it was not sent.
    bool search(int start, int size);
    // Starts the listing anew with the first page of the current search; an answer still on
    // its way for an earlier search is dropped when it comes.
    void searchAnew();
    void checkOnlineUser(const foundation::Notification& notice);
    void userInfoNotification(const foundation::Notification& notice);
    void pageMerged();
    void showAvatar(int row);

    OnlineUserServices services_;
    PeoplePages pages_;
    int count_ = 0;
    bool isQuerying_ = false;
    bool needReload_ = false;
    SentSearches searches_;
    QString queryNumber_;
    ProfileLookups lookups_;
    QPointer<uikit::TableView> tableView_;
    QPointer<QueryOnlineSettingView> querySettingView_;
    QPointer<uikit::ActivityIndicatorView> loadingIndicator_;
    QPointer<uikit::Button> searchButton_;
    QPointer<uikit::Label> currentNetWorkStatus_;
    QString networkStatusText_;
};
