/*
 * Declares the black-list picker, which takes the client for the black-list request, the store for
 * the friend rows and an optional callback for a new login. It keeps the fetched rows, the ticked
 * rows and the table and bar buttons it builds.
 */
#pragma once

#include <QPointer>

#include <functional>

#include "Classes/Store/StoreQueries.h"
#include "platform/coredata/ManagedObject.h"
#include "platform/uikit/Button.h"
#include "platform/uikit/TableView.h"
#include "platform/uikit/TableViewDataSource.h"
#include "platform/uikit/TableViewDelegate.h"
#include "platform/uikit/ViewController.h"

class IXmppClient;

// The friends that may be black-listed (not the system account, not already listed), each
// ticked or not; Done black-lists the ticked ones in one request, Cancel nothing. Presented
// modally by the black list.
class ShowAllContactView : public uikit::ViewController,
                           public uikit::TableViewDataSource,
                           public uikit::TableViewDelegate {
    Q_OBJECT

  public:
    // loginAgain may be empty; a not-connected result then does nothing more.
    ShowAllContactView(IXmppClient& client, StoreQueries store, std::function<void()> loginAgain,
                       QObject* parent = nullptr);

    // Both lists are read-only from outside; only row taps and Done or Cancel change them.
    const coredata::ConstObjectList& allFriends() const { return allFriends_; }
    const coredata::ConstObjectList& blackListArray() const { return blackListArray_; }
    uikit::TableView* tableView() const { return tableView_; }
    uikit::Button* doneButton() const { return doneButton_; }
    uikit::Button* cancelButton() const { return cancelButton_; }

    void blackListAddDone();
    void cancelSelectBlackList();

    // The row count is the size of the list fetched at the last appearance.
    int numberOfRowsInSection(uikit::TableView&, int) override { return int(allFriends_.size()); }
    uikit::TableViewCell* cellForRow(uikit::TableView& tableView,
                                     const uikit::IndexPath& indexPath) override;
    // This has to match the row height set when the view is built.
    double heightForRow(uikit::TableView&, const uikit::IndexPath&) override { return 60; }
    void didSelectRow(uikit::TableView& tableView, const uikit::IndexPath& indexPath) override;

  protected:
    void loadView() override;
    void viewDidAppear(bool animated) override;

  private:
    bool isTicked(const coredata::ConstObjectPtr& row) const;

    IXmppClient& client_;
    StoreQueries store_;
    std::function<void()> loginAgain_;
    // Replaced at every appearance.
    coredata::ConstObjectList allFriends_;
    // Ticked rows in tap order, emptied by Done and by Cancel.
    coredata::ConstObjectList blackListArray_;
    // These guarded pointers become null if their views are destroyed.
    QPointer<uikit::TableView> tableView_;
    QPointer<uikit::Button> doneButton_;
    QPointer<uikit::Button> cancelButton_;
};
