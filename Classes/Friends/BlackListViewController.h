#pragma once

#include <QPointer>
#include <QString>

#include <functional>
#include <memory>
#include <vector>

#include "Classes/Store/StoreQueries.h"
#include "Classes/Store/ContactRecord.h"
#include "platform/coredata/ManagedObject.h"
#include "platform/uikit/AlertView.h"
#include "platform/uikit/Image.h"
#include "platform/uikit/SearchBar.h"
#include "platform/uikit/SearchBarDelegate.h"
#include "platform/uikit/TableView.h"
#include "platform/uikit/TableViewDataSource.h"
#include "platform/uikit/TableViewDelegate.h"
#include "platform/uikit/ViewController.h"

class IXmppClient;
class Navigator;
class RosterWriter;
class SessionLink;
namespace uikit {
class NavigationController;
}

// What the hub hands the black-list screens.
struct BlackListServices {
    IXmppClient& client;
    StoreQueries store;
    RosterWriter& roster;
    // The own number and the service's domain, read when used.
    SessionLink& session;
    Navigator& navigator;
};

// The users this account has black-listed, as the store marks them: a swipe takes one off the
// list, the search bar's button black-lists a typed number, and the add button opens a picker
// of friends to black-list several at once. Users put on the list show once the service's new
// list is stored.
class BlackListViewController : public uikit::ViewController,
                                public uikit::TableViewDataSource,
                                public uikit::TableViewDelegate,
                                public uikit::SearchBarDelegate {
    Q_OBJECT

  public:
    static constexpr double RowHeight = 60;
    static constexpr double AvatarSide = 46;

    explicit BlackListViewController(BlackListServices services, QObject* parent = nullptr);
    ~BlackListViewController() override;

    const std::vector<ContactRecord>& blackListArray() const { return blackListArray_; }
    uikit::TableView* tableView() const { return tableView_; }
    uikit::SearchBar* searchBar() const { return searchBar_; }
    uikit::AlertView* alert() const { return alert_; }

    // The add button: the picker of friends.
    void addContactsToBlackList();
    // Reads the list again from the store (not while a row is being swiped).
    void updateTable();

    int numberOfRowsInSection(uikit::TableView&, int) override {
        return int(blackListArray_.size());
    }
    uikit::TableViewCell* cellForRow(uikit::TableView& tableView,
                                     const uikit::IndexPath& indexPath) override;
    double heightForRow(uikit::TableView&, const uikit::IndexPath&) override { return RowHeight; }
    bool canEditRow(uikit::TableView&, const uikit::IndexPath&) override { return true; }
    void commitEditingStyle(uikit::TableView& tableView, uikit::CellEditingStyle style,
                            const uikit::IndexPath& indexPath) override;
    void didSelectRow(uikit::TableView& tableView, const uikit::IndexPath& indexPath) override;
    void searchBarCancelButtonClicked(uikit::SearchBar& searchBar) override;

    // The texts a black-listed or pickable user's row shows: the name, and the number as the
    // user may see it.
    static QString nameOf(const ContactRecord& contact);
    static QString numberOf(const ContactRecord& contact);
    static uikit::Image avatarOf(const ContactRecord& contact);

  protected:
    void loadView() override;
    void viewDidLoad() override;

  private:
    BlackListServices services_;
    // Gone with the screen: work queued for the main thread checks it.
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
    std::vector<ContactRecord> blackListArray_;
    QPointer<uikit::TableView> tableView_;
    QPointer<uikit::SearchBar> searchBar_;
    QPointer<uikit::AlertView> alert_;
};
