#pragma once

#include "platform/uikit/Control.h"
#include "platform/uikit/PickerViewDataSource.h"
#include "platform/uikit/PickerViewDelegate.h"

#include <QDateTime>
#include <QList>

namespace uikit {

class PickerView;

// A picker of a date, a time of day, or both, in columns (year, month, day; hour, minute).
// When the user settles a column the date changes, held within the minimum and maximum dates
// (a day past the month's end becomes its last day), and ControlEventValueChanged is sent.
class DatePicker : public Control, private PickerViewDataSource, private PickerViewDelegate {
    Q_OBJECT

  public:
    enum class Mode { Time, Date, DateAndTime };

    explicit DatePicker(const QRectF& frame = {}, View* superview = nullptr);

    Mode mode() const { return mode_; }
    void setMode(Mode mode);
    QDateTime date() const { return date_; }
    // Shows `date` (held within the limits); no event is sent.
    void setDate(const QDateTime& date);
    // Limits (an invalid date: none; years run 1900 to 2100 without limits).
    void setMinimumDate(const QDateTime& date);
    void setMaximumDate(const QDateTime& date);

    PickerView* pickerView() const { return picker_; }

  protected:
    void layoutSubviews() override;

  private:
    enum class Field { Year, Month, Day, Hour, Minute };

    int numberOfComponents(PickerView* picker) override;
    int numberOfRowsInComponent(PickerView* picker, int component) override;
    QString titleForRow(PickerView* picker, int row, int component) override;
    void didSelectRow(PickerView* picker, int row, int component) override;
    double widthForComponent(PickerView* picker, int component) override;

    int firstYear() const;
    int lastYear() const;
    int valueFor(Field field, int row) const;
    int rowFor(Field field, const QDateTime& date) const;
    QDateTime clamped(QDateTime date) const;
    void showDate();

    PickerView* picker_;
    Mode mode_ = Mode::DateAndTime;
    QList<Field> fields_;
    QDateTime date_;
    QDateTime minimum_;
    QDateTime maximum_;
};

}  // namespace uikit
