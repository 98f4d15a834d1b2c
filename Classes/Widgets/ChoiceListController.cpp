/*
 * Holds the table plumbing shared by the choice lists: loadView builds the table and makes this
 * controller its data source and delegate, subclasses fill rows through checkableCell, and
 * showCheckMark flips the mark of an on-screen row without a reload. tableView() casts the view
 * that loadView sets.
 */
#include "Classes/Widgets/ChoiceListController.h"

#include "platform/uikit/TableViewCell.h"

namespace {

const QString kCheckableCell = QStringLiteral("Cell");

uikit::TableViewCell::Accessory checkMarkIf(bool checked) {
    return checked ? uikit::TableViewCell::Accessory::Checkmark
                   : uikit::TableViewCell::Accessory::None;
}

}  // namespace

ChoiceListController::ChoiceListController(uikit::TableView::Style style, double rowHeight,
                                           QObject* parent)
    : uikit::ViewController(parent), style_(style), rowHeight_(rowHeight) {}

void ChoiceListController::loadView() {
    auto* table = new uikit::TableView(QRectF(0, 0, 320, 480), style_);
    table->setRowHeight(rowHeight_);
    table->setDataSource(this);
    table->setDelegate(this);
    setView(table);
}

uikit::TableView* ChoiceListController::tableView() {
    return static_cast<uikit::TableView*>(view());
}

uikit::TableViewCell* ChoiceListController::checkableCell(uikit::TableView& tableView,
                                                          const QString& text, bool checked) {
    // A reused cell keeps its no-highlight style, so only new cells set it; text and accessory are
    // set every time because a reused cell still carries its last row's values.
    uikit::TableViewCell* cell = tableView.dequeueReusableCell(kCheckableCell);
    if (cell == nullptr) {
        cell = new uikit::TableViewCell(uikit::TableViewCell::Style::Default, kCheckableCell);
        cell->setSelectionStyle(uikit::TableViewCell::SelectionStyle::None);
    }
    cell->setText(text);
    cell->setAccessoryType(checkMarkIf(checked));
    return cell;
}

void ChoiceListController::showCheckMark(const uikit::IndexPath& indexPath, bool shown) {
    // A row off screen gives no cell and is skipped; it gets its mark from the data source's
    // cellForRow when it scrolls back in.
    if (uikit::TableViewCell* cell = tableView()->cellForRow(indexPath))
        cell->setAccessoryType(checkMarkIf(shown));
}
