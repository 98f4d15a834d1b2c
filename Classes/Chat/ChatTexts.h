#pragma once

#include <QDateTime>
#include <QString>

// The texts the chat screens show beside their messages: the date of a date row and the
// delivery status of an own message, in the user's language.
class ChatTexts {
  public:
    // `date` as a date row shows it, judged against `now` in the system time zone: the time
    // with "today", "yesterday" or "the day before" for the last three days, the month, day
    // and time for any other day of the current year (later days included), and the full date
    // for other years. Empty for an invalid date.
    static QString formatterDate(const QDateTime& date, const QDateTime& now);
    // The status text of an own message: 0 waiting, 1 sent, 2 delivered, 3 read; 4 (failed)
    // has none, since a resend button shows instead; any other value counts as waiting.
    static QString messageStatusLable(qint64 status);
};
