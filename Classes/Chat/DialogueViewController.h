#pragma once

#include <QPointer>
#include <QString>

#include "Classes/Store/StoreQueries.h"
#include "Classes/Support/FrameHeldCall.h"
#include "platform/coredata/ManagedObject.h"
#include "platform/uikit/ActionSheet.h"
#include "platform/uikit/ActionSheetDelegate.h"
#include "platform/uikit/SearchBarDelegate.h"
#include "platform/uikit/TableViewDataSource.h"
#include "platform/uikit/TableViewDelegate.h"
#include "platform/uikit/ViewController.h"

class ConversationListWriter;
class FirstFrameWait;
class IXmppClient;
class Navigator;
class SessionLink;
namespace uikit {
class Label;
class SearchBar;
class TableView;
}  // namespace uikit

// The list of recent conversations (root of the first tab): one row per contact a
// conversation is kept with and one per room. The rows are read once when the view loads
// (contacts in store order, then rooms by type; see setFirstFrameWait) and kept in memory;
// after that only the update operations, which keep the system account's row on top, and deletions
// change them. Every save redraws the rows, so counts and last messages stay current: on the next
// turn of the event loop, and at most once a frame however many saves a backlog makes. The header
// shows the own name and the network status; the search bar filters the rows and its button starts
// a chat with the typed number.
class DialogueViewController : public uikit::ViewController,
                               public uikit::TableViewDataSource,
                               public uikit::TableViewDelegate,
                               public uikit::SearchBarDelegate,
                               public uikit::ActionSheetDelegate {
    Q_OBJECT

  public:
    // The list of the conversations in `store`; `writer` stores what the user changes in it,
    // `client` joins and leaves the rooms of its rows, `session` tells the own number and the
    // service's domain and `navigator` opens the screens its rows lead to. All must outlive the
    // list.
    DialogueViewController(StoreQueries store, ConversationListWriter& writer, IXmppClient& client,
                           SessionLink& session, Navigator& navigator, QObject* parent = nullptr);
    ~DialogueViewController() override;

    // The wait for the window's first frame. Set before the view loads, the list reads only its
    // first screenfuls of rows then and the rest once that frame is up, or before anything but
    // drawing needs them; left unset, the view reads every row. `wait` is asked once, as the view
    // loads.
    void setFirstFrameWait(FirstFrameWait* wait) { firstFrame_ = wait; }

    // Redraws the rows (their values may have changed) and the search results.
    void reload();
    // A row whose conversation just started joins the list, below the system account when that
    // leads, else on top; no redraw.
    void addObjectToRecentContacts(const coredata::ConstObjectPtr& row);
    // A contact's conversation changed: its row is replaced in place, or added as above.
    void updateTableWithMessage(const coredata::ConstObjectPtr& contact);
    // A room was created or joined (null: nothing): added as above.
    void updateTableWithMUCRoom(const coredata::ConstObjectPtr& room);
    // A topic room goes just before the first topic room, else as above.
    void inSertTopicRoom(const coredata::ConstObjectPtr& room);
    // A contact that is no longer a conversation leaves the list.
    void removeRecentContact(const coredata::ConstObjectPtr& contact);
    void setOwnName(const QString& name);
    void setNetworkStatusText(const QString& text);
    // Whether the table waits to be drawn again with changed rows.
    bool redrawPending() const { return redraw_.pending(); }
    // The rows shown: the search results while a search text is set, else all (the list).
    const coredata::ConstObjectList& shownRows() const;
    // Every row of the list (read now if only the first were).
    const coredata::ConstObjectList& rows();
    uikit::TableView* tableView() const { return tableView_; }
    uikit::SearchBar* searchBar() const { return searchBar_; }
    uikit::Label* nameLabel() const { return nameLabel_; }
    uikit::Label* statusLabel() const { return statusLabel_; }
    // The shown row at `index` as a confirmed swipe deletes it: a friend only leaves the list,
    // another contact goes with its messages, a room is left and goes with its messages; the
    // system and stock-news accounts stay.
    void deleteRow(int index);
    // The delete confirmation on screen, or null.
    uikit::ActionSheet* deleteConfirmation() const { return deleteSheet_; }
    // The "no result" line over an empty search.
    uikit::Label* noResultLabel() const { return noResultLabel_; }

    int numberOfRowsInSection(uikit::TableView& tableView, int section) override;
    uikit::TableViewCell* cellForRow(uikit::TableView& tableView,
                                     const uikit::IndexPath& indexPath) override;
    bool canEditRow(uikit::TableView& tableView, const uikit::IndexPath& indexPath) override;
    void commitEditingStyle(uikit::TableView& tableView, uikit::CellEditingStyle style,
                            const uikit::IndexPath& indexPath) override;
    double heightForRow(uikit::TableView& tableView, const uikit::IndexPath& indexPath) override;
    void didSelectRow(uikit::TableView& tableView, const uikit::IndexPath& indexPath) override;
    void searchBarTextDidChange(uikit::SearchBar& searchBar, const QString& text) override;
    void searchBarTextDidBeginEditing(uikit::SearchBar& searchBar) override;
    void searchBarCancelButtonClicked(uikit::SearchBar& searchBar) override;
    void actionSheetClickedButtonAtIndex(uikit::ActionSheet* sheet, int index) override;

  protected:
    void loadView() override;
    void viewDidLoad() override;
    void viewWillAppear(bool animated) override;
    void viewDidAppear(bool animated) override;

  private:
    // Reads the rows past the first screenfuls when only those were read, and redraws.
    void completeRows();
    void scheduleRedraw();
    void buildTitleView();
    void addStockHelper();
    void applySearch();
    void endSearch();
    // Whether the number typed in the search may start a chat; shows the alert when not.
    bool acceptsNumber(const QString& number);
    void startChatWithNumber(const QString& number);
    void openTopicRoom(const coredata::ConstObjectPtr& room);
    // Joins the topic room `title`; the room's name (empty when the join failed).
    QString joinTopicRoom(const QString& title);
    // A contact's chat, or the system account's dialogue.
    void openContact(const coredata::ConstObjectPtr& contact);
    void removeFromStore(const coredata::ConstObjectPtr& row);
    void showPictureOf(const coredata::ConstObjectPtr& row);

    StoreQueries store_;
    ConversationListWriter& writer_;
    IXmppClient& client_;
    SessionLink& session_;
    Navigator& navigator_;
    FirstFrameWait* firstFrame_ = nullptr;
    uikit::TableView* tableView_ = nullptr;
    uikit::SearchBar* searchBar_ = nullptr;
    uikit::Label* nameLabel_ = nullptr;
    uikit::Label* statusLabel_ = nullptr;
    uikit::Label* noResultLabel_ = nullptr;
    QPointer<uikit::ActionSheet> deleteSheet_;
    coredata::ConstObjectList rows_;
    bool rowsPartial_ = false;
    coredata::ConstObjectList searchRows_;
    QString searchText_;
    FrameHeldCall redraw_;
};
