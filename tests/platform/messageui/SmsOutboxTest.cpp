/*
 * Tests SmsOutbox directly: entries appended with a fixed timestamp land in the file in a set text
 * format, and a folder in the file's place makes both canSendText and append fail without writing
 * anything.
 */
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>

#include "platform/messageui/SmsOutbox.h"
#include "tests/platform/messageui/OutboxFile.h"

namespace {

using mireval::test::clearOutbox;
using mireval::test::outboxContents;

using messageui::SmsOutbox;

TEST(SmsOutboxTest, AppendsEachMessageAsAnEntryWithItsRecipientsAndIndentedLines) {
    clearOutbox();
    ASSERT_TRUE(SmsOutbox::canSendText());
    // A fixed UTC time makes each header predictable; the later entries add 60 and 120 seconds,
    // giving 08:31:00Z and 08:32:00Z.
    QDateTime when(QDate(2026, 5, 1), QTime(8, 30, 0), Qt::UTC);

    ASSERT_TRUE(SmsOutbox::append({"13912345678"}, QString::fromUtf8("你好"), when));
    // The body mixes CRLF and LF breaks and has a line shaped like an entry header; the expected
    // text indents every line by two spaces, so it cannot be read as a new entry.
    ASSERT_TRUE(SmsOutbox::append({"13800000000", "13900000000"},
                                  "two\r\nlines\n[2026-01-01T00:00:00Z] to 110", when.addSecs(60)));
    // No recipients and an empty body still make an entry: "to " with nothing after, one indented
    // empty line and the blank separator.
    ASSERT_TRUE(SmsOutbox::append({}, "", when.addSecs(120)));

    EXPECT_EQ(outboxContents(),
              QString::fromUtf8("[2026-05-01T08:30:00Z] to 13912345678\n"
                                "  你好\n\n"
                                "[2026-05-01T08:31:00Z] to 13800000000, 13900000000\n"
                                "  two\n  lines\n  [2026-01-01T00:00:00Z] to 110\n\n"
                                "[2026-05-01T08:32:00Z] to \n  \n\n")
                  .toUtf8());
}

TEST(SmsOutboxTest, NothingIsSentWhereTheOutboxCannotBeWritten) {
    clearOutbox();
    ASSERT_TRUE(QDir().mkpath(SmsOutbox::filePath()));  // a folder in the file's place

    EXPECT_FALSE(SmsOutbox::canSendText());
    EXPECT_FALSE(SmsOutbox::append({"1"}, "lost"));
    // The folder stays empty, so the failed append created nothing inside it either.
    EXPECT_TRUE(QDir(SmsOutbox::filePath()).isEmpty());
}

}  // namespace
