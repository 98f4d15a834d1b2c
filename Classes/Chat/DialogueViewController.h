#pragma once

#include <QString>

#include <functional>

#include "platform/coredata/ManagedObject.h"
#include "platform/uikit/SearchBarDelegate.h"
#include "platform/uikit/TableViewDataSource.h"
#include "platform/uikit/TableViewDelegate.h"
#include "platform/uikit/ViewController.h"

namespace uikit {
class Label;
class SearchBar;
class TableView;
}  // namespace uikit

// The list of recent conversations (root of the first tab): one row per contact a
// conversation is kept with and one per room, newest activity first with the system account
// on top. It reads the database again after every save, so writers need not tell it. The
// header shows the own name and the network status; the search bar filters the rows and, on
// Return, starts a chat with the typed number.
class DialogueViewController : public uikit::ViewController,
                               public uikit::TableViewDataSource,
                               public uikit::TableViewDelegate,
                               public uikit::SearchBarDelegate {
    Q_OBJECT

  public:
    // Where the list leads; each is left empty until the screen it opens exists.
    struct Hooks {
        // A contact's chat (also the system account's dialogue): the contact row.
        std::function<void(const coredata::ManagedObjectPtr& contact)> openContact;
        // A room's screen.
        std::function<void(const coredata::ManagedObjectPtr& room)> openRoom;
        // A number typed in the search that no contact row has.
        std::function<void(const QString& phoneNumber)> startChatWithNumber;
        // The button that creates a room.
        std::function<void()> createRoom;
        // Leaves a room whose row is deleted; the client's result.
        std::function<int(const QString& roomJid)> leaveRoom;
    };

    explicit DialogueViewController(QObject* parent = nullptr);
    ~DialogueViewController() override;

    Hooks hooks;

    // Reads the rows from the database again and redraws.
    void reload();
    // A contact whose conversation was just started from a chat screen joins the list (the
    // screen has set its RecentContacts flag and saved).
    void addObjectToRecentContacts(const coredata::ManagedObjectPtr& contact);
    void setOwnName(const QString& name);
    void setNetworkStatusText(const QString& text);
    // The rows shown: the search results while a search text is set, else all.
    const coredata::ObjectList& shownRows() const;
    const coredata::ObjectList& rows() const { return rows_; }
    uikit::TableView* tableView() const { return tableView_; }
    uikit::SearchBar* searchBar() const { return searchBar_; }
    uikit::Label* nameLabel() const { return nameLabel_; }
    uikit::Label* statusLabel() const { return statusLabel_; }
    // Deletes the shown row at `index` as a swipe does: a friend only leaves the list, another
    // contact goes with its messages, a room is left and goes with its messages; the system
    // account stays.
    void deleteRow(int index);

    int numberOfRowsInSection(uikit::TableView& tableView, int section) override;
    uikit::TableViewCell* cellForRow(uikit::TableView& tableView,
                                     const uikit::IndexPath& indexPath) override;
    bool canEditRow(uikit::TableView& tableView, const uikit::IndexPath& indexPath) override;
    void commitEditingStyle(uikit::TableView& tableView, uikit::CellEditingStyle style,
                            const uikit::IndexPath& indexPath) override;
    double heightForRow(uikit::TableView& tableView, const uikit::IndexPath& indexPath) override;
    void didSelectRow(uikit::TableView& tableView, const uikit::IndexPath& indexPath) override;
    void searchBarTextDidChange(uikit::SearchBar& searchBar, const QString& text) override;
    void searchBarSearchButtonClicked(uikit::SearchBar& searchBar) override;
    void searchBarCancelButtonClicked(uikit::SearchBar& searchBar) override;

  protected:
    void loadView() override;
    void viewDidLoad() override;
    void viewDidAppear(bool animated) override;

  private:
    void buildTitleView();
    void applySearch();
    void startChatWithNumber(const QString& number);
    bool removeFromStore(const coredata::ManagedObjectPtr& row);

    uikit::TableView* tableView_ = nullptr;
    uikit::SearchBar* searchBar_ = nullptr;
    uikit::Label* nameLabel_ = nullptr;
    uikit::Label* statusLabel_ = nullptr;
    coredata::ObjectList rows_;
    coredata::ObjectList searchRows_;
    QString searchText_;
};
