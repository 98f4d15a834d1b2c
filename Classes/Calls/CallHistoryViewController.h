#pragma once

#include <QString>

#include <functional>
#include <memory>

#include "Classes/Store/StoreQueries.h"
#include "platform/coredata/FetchedResultsController.h"
#include "platform/uikit/TableViewDataSource.h"
#include "platform/uikit/TableViewDelegate.h"
#include "platform/uikit/ViewController.h"

class CallHistoryWriter;
namespace uikit {
class SegmentedControl;
class TableView;
}  // namespace uikit

// What the hub hands the call history.
class Navigator;
class SessionLink;

struct CallHistoryServices {
    StoreQueries store;
    CallHistoryWriter& writer;
    // The service's domain, placed after "@" when a row is called back (known once logged in).
    SessionLink& session;
    // Presents the outgoing-call screen for "<number>@<domain>/mv".
    Navigator& navigator;
};

// The call tab's history: every call, newest first, or only the missed ones; a swipe deletes a
// row, a tap calls its number again. It follows the history as the call screens write it.
class CallHistoryViewController : public uikit::ViewController,
                                  public uikit::TableViewDataSource,
                                  public uikit::TableViewDelegate {
    Q_OBJECT

  public:
    static constexpr double RowHeight = 62;
    enum Segment { AllCalls = 0, MissedCalls = 1 };

    explicit CallHistoryViewController(CallHistoryServices services, QObject* parent = nullptr);
    ~CallHistoryViewController() override;

    // Shows all calls or only the missed ones.
    void selectButton(int segment);
    uikit::TableView* tableView() const { return tableView_; }
    uikit::SegmentedControl* segmentedControl() const { return segments_; }

    int numberOfSections(uikit::TableView& tableView) override;
    int numberOfRowsInSection(uikit::TableView& tableView, int section) override;
    uikit::TableViewCell* cellForRow(uikit::TableView& tableView,
                                     const uikit::IndexPath& indexPath) override;
    bool canEditRow(uikit::TableView&, const uikit::IndexPath&) override { return true; }
    void commitEditingStyle(uikit::TableView& tableView, uikit::CellEditingStyle style,
                            const uikit::IndexPath& indexPath) override;
    double heightForRow(uikit::TableView&, const uikit::IndexPath&) override { return RowHeight; }
    void didSelectRow(uikit::TableView& tableView, const uikit::IndexPath& indexPath) override;

  protected:
    void loadView() override;
    void viewWillAppear(bool animated) override;

  private:
    void fetch();
    coredata::ConstObjectPtr rowAt(const uikit::IndexPath& indexPath) const;

    CallHistoryServices services_;
    std::unique_ptr<coredata::FetchedResultsController> fetched_;
    int segment_ = AllCalls;
    uikit::TableView* tableView_ = nullptr;
    uikit::SegmentedControl* segments_ = nullptr;
};
