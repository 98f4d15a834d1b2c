// The date and status texts of the chat tables.
#include <gtest/gtest.h>

#include "Classes/Chat/ChatTexts.h"
#include "platform/foundation/Bundle.h"

namespace {

class ChatTextsTest : public testing::Test {
  protected:
    void SetUp() override {
        foundation::Bundle::mainBundle().setResourcePath(MIREVAL_BINARY_DIR "/resources");
    }
};

QDateTime local(int year, int month, int day, int hour, int minute) {
    return QDateTime(QDate(year, month, day), QTime(hour, minute), Qt::LocalTime);
}

// Dates against 10:30 on 2 March 2026: the last three days by name and time, the rest of the
// year (later days too) by month and day, other years in full.
TEST_F(ChatTextsTest, DateRowTexts) {
    const QDateTime now = local(2026, 3, 2, 10, 30);
    const QString am = foundation::localized("AMSymbol");
    const QString pm = foundation::localized("PMSymbol");
    struct Case {
        QDateTime date;
        QString text;
    };
    const Case cases[] = {
        {local(2026, 3, 2, 9, 5), am + " 9:05"},
        {local(2026, 3, 2, 15, 0), pm + " 3:00"},
        {local(2026, 3, 1, 23, 59), "昨天 " + pm + " 11:59"},
        {local(2026, 2, 28, 8, 0), "前天 " + am + " 8:00"},  // across the month's start
        {local(2026, 2, 27, 8, 0), "2月27日 08:00"},
        {local(2026, 3, 20, 8, 0), "3月20日 08:00"},   // a later day of this month
        {local(2026, 11, 5, 18, 7), "11月5日 18:07"},  // a later month of this year
        {local(2025, 12, 31, 23, 0), "2025-12-31 23:00"},
        {local(2027, 1, 1, 0, 0), "2027-01-01 00:00"},
        {QDateTime(), ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.date.toString(Qt::ISODate).toStdString());
        EXPECT_EQ(ChatTexts::formatterDate(c.date, now), c.text);
    }
}

TEST_F(ChatTextsTest, StatusTexts) {
    const std::pair<qint64, const char*> cases[] = {
        {0, "ReadyToSend"}, {1, "Sending"},     {2, "Service"},      {3, "Readed"},
        {5, "ReadyToSend"}, {9, "ReadyToSend"}, {-1, "ReadyToSend"},
    };
    for (const auto& [status, key] : cases) {
        SCOPED_TRACE(status);
        EXPECT_EQ(ChatTexts::messageStatusLable(status), foundation::localized(key));
        EXPECT_NE(ChatTexts::messageStatusLable(status), QString(key)) << "no text in the table";
    }
    EXPECT_EQ(ChatTexts::messageStatusLable(4), QString());
}

}  // namespace
