/*
 * Lists the call history in a table fed by a fetched-results controller from StoreQueries. The
 * segmented control picks all calls or only missed ones, and each pick and each appearance
 * rebuilds the controller through fetch. Fetch also installs a change callback that reloads the
 * whole table. Rows are read through CallRecord for display. A swipe delete goes to the history
 * writer. A tap builds "<number>@<server name>/mv" and hands it to the navigator.
 */
#include "Classes/Calls/CallHistoryViewController.h"

#include <QFile>
#include <QLoggingCategory>

#include "Classes/Calls/RecentCallCell.h"
#include "Classes/Navigation/Navigator.h"
#include "Classes/Navigation/SessionLink.h"
#include "Classes/Store/CallHistoryWriter.h"
#include "Classes/Store/CallRecord.h"
#include "Classes/Store/StoreEntities.h"
#include "Classes/Widgets/AvatarPixels.h"
#include "platform/uikit/Button.h"
#include "platform/uikit/Image.h"
#include "platform/uikit/ImageView.h"
#include "platform/uikit/Label.h"
#include "platform/uikit/NavigationItem.h"
#include "platform/uikit/SegmentedControl.h"
#include "platform/uikit/TableView.h"

namespace {

// The third argument sets the default threshold, so messages below warning level from this
// category are dropped unless logging rules enable them.
Q_LOGGING_CATEGORY(callHistory, "mireval.calls.history", QtWarningMsg)

const QString kCellIdentifier = QStringLiteral("Cell");

}  // namespace

CallHistoryViewController::CallHistoryViewController(CallHistoryServices services, QObject* parent)
    : uikit::ViewController(parent), services_(std::move(services)) {
    setTitle(QStringLiteral("通话记录"));
}

CallHistoryViewController::~CallHistoryViewController() = default;

void CallHistoryViewController::loadView() {
    tableView_ = new uikit::TableView(QRectF(0, 0, 320, 367));
    tableView_->setObjectName(QStringLiteral("callHistoryTable"));
    tableView_->setDataSource(this);
    tableView_->setDelegate(this);
    tableView_->setRowHeight(RowHeight);
    setView(tableView_);
    segments_ = new uikit::SegmentedControl(
        {QStringLiteral("全部通话"), QStringLiteral("未接来电")}, QRectF(0, 5, 200, 34));
    segments_->setObjectName(QStringLiteral("callHistorySegments"));
    // Matches segment_'s default, so the control and the fetch agree before any tap.
    segments_->setSelectedSegmentIndex(AllCalls);
    // The control reports its new index; selectButton then finds the control already set and only
    // refetches.
    segments_->addTarget(this, uikit::ControlEventValueChanged, [this](uikit::Control*) {
        selectButton(segments_->selectedSegmentIndex());
    });
    navigationItem()->setTitleView(segments_);
}

void CallHistoryViewController::viewWillAppear(bool) {
    // Refetching on each appearance shows calls written while the tab was away.
    fetch();
}

void CallHistoryViewController::selectButton(int segment) {
    segment_ = segment;
    // segments_ is null before loadView runs; the check also keeps a programmatic call in step
    // with the control.
    if (segments_ != nullptr && segments_->selectedSegmentIndex() != segment)
        segments_->setSelectedSegmentIndex(segment);
    fetch();
}

void CallHistoryViewController::fetch() {
    // true asks for the missed calls only; the previous controller is released by the assignment.
    fetched_ = services_.store.callList(segment_ == MissedCalls);
    if (fetched_) {
        coredata::Error error;
        if (!fetched_->performFetch(&error)) {
            qCWarning(callHistory) << "the call history could not be read";
            // With no controller, the data source reports zero sections, so a failed read shows an
            // empty table.
            fetched_.reset();
        } else {
            // Each save the call screens make shows at once.
            fetched_->setCallbacks({{},
                                    {},
                                    [this] {
                                        // Only the third of the four callbacks is given; the null
                                        // check covers a fetch that runs before loadView.
                                        if (tableView_ != nullptr)
                                            tableView_->reloadData();
                                    },
                                    {}});
        }
    }
    // Runs even when fetched_ is null, so the table empties instead of showing stale rows.
    if (tableView_ != nullptr)
        tableView_->reloadData();
}

coredata::ConstObjectPtr CallHistoryViewController::rowAt(const uikit::IndexPath& indexPath) const {
    // Null when there is no controller; the callers all check for it.
    return fetched_ ? fetched_->objectAtIndexPath({indexPath.section, indexPath.row}) : nullptr;
}

int CallHistoryViewController::numberOfSections(uikit::TableView&) {
    return fetched_ ? int(fetched_->sections().size()) : 0;
}

int CallHistoryViewController::numberOfRowsInSection(uikit::TableView&, int section) {
    // A section outside the controller's list counts as empty: with 2 sections, section 3 gives 0
    // rows.
    if (!fetched_ || section < 0 || section >= int(fetched_->sections().size()))
        return 0;
    return int(fetched_->sections()[size_t(section)].objects.size());
}

uikit::TableViewCell* CallHistoryViewController::cellForRow(uikit::TableView& tableView,
                                                            const uikit::IndexPath& indexPath) {
    // qobject_cast yields null both when nothing is queued for reuse and when the queued cell is
    // of another type.
    auto* cell = qobject_cast<RecentCallCell*>(tableView.dequeueReusableCell(kCellIdentifier));
    if (cell == nullptr) {
        cell = new RecentCallCell(kCellIdentifier);
        auto* background = new uikit::ImageView(
            uikit::Image::named("city_bluebar_list.png").stretchableImage(2, 0));
        cell->setBackgroundView(background);
    }
    const coredata::ConstObjectPtr row = rowAt(indexPath);
    // A missing row returns the cell with none of its content set.
    if (!row)
        return cell;
    // Names the cell by position, for example section 0, row 4 gives "callHistoryRow-0-4".
    cell->setObjectName(
        QStringLiteral("callHistoryRow-%1-%2").arg(indexPath.section).arg(indexPath.row));
    const CallRecord call = CallRecord::of(*row);
    const QString& icon = call.iconPath;
    uikit::Image picture =
        icon.isEmpty() ? uikit::Image() : uikit::Image::withContentsOfFile(icon, kAvatarPixels);
    if (picture.isNull())
        picture = uikit::Image::named("friend_icon.png");
    cell->imageView()->setImage(picture);
    // A call with no contact name shows its phone number instead.
    cell->textLabel()->setText(call.contactName.isEmpty() ? call.phoneNumber : call.contactName);
    // Two-digit year, month and day, then 24-hour time with seconds.
    cell->detailTextLabel()->setText(call.startTime.toString(QStringLiteral("yy/MM/dd HH:mm:ss")));
    cell->showCall(int(call.status), call.duration);
    return cell;
}

void CallHistoryViewController::commitEditingStyle(uikit::TableView&, uikit::CellEditingStyle style,
                                                   const uikit::IndexPath& indexPath) {
    // Any style other than delete is ignored.
    if (style != uikit::CellEditingStyle::Delete)
        return;
    const coredata::ConstObjectPtr row = rowAt(indexPath);
    // The row is not removed from the table here; the table changes only through a reload.
    if (row && !services_.writer.removeCall(row))
        qCWarning(callHistory) << "a call could not be deleted from the history";
}

void CallHistoryViewController::didSelectRow(uikit::TableView& tableView,
                                             const uikit::IndexPath& indexPath) {
    // Deselects without animation so the row does not stay highlighted after the tap.
    tableView.deselectRow(indexPath, false);
    const coredata::ConstObjectPtr row = rowAt(indexPath);
    const QString number = row ? CallRecord::of(*row).phoneNumber : QString();
    if (number.isEmpty())
        return;
    // A row with number "12345" and server name S calls "12345@S/mv".
    services_.navigator.call(number + "@" + services_.session.serverName() + "/mv");
}
