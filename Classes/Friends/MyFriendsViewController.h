#pragma once

#include <QPointer>
#include <QString>

#include <functional>
#include <memory>

#include "Classes/Friends/AddFriendDropDownMenu.h"
#include "Classes/Store/AddressBookImport.h"
#include "Classes/Store/GetContactsAvatarDelegate.h"
#include "Classes/Store/ReadAddressBookDelegate.h"
#include "Classes/Store/StoreQueries.h"
#include "platform/coredata/FetchedResultsController.h"
#include "platform/coredata/ManagedObject.h"
#include "platform/foundation/OperationQueue.h"
#include "platform/foundation/Timer.h"
#include "platform/uikit/ActionSheetDelegate.h"
#include "platform/uikit/AlertView.h"
#include "platform/uikit/AlertViewDelegate.h"
#include "platform/uikit/ImageView.h"
#include "platform/uikit/Label.h"
#include "platform/uikit/ScrollViewDelegate.h"
#include "platform/uikit/SearchBar.h"
#include "platform/uikit/SearchBarDelegate.h"
#include "platform/uikit/SegmentedControl.h"
#include "platform/uikit/TableView.h"
#include "platform/uikit/TableViewDataSource.h"
#include "platform/uikit/TableViewDelegate.h"
#include "platform/uikit/ViewController.h"

class AccountFolders;
class ContactsWriter;
class GetContactsAvatar;
class IXmppClient;
class MyFriendsViewCell;
class Navigator;
class ReadAddressBook;
class SessionLink;
namespace uikit {
class BarButtonItem;
class NavigationController;
}  // namespace uikit

// What the hub hands the friends tab.
struct FriendsTabServices {
    IXmppClient& client;
    StoreQueries store;
    // The address-book import and its matching: the rows the tab has written.
    AddressBookImport addressBook;
    // The address book's photos are kept in the account's folder.
    const AccountFolders& folders;
    ContactsWriter& contacts;
    // The own number and the service's domain, read when used (the domain is known only once
    // logged in, after the tab is made); the registered-number query and the friend request
    // (for the asker 0, the matching of the address book, and 2, the search bar), and a new login
    // when the client was not connected.
    SessionLink& session;
    // Where the chats, profiles, calls, invitations and the add-friend menu's items open.
    Navigator& navigator;
};

// The third tab: the friends and the phone's address book, switched by a segmented control,
// searched, sectioned by the names' initials. Loading it the first time imports the address
// book in the background and then matches its numbers against the friends and the service, ten
// a second, so that each row offers what fits: chat with a friend, add a registered user,
// invite anyone else by SMS. Friends are deleted by swipe; the add-friend menu sits at the
// right of the navigation bar.
class MyFriendsViewController : public uikit::ViewController,
                                public uikit::TableViewDataSource,
                                public uikit::TableViewDelegate,
                                public uikit::SearchBarDelegate,
                                public uikit::ActionSheetDelegate,
                                public uikit::AlertViewDelegate,
                                public ReadAddressBookDelegate,
                                public GetContactsAvatarDelegate {
    Q_OBJECT

  public:
    enum Segment { AddressBookSegment = 0, FriendSegment = 1 };
    static constexpr double RowHeight = 62;
    static constexpr int MatchBatch = 10;
    static constexpr double MatchInterval = 1.0;
    static constexpr int AddFriendAlertTag = 1;
    // The friends fetched for the first frame; the rest follow once it is painted.
    static constexpr int FirstPageRows = 12;

    explicit MyFriendsViewController(FriendsTabServices services, QObject* parent = nullptr);
    ~MyFriendsViewController() override;

    bool isShowAB() const { return isShowAB_; }
    bool isSearching() const { return !searchText_.isEmpty(); }
    uikit::TableView* tableView() const { return tableView_; }
    uikit::SearchBar* searchBar() const { return searchBar_; }
    uikit::SegmentedControl* segmentedControl() const { return segment_; }
    // The add-friend menu, made at its first use once the screen is loaded.
    AddFriendDropDownMenu* dropDownMenu();
    uikit::AlertView* alert() const { return alert_; }
    uikit::Label* displayTopName() const { return displayTopName_; }
    // The rows shown: the current list, or the search hits while searching.
    coredata::ConstObjectList shownRows() const;
    // Whether the matching pass is running.
    bool isMatching() const { return queryTimer_ != nullptr; }
    // The import (for tests: wait for it).
    foundation::OperationQueue& operationQueue() { return *operationQueue_; }

    // The segmented control's choice.
    void selectButton(int segment);
    // One tick of the matching pass.
    void queryAndCompareData();
    void startQueryTimer();
    // What the hub passes on from the service and the roster (for the matching asker only).
    void updateUserRegistStatus(const QString& phoneNumber, bool registered);
    void updateFriendshipStatus(const QString& phoneNumber);
    // A row's status button, for the row at `indexPath` of the table shown.
    void contactsStatusTapped(const uikit::IndexPath& indexPath);
    // The avatar of a friend row: its profile.
    void checkUserInfo(const uikit::IndexPath& indexPath);

    // ReadAddressBookDelegate and GetContactsAvatarDelegate (called on the import's thread).
    void readPersonDidFinish() override;

    int numberOfSections(uikit::TableView& tableView) override;
    int numberOfRowsInSection(uikit::TableView& tableView, int section) override;
    uikit::TableViewCell* cellForRow(uikit::TableView& tableView,
                                     const uikit::IndexPath& indexPath) override;
    QString titleForHeaderInSection(uikit::TableView& tableView, int section) override;
    QStringList sectionIndexTitles(uikit::TableView& tableView) override;
    double heightForRow(uikit::TableView&, const uikit::IndexPath&) override { return RowHeight; }
    bool canEditRow(uikit::TableView& tableView, const uikit::IndexPath& indexPath) override;
    void commitEditingStyle(uikit::TableView& tableView, uikit::CellEditingStyle style,
                            const uikit::IndexPath& indexPath) override;
    void didSelectRow(uikit::TableView& tableView, const uikit::IndexPath& indexPath) override;
    void scrollViewWillBeginDragging(uikit::ScrollView& scrollView) override;
    void scrollViewDidScroll(uikit::ScrollView& scrollView) override;
    void scrollViewDidEndDragging(uikit::ScrollView& scrollView, bool decelerate) override;

    void searchBarTextDidBeginEditing(uikit::SearchBar& searchBar) override;
    void searchBarTextDidChange(uikit::SearchBar& searchBar, const QString& text) override;
    void searchBarCancelButtonClicked(uikit::SearchBar& searchBar) override;
    void actionSheetClickedButtonAtIndex(uikit::ActionSheet* sheet, int index) override;
    void alertViewClickedButtonAtIndex(uikit::AlertView* alert, int index) override;

  protected:
    void loadView() override;
    void viewDidLoad() override;
    void viewWillAppear(bool animated) override;
    void viewWillDisappear(bool animated) override;

  private:
    uikit::BarButtonItem* makeMenuButton();
    coredata::FetchedResultsController& friendList();
    std::unique_ptr<coredata::FetchedResultsController> makeFriendList(int limit);
    // Fetches the whole friend list when only its first screenful is in.
    void completeFriendList();
    // The friend list with every row (for the matching and the search).
    coredata::FetchedResultsController& wholeFriendList();
    coredata::FetchedResultsController& addressBookList();
    coredata::FetchedResultsController& currentList();
    void startImport();
    void onMainThread(std::function<void()> work);
    void listChanged(coredata::FetchedResultsController& list);
    coredata::ConstObjectPtr rowAt(const uikit::IndexPath& indexPath) const;
    bool isAddressBookRow(const coredata::ConstObjectPtr& row) const;
    void configureFriendCell(MyFriendsViewCell& cell, const coredata::ConstObjectPtr& row);
    void configureAddressBookCell(MyFriendsViewCell& cell, const coredata::ConstObjectPtr& row);
    void configureContactsStatus(MyFriendsViewCell& cell, int status);
    void selectAddressBookRow(const coredata::ConstObjectPtr& row);
    void selectFriendRow(const coredata::ConstObjectPtr& row);
    void addFriends(const coredata::ConstObjectPtr& row);
    void confirmDelete(const coredata::ConstObjectPtr& row);
    void deleteFriend(const coredata::ConstObjectPtr& row);
    void filterContentForSearchText(const QString& text);
    // Fills searchArray_ with the current list's rows that hold `text`.
    void findSearchHits(const QString& text);
    void endSearch();
    void showAlert(const QString& title, const QString& message, int tag = 0,
                   const QStringList& others = {});
    QString jidOf(const QString& number) const;
    QString displayName(const coredata::ConstObjectPtr& row) const;
    uikit::NavigationController* navigation() const;

    FriendsTabServices services_;
    // Gone with the screen: work the import hands to the main thread checks it.
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
    std::unique_ptr<coredata::FetchedResultsController> friendList_;
    bool friendListPartial_ = false;
    std::unique_ptr<coredata::FetchedResultsController> addressBookList_;
    bool isShowAB_ = false;
    // A list changed while the screen was not shown: the table reloads when it appears.
    bool reloadWhenShown_ = false;
    QString searchText_;
    coredata::ConstObjectList searchArray_;
    coredata::ConstObjectPtr pendingDelete_;
    QString addFriendNumber_;
    std::unique_ptr<foundation::OperationQueue> operationQueue_;
    std::shared_ptr<ReadAddressBook> reader_;
    std::shared_ptr<GetContactsAvatar> avatars_;
    std::unique_ptr<foundation::Timer> queryTimer_;
    int currentQueryIndex_ = 0;
    bool isNeedStopTimer_ = false;
    QPointer<uikit::TableView> tableView_;
    QPointer<uikit::SearchBar> searchBar_;
    QPointer<uikit::SegmentedControl> segment_;
    QPointer<AddFriendDropDownMenu> dropDownMenu_;
    QPointer<uikit::AlertView> alert_;
    QPointer<uikit::ImageView> displayTopNameBG_;
    QPointer<uikit::Label> displayTopName_;
    QPointer<uikit::Label> noResultLabel_;
};
