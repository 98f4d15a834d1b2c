#pragma once

#include <QDateTime>
#include <QString>

#include <optional>
#include <vector>

#include "Classes/Store/StoreQueries.h"
#include "platform/coredata/ManagedObject.h"
#include "platform/coredata/Predicate.h"

class MessageWriter;

// One row of a chat table below its top row: a date row or a stored message.
struct ChatRow {
    QDateTime date;                      // what a date row shows; unset for a message
    coredata::ConstObjectPtr message;    // the MessageTabel row; null for a date row

    bool isDate() const { return message == nullptr; }
};

// The rows of a conversation's table, oldest first: its stored messages, loaded a page of 15 at
// a time from the newest, with a date row before any message sent more than 180 s after the one
// before it. Messages are ordered by their SendTime (undated ones first), then by the order they
// were stored in; each page is read from the conversation's index, from the newest end or from
// the oldest message loaded, never by counting or skipping through the conversation.
// Loading shows incoming messages (status 5) as read (3), except voice clips, which stay unread
// until played. Main thread only; works on the store's context.
class ChatHistoryRows {
  public:
    static constexpr int kPageSize = 15;
    static constexpr qint64 kDateRowGapSeconds = 180;

    // The rows of the messages of `conversation` (StoreQueries::conversationWith or
    // roomConversation); `writer` stores the read marks and deletions.
    ChatHistoryRows(const StoreQueries& store, MessageWriter& writer,
                    coredata::Predicate conversation);

    // Replaces the rows with the newest 15 messages of the conversation; a first message
    // without a SendTime is dated `now`.
    void loadLatest(const QDateTime& now);
    // Replaces the rows with every message of the conversation.
    void loadAll(const QDateTime& now);
    // Whether older messages than those loaded are stored.
    bool hasMoreHistory() const { return olderStored_; }
    // Loads up to 15 older messages in front of the loaded ones and dates the rows again (rows
    // added since loading are dated by the same rule as the rest); how many were loaded.
    int loadMoreHistory(const QDateTime& now);

    // Before an own message is appended: a date row for `now` when no date row was set yet or
    // the last one is more than 180 s old. True when one was added.
    bool addDateRowForSending(const QDateTime& now);
    // Appends a message as it is (after addDateRowForSending, or with no date row at all).
    void appendMessage(const coredata::ConstObjectPtr& message);
    // Appends a message that arrived while the table is shown: a date row first when its
    // SendTime (`now` without one) is more than 180 s after the last date, or when no date
    // row was set yet.
    void appendReceived(const coredata::ConstObjectPtr& message, const QDateTime& now);

    // Puts a message paged in from a room's history in front of the shown ones (older pages
    // arrive newest first) and dates the rows again, each date row above the message it dates.
    // A message already shown is left where it is.
    void prependOlder(const coredata::ConstObjectPtr& message, const QDateTime& now);

    // Deletes `marked` messages from the store and the rows, saves, and removes the date rows
    // left with no message after them. False when the save failed.
    bool deleteMessages(const coredata::ConstObjectList& marked);
    // Deletes every message of the conversation from the store and empties the rows.
    bool deleteAll();

    const std::vector<ChatRow>& rows() const { return rows_; }
    int count() const { return int(rows_.size()); }
    bool isEmpty() const { return rows_.empty(); }
    // The message of row `index`; null for a date row or an index outside the rows.
    coredata::ConstObjectPtr messageAt(int index) const;
    // The row index of `message`; -1 when it is not shown.
    int indexOf(const coredata::ConstObjectPtr& message) const;
    // The loaded messages, oldest first.
    coredata::ConstObjectList messages() const;
    // The loaded messages that count as read once shown and are not marked so yet (incoming,
    // not voice clips, which stay unread until played).
    coredata::ConstObjectList unreadShown() const;
    // The reference time of the date-row rule: the last date row's time.
    QDateTime lastTime() const { return lastTime_; }

  private:
    // Rebuilds the rows from `messages` (oldest first) by the date-row rule.
    void rebuild(const coredata::ConstObjectList& messages, const QDateTime& now);
    // Takes a page fetched with one message more than kPageSize: notes whether older ones are
    // stored and where the page begins, and returns the page without that extra message.
    coredata::ConstObjectList takePage(coredata::ConstObjectList fetched);

    StoreQueries store_;
    MessageWriter& writer_;
    coredata::Predicate conversation_;
    std::vector<ChatRow> rows_;
    QDateTime lastTime_;
    // Where the loaded pages begin: the oldest loaded message.
    std::optional<StoreQueries::PageStart> pageStart_;
    bool olderStored_ = false;
};
