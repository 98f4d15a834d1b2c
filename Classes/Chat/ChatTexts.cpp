#include "Classes/Chat/ChatTexts.h"

#include <QLocale>

#include "platform/foundation/Bundle.h"

namespace {

// The day formats carry the localised morning and afternoon words in place of "AM" and "PM".
QString withDayPeriods(QString text) {
    text.replace(QLatin1String("AM"), foundation::localized("AMSymbol"));
    text.replace(QLatin1String("PM"), foundation::localized("PMSymbol"));
    return text;
}

}  // namespace

QString ChatTexts::formatterDate(const QDateTime& date, const QDateTime& now) {
    if (!date.isValid())
        return {};
    const QDateTime local = date.toLocalTime();
    const QDate day = local.date();
    const QDate today = now.toLocalTime().date();
    const QLocale c = QLocale::c();
    if (day.year() != today.year())
        return c.toString(local, foundation::localized("Y_DateFormatter"));
    switch (day.daysTo(today)) {
        case 0:
            return withDayPeriods(c.toString(local, foundation::localized("D_DateFormatter")));
        case 1:
            return withDayPeriods(c.toString(local, foundation::localized("D1_DateFormatter")));
        case 2:
            return withDayPeriods(c.toString(local, foundation::localized("D2_DateFormatter")));
        default:
            return c.toString(local, foundation::localized("M_DateFormatter"));
    }
}

QString ChatTexts::messageStatusLable(qint64 status) {
    switch (status) {
        case 1:
            return foundation::localized("Sending");
        case 2:
            return foundation::localized("Service");
        case 3:
            return foundation::localized("Readed");
        case 4:
            return {};
        default:
            return foundation::localized("ReadyToSend");
    }
}
