#pragma once

#include <QPointer>
#include <QStringList>

#include "Classes/Widgets/ChoiceListController.h"
#include "Classes/Widgets/ProvinceList.h"

class CitySelectProtocol;

// The area chooser's first list: extra rows first when the opener offers some, then the
// provinces of the program's list in its order. A province with cities opens its cities; one
// without is chosen as the city. A choice goes to the delegate and the chooser pops back to the
// screen that opened it; nothing is stored.
class ProvinceController : public ChoiceListController {
    Q_OBJECT

  public:
    static constexpr double RowHeight = 40;

    explicit ProvinceController(uikit::TableView::Style style = uikit::TableView::Style::Plain,
                                QObject* parent = nullptr);

    const QList<ProvinceList::Province>& provinecesArray() const { return provinces_; }
    // Extra row titles offered before the provinces (none: no such section).
    void setOtherSelect(const QStringList& titles) { otherSelect_ = titles; }
    // The screen to return to after a choice (not owned; none: the chooser pops itself only).
    void setPopViewContorller(uikit::ViewController* controller) {
        popViewController_ = controller;
    }
    // Not owned; handed on to the city list.
    void setDelegate(CitySelectProtocol* delegate) { delegate_ = delegate; }

    // Returns from the chooser on `controller`'s stack to `target`, or pops `controller` alone
    // when `target` is not on the stack.
    static void popBack(uikit::ViewController& controller, uikit::ViewController* target);

    int numberOfSections(uikit::TableView& tableView) override;
    int numberOfRowsInSection(uikit::TableView& tableView, int section) override;
    uikit::TableViewCell* cellForRow(uikit::TableView& tableView,
                                     const uikit::IndexPath& indexPath) override;
    void didSelectRow(uikit::TableView& tableView, const uikit::IndexPath& indexPath) override;

  protected:
    void viewDidLoad() override;

  private:
    bool hasOtherSection() const { return !otherSelect_.isEmpty(); }

    QList<ProvinceList::Province> provinces_;
    QStringList otherSelect_;
    QPointer<uikit::ViewController> popViewController_;
    CitySelectProtocol* delegate_ = nullptr;
};
