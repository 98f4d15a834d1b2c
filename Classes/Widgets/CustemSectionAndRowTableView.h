#pragma once

#include <QStringList>

#include "Classes/Widgets/ChoiceListController.h"

class CustemSectionAndRowTableViewDelegate;

// A single-choice list screen: one row per setting text, the current one with a check mark.
// Choosing a row checks it, tells the delegate and pops the screen.
class CustemSectionAndRowTableView : public ChoiceListController {
    Q_OBJECT

  public:
    static constexpr double RowHeight = 44;

    explicit CustemSectionAndRowTableView(
        uikit::TableView::Style style = uikit::TableView::Style::Plain, QObject* parent = nullptr);

    // The row titles.
    QStringList settingArray() const { return settingArray_; }
    void setSettingArray(const QStringList& titles);
    // The checked row.
    int currentSelect() const { return currentSelect_; }
    void setCurrentSelect(int row);
    // Free for the owner to tell which setting the list edits.
    int section() const { return section_; }
    void setSection(int section) { section_ = section; }
    // Not owned.
    void setDelegate(CustemSectionAndRowTableViewDelegate* delegate) { delegate_ = delegate; }

    int numberOfRowsInSection(uikit::TableView& tableView, int section) override;
    uikit::TableViewCell* cellForRow(uikit::TableView& tableView,
                                     const uikit::IndexPath& indexPath) override;
    void didSelectRow(uikit::TableView& tableView, const uikit::IndexPath& indexPath) override;

  private:
    QStringList settingArray_;
    int currentSelect_ = 0;
    int section_ = 0;
    CustemSectionAndRowTableViewDelegate* delegate_ = nullptr;
};
