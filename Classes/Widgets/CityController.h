#pragma once

#include <QPointer>
#include <QStringList>

#include "Classes/Widgets/ChoiceListController.h"

class CitySelectProtocol;

// The area chooser's second list: the cities of one province, titled with the province. The
// chosen city is checked, goes to the delegate with the province, and the chooser pops back to
// the screen that opened it.
class CityController : public ChoiceListController {
    Q_OBJECT

  public:
    static constexpr double RowHeight = 40;

    explicit CityController(uikit::TableView::Style style = uikit::TableView::Style::Grouped,
                            QObject* parent = nullptr);

    QStringList cityArrays() const { return cityArrays_; }
    void setCityArrays(const QStringList& cities) { cityArrays_ = cities; }
    // The screen to return to (not owned; none: the list pops itself only).
    void setPopViewController(uikit::ViewController* controller) {
        popViewController_ = controller;
    }
    // Not owned.
    void setDelegate(CitySelectProtocol* delegate) { delegate_ = delegate; }
    // The checked row (-1 and -1 before a choice).
    int selectSection() const { return selectSection_; }
    int selectRows() const { return selectRows_; }

    int numberOfRowsInSection(uikit::TableView& tableView, int section) override;
    uikit::TableViewCell* cellForRow(uikit::TableView& tableView,
                                     const uikit::IndexPath& indexPath) override;
    void didSelectRow(uikit::TableView& tableView, const uikit::IndexPath& indexPath) override;

  private:
    QStringList cityArrays_;
    QPointer<uikit::ViewController> popViewController_;
    CitySelectProtocol* delegate_ = nullptr;
    int selectSection_ = -1;
    int selectRows_ = -1;
};
