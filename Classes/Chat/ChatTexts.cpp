/*
 * Turns a message date into date-row text by choosing a localized format from the year and the
 * number of days between the date and now. It also maps an own message's status code to its
 * localized label.
 */
#include "Classes/Chat/ChatTexts.h"

#include <QLocale>

#include "Classes/Store/ChatMessageCodes.h"
#include "platform/foundation/Bundle.h"

namespace {

// The day formats carry the localised morning and afternoon words in place of "AM" and "PM".
QString withDayPeriods(QString text) {
    // The formats are applied with the C locale, so the text carries English "AM" and "PM", which
    // these lines swap for the localized words.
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
    // The year is checked before the day count, so 31 December seen on 1 January gets the
    // full-date format rather than "yesterday".
    if (day.year() != today.year())
        return c.toString(local, foundation::localized("Y_DateFormatter"));
    switch (day.daysTo(today)) {
        case 0:
            return withDayPeriods(c.toString(local, foundation::localized("D_DateFormatter")));
        case 1:
            return withDayPeriods(c.toString(local, foundation::localized("D1_DateFormatter")));
        case 2:
            return withDayPeriods(c.toString(local, foundation::localized("D2_DateFormatter")));
        // A date three days back, or a later day of this year (a negative daysTo), takes the month
        // format and keeps "AM" and "PM" unreplaced.
        default:
            return c.toString(local, foundation::localized("M_DateFormatter"));
    }
}

QString ChatTexts::messageStatusLable(qint64 status) {
    switch (status) {
        case ChatMessageStatusPeerOffline:
            return foundation::localized("Sending");
        case ChatMessageStatusPeerOnline:
            return foundation::localized("Service");
        case ChatMessageStatusRead:
            return foundation::localized("Readed");
        case ChatMessageStatusFailed:
            return {};
        default:
            return foundation::localized("ReadyToSend");
    }
}
