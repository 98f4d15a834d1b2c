/*
 * A date and time control that is both data source and delegate of its own PickerView, with one
 * picker column per entry of `fields_`, which the mode sets. Rows and values convert both ways
 * through `valueFor` and `rowFor`, whose year rows start at `firstYear`. `date_` is the one shared
 * state: each change passes through `clamped` and then `showDate`, which reloads the columns and
 * selects the matching rows. User choices arrive in `didSelectRow`, which rebuilds the date from
 * the chosen value and sends ValueChanged only when the kept date differs.
 */
#include "platform/uikit/DatePicker.h"

#include "platform/uikit/PickerView.h"

#include <QLocale>

#include <algorithm>

namespace uikit {

namespace {

// Year range offered when no minimum or maximum date is set.
constexpr int earliestYear = 1900;
constexpr int latestYear = 2100;

}  // namespace

DatePicker::DatePicker(const QRectF& frame, View* superview)
    : Control(frame, superview),
      picker_(new PickerView(bounds(), this)),
      date_(QDateTime::currentDateTime()) {
    // Seconds and milliseconds are dropped because the columns go no finer than minutes, so
    // `rowFor` and the shown rows describe the same moment.
    date_.setTime(QTime(date_.time().hour(), date_.time().minute()));
    setMode(Mode::DateAndTime);
}

void DatePicker::setMode(Mode mode) {
    mode_ = mode;
    switch (mode) {
        case Mode::Time:
            fields_ = {Field::Hour, Field::Minute};
            break;
        case Mode::Date:
            fields_ = {Field::Year, Field::Month, Field::Day};
            break;
        case Mode::DateAndTime:
            fields_ = {Field::Year, Field::Month, Field::Day, Field::Hour, Field::Minute};
            break;
    }
    // Runs on every mode change; `showDate` then reloads the picker so the new column count takes
    // effect.
    picker_->setDataSource(this);
    picker_->setDelegate(this);
    showDate();
}

void DatePicker::setDate(const QDateTime& date) {
    if (date.isValid()) {
        // An invalid date is ignored and the current one is kept.
        date_ = clamped(date);
        showDate();
    }
}

void DatePicker::setMinimumDate(const QDateTime& date) {
    minimum_ = date;
    // The year column's length depends on the limits, so the picker reloads before `setDate` pulls
    // the current date inside them and reselects the rows, without sending an event.
    picker_->reloadAllComponents();
    setDate(date_);
}

void DatePicker::setMaximumDate(const QDateTime& date) {
    maximum_ = date;
    picker_->reloadAllComponents();
    setDate(date_);
}

void DatePicker::layoutSubviews() {
    picker_->setFrame(bounds());
}

int DatePicker::numberOfComponents(PickerView*) {
    return int(fields_.size());
}

int DatePicker::numberOfRowsInComponent(PickerView*, int component) {
    // `QList::value` gives a default `Field`, which is `Year`, for a component outside the list.
    switch (fields_.value(component)) {
        case Field::Year:
            // For example, limits in 2020 and 2025 give 6 rows.
            return lastYear() - firstYear() + 1;
        case Field::Month:
            return 12;
        case Field::Day:
            // Follows the month shown, for example 29 for February 2024, which is why `showDate`
            // reloads after each change.
            return date_.date().daysInMonth();
        case Field::Hour:
            return 24;
        case Field::Minute:
            return 60;
    }
    return 0;
}

QString DatePicker::titleForRow(PickerView*, int row, int component) {
    Field field = fields_.value(component);
    int value = valueFor(field, row);
    if (field == Field::Month) {
        return QLocale().monthName(value, QLocale::ShortFormat);
    }
    if (field == Field::Hour || field == Field::Minute) {
        // Pads to two digits, so 7 becomes "07".
        return QStringLiteral("%1").arg(value, 2, 10, QLatin1Char('0'));
    }
    return QString::number(value);
}

void DatePicker::didSelectRow(PickerView*, int row, int component) {
    QDate day = date_.date();
    QTime time = date_.time();
    int value = valueFor(fields_.value(component), row);
    int year = day.year(), month = day.month(), dayOfMonth = day.day();
    int hour = time.hour(), minute = time.minute();
    switch (fields_.value(component)) {
        case Field::Year:
            year = value;
            break;
        case Field::Month:
            month = value;
            break;
        case Field::Day:
            dayOfMonth = value;
            break;
        case Field::Hour:
            hour = value;
            break;
        case Field::Minute:
            minute = value;
            break;
    }
    // Keeps the day inside the new month; for example, the 31st of January with February 2023
    // chosen becomes the 28th.
    dayOfMonth = std::min(dayOfMonth, QDate(year, month, 1).daysInMonth());
    QDateTime chosen(QDate(year, month, dayOfMonth), QTime(hour, minute), date_.timeSpec());
    QDateTime before = date_;
    date_ = clamped(chosen);
    showDate();
    // Clamping can undo the choice, and then no event is sent.
    if (date_ != before) {
        sendActionsForControlEvents(ControlEventValueChanged);
    }
}

// The month column gets 1.3 times an even share of the width, for example 300 / 5 * 1.3 = 78.
// Other columns return 0.
double DatePicker::widthForComponent(PickerView*, int component) {
    // The month's name needs more room than the numbers.
    return fields_.value(component) == Field::Month ? bounds().width() / fields_.size() * 1.3 : 0;
}

int DatePicker::firstYear() const {
    return minimum_.isValid() ? minimum_.date().year() : earliestYear;
}

int DatePicker::lastYear() const {
    return maximum_.isValid() ? maximum_.date().year() : latestYear;
}

int DatePicker::valueFor(Field field, int row) const {
    switch (field) {
        case Field::Year:
            // Row 0 is the first allowed year; `rowFor` is the inverse.
            return firstYear() + row;
        case Field::Month:
        case Field::Day:
            return row + 1;
        case Field::Hour:
        case Field::Minute:
            return row;
    }
    return row;
}

int DatePicker::rowFor(Field field, const QDateTime& date) const {
    switch (field) {
        case Field::Year:
            return date.date().year() - firstYear();
        case Field::Month:
            return date.date().month() - 1;
        case Field::Day:
            return date.date().day() - 1;
        case Field::Hour:
            return date.time().hour();
        case Field::Minute:
            return date.time().minute();
    }
    return 0;
}

// First holds the date between the limits, then holds its year in the offered range. With no
// maximum set, 2150-06-15 becomes 2100-06-01, and the day falls back to 1 so it exists in any
// month.
QDateTime DatePicker::clamped(QDateTime date) const {
    if (minimum_.isValid() && date < minimum_) {
        date = minimum_;
    }
    if (maximum_.isValid() && date > maximum_) {
        date = maximum_;
    }
    int year = std::clamp(date.date().year(), firstYear(), lastYear());
    if (year != date.date().year()) {
        date.setDate(QDate(year, date.date().month(), 1));
    }
    return date;
}

void DatePicker::showDate() {
    // The day column's length follows the month shown.
    picker_->reloadAllComponents();
    // Selects, in each column, the row of `date_`'s value for that field.
    for (int component = 0; component < fields_.size(); ++component) {
        picker_->selectRow(rowFor(fields_[component], date_), component);
    }
}

}  // namespace uikit
