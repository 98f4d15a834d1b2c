#include "Classes/Widgets/ChoiceListController.h"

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
