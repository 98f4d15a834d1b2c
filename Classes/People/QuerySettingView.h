#pragma once

#include <QPointer>
#include <QString>
#include <QStringList>

#include "platform/uikit/PickerView.h"
#include "platform/uikit/PickerViewDataSource.h"
#include "platform/uikit/PickerViewDelegate.h"
#include "platform/uikit/TableView.h"
#include "platform/uikit/TableViewDataSource.h"
#include "platform/uikit/TableViewDelegate.h"
#include "platform/uikit/View.h"

class QuerySettingDelegate;

// The condition panel of a people search: two rows (the area and whether people have an
// avatar) that hand their choice to the delegate, and a picker of sex and age band. The owner
// fills the texts and keeps the conditions (QueryConditions).
class QuerySettingView : public uikit::View,
                         public uikit::TableViewDataSource,
                         public uikit::TableViewDelegate,
                         public uikit::PickerViewDataSource,
                         public uikit::PickerViewDelegate {
    Q_OBJECT

  public:
    enum Row { AreaRow = 0, AvatarRow = 1 };
    static constexpr double TableHeight = 244;
    static constexpr double PickerHeight = 180;

    explicit QuerySettingView(const QRectF& frame, uikit::View* superview = nullptr);

    // The sex titles ("NotLimited", "Boy", "Girl") and the age titles ("NotLimited", the
    // bands, "50YearsOld"), localised, as the picker shows them.
    static QStringList sexTitles();
    static QStringList ageTitles();
    // The avatar choices ("NotLimited", "HaveAvatar"), localised.
    static QStringList avatarTitles();

    // Not owned; may be null.
    void setDelegate(QuerySettingDelegate* delegate) { delegate_ = delegate; }
    void setPikerSexSettingSource(const QStringList& titles);
    void setPikerAgeSettingSource(const QStringList& titles);
    void setAreaSetting(const QString& text);
    void setAvatarSetting(const QString& text);
    const QString& areaSetting() const { return areaSetting_; }
    const QString& avatarSetting() const { return avatarSetting_; }
    uikit::TableView* tableView() const { return tableView_; }
    uikit::PickerView* picker() const { return picker_; }

    int numberOfRowsInSection(uikit::TableView&, int) override { return 2; }
    uikit::TableViewCell* cellForRow(uikit::TableView& tableView,
                                     const uikit::IndexPath& indexPath) override;
    void didSelectRow(uikit::TableView& tableView, const uikit::IndexPath& indexPath) override;

    int numberOfComponents(uikit::PickerView*) override { return 2; }
    int numberOfRowsInComponent(uikit::PickerView*, int component) override;
    QString titleForRow(uikit::PickerView*, int row, int component) override;
    void didSelectRow(uikit::PickerView*, int row, int component) override;
    double widthForComponent(uikit::PickerView*, int) override { return 140; }

  private:
    QuerySettingDelegate* delegate_ = nullptr;
    QStringList pikerSexSettingSource_;
    QStringList pikerAgeSettingSource_;
    QString areaSetting_;
    QString avatarSetting_;
    QPointer<uikit::TableView> tableView_;
    QPointer<uikit::PickerView> picker_;
};
