/*
 * Keeps a conversation's rows_ of date rows and message rows built from StoreQueries pages.
 * rebuild is the single place that applies the date-row rule to a whole list and hands incoming
 * non-voice messages to writer_ as read. The append methods apply the same rule one message at a
 * time, measured against lastTime_. Each fetch asks for kPageSize + 1 messages; takePage uses the
 * extra one only to set olderStored_, and it keeps pageStart_ at the oldest loaded message for the
 * next messagesBefore call.
 */
#include "Classes/Chat/ChatHistoryRows.h"

#include <algorithm>

#include "Classes/Store/ChatMessageCodes.h"
#include "Classes/Store/MessageRecord.h"
#include "Classes/Store/MessageWriter.h"

namespace {

QDateTime sendTime(const coredata::ConstObjectPtr& message) {
    return MessageRecord::of(*message).sendTime;
}

bool isMoreThanGapAfter(const QDateTime& later, const QDateTime& earlier) {
    // An invalid earlier time never counts as a gap. With a valid one, 181 s later returns true
    // and exactly 180 s returns false.
    return earlier.isValid() && earlier.secsTo(later) > ChatHistoryRows::kDateRowGapSeconds;
}

// An incoming message counts as read once it is shown; a voice clip only once it is played.
bool readWhenShown(const coredata::ConstObjectPtr& message) {
    const MessageRecord record = MessageRecord::of(*message);
    return record.status == ChatMessageStatusReceived && record.type != ChatMessageTypeVoice;
}

}  // namespace

ChatHistoryRows::ChatHistoryRows(const StoreQueries& store, MessageWriter& writer,
                                 coredata::Predicate conversation)
    : store_(store), writer_(writer), conversation_(std::move(conversation)) {}

void ChatHistoryRows::loadLatest(const QDateTime& now) {
    // With no page start, messagesBefore reads from the newest end of the conversation.
    pageStart_.reset();
    rebuild(takePage(store_.messagesBefore(conversation_, std::nullopt, kPageSize + 1)), now);
}

void ChatHistoryRows::loadAll(const QDateTime& now) {
    const coredata::ConstObjectList all = store_.messagesOldestFirst(conversation_);
    // Everything is loaded, so no older page exists; pageStart_ still marks the oldest message.
    olderStored_ = false;
    pageStart_.reset();
    if (!all.empty())
        pageStart_ = StoreQueries::PageStart{sendTime(all.front()), all.front()->objectID()};
    rebuild(all, now);
}

int ChatHistoryRows::loadMoreHistory(const QDateTime& now) {
    if (!olderStored_)
        return 0;
    coredata::ConstObjectList page =
        takePage(store_.messagesBefore(conversation_, pageStart_, kPageSize + 1));
    // A message stored while the table was shown may sort among older ones; never show it twice.
    const coredata::ConstObjectList shown = messages();
    // The page is compared to the shown messages by pointer, and any message already in the rows
    // is dropped.
    std::erase_if(page, [&](const coredata::ConstObjectPtr& message) {
        return std::find(shown.begin(), shown.end(), message) != shown.end();
    });
    const int loaded = int(page.size());
    // The older page goes first and the shown messages follow, so the rows stay oldest first for
    // rebuild.
    page.insert(page.end(), shown.begin(), shown.end());
    rebuild(page, now);
    return loaded;
}

bool ChatHistoryRows::addDateRowForSending(const QDateTime& now) {
    // No date row is added while a valid lastTime_ is within 180 s of now; an unset lastTime_
    // always gets one.
    if (lastTime_.isValid() && !isMoreThanGapAfter(now, lastTime_))
        return false;
    lastTime_ = now;
    rows_.push_back(ChatRow{now, nullptr});
    return true;
}

void ChatHistoryRows::appendMessage(const coredata::ConstObjectPtr& message) {
    if (message)
        rows_.push_back(ChatRow{{}, message});
}

void ChatHistoryRows::appendReceived(const coredata::ConstObjectPtr& message,
                                     const QDateTime& now) {
    if (!message)
        return;
    // The first message of an empty table is dated too, so a conversation never starts
    // without its date.
    const QDateTime sent = sendTime(message);
    // A message with no SendTime is dated, and measured, at now.
    const QDateTime date = sent.isValid() ? sent : now;
    if (!lastTime_.isValid() || isMoreThanGapAfter(date, lastTime_)) {
        lastTime_ = date;
        rows_.push_back(ChatRow{date, nullptr});
    }
    rows_.push_back(ChatRow{{}, message});
}

void ChatHistoryRows::prependOlder(const coredata::ConstObjectPtr& message, const QDateTime& now) {
    if (!message || indexOf(message) >= 0)
        return;
    coredata::ConstObjectList shown = messages();
    shown.insert(shown.begin(), message);
    // rebuild sets lastTime_ from the first message, which is now the prepended one; restoring the
    // earlier value keeps the reference for later appends unchanged.
    const QDateTime last = lastTime_;
    rebuild(shown, now);
    if (last.isValid())
        lastTime_ = last;
}

bool ChatHistoryRows::deleteMessages(const coredata::ConstObjectList& marked) {
    // Empty input or no rows returns true without touching the store.
    if (marked.empty() || rows_.empty())
        return true;
    // The store deletion runs first, but the rows are pruned even when it fails; only its result
    // is returned.
    const bool saved = writer_.deleteMessages(marked);
    std::erase_if(rows_, [&](const ChatRow& row) {
        return !row.isDate() &&
               std::find(marked.begin(), marked.end(), row.message) != marked.end();
    });
    std::vector<ChatRow> kept;
    for (size_t i = 0; i < rows_.size(); ++i) {
        // A date row that ends the rows or is followed by another date row dates nothing. For
        // example, deleting m2 from [D1, m1, D2, m2] leaves [D1, m1, D2], and D2 is dropped.
        const bool dateWithoutMessage =
            rows_[i].isDate() && (i + 1 == rows_.size() || rows_[i + 1].isDate());
        if (!dateWithoutMessage)
            kept.push_back(rows_[i]);
    }
    rows_ = std::move(kept);
    // The next own message is dated against the last date still shown.
    lastTime_ = {};
    // The scan runs from the end, so lastTime_ becomes the newest remaining date, or stays unset
    // when none is left.
    for (auto row = rows_.rbegin(); row != rows_.rend(); ++row) {
        if (row->isDate()) {
            lastTime_ = row->date;
            break;
        }
    }
    return saved;
}

bool ChatHistoryRows::deleteAll() {
    // The rows and paging state are cleared whatever the store deletion returns.
    const bool deleted = writer_.deleteConversation(conversation_);
    rows_.clear();
    lastTime_ = {};
    pageStart_.reset();
    olderStored_ = false;
    return deleted;
}

coredata::ConstObjectPtr ChatHistoryRows::messageAt(int index) const {
    if (index < 0 || index >= count())
        return nullptr;
    return rows_[size_t(index)].message;
}

int ChatHistoryRows::indexOf(const coredata::ConstObjectPtr& message) const {
    if (!message)
        return -1;
    for (int i = 0; i < count(); ++i) {
        // Compares by pointer identity in a linear scan; date rows hold null and never match a
        // non-null message.
        if (rows_[size_t(i)].message == message)
            return i;
    }
    return -1;
}

coredata::ConstObjectList ChatHistoryRows::messages() const {
    coredata::ConstObjectList list;
    for (const auto& row : rows_) {
        if (!row.isDate())
            list.push_back(row.message);
    }
    return list;
}

coredata::ConstObjectList ChatHistoryRows::unreadShown() const {
    coredata::ConstObjectList unread;
    for (const auto& row : rows_) {
        if (!row.isDate() && readWhenShown(row.message))
            unread.push_back(row.message);
    }
    return unread;
}

void ChatHistoryRows::rebuild(const coredata::ConstObjectList& messages, const QDateTime& now) {
    rows_.clear();
    lastTime_ = {};
    coredata::ConstObjectList nowRead;
    QDateTime previous;
    for (const auto& message : messages) {
        const QDateTime sent = sendTime(message);
        // The very first message always gets a date row, with its own time or, failing that, now.
        if (rows_.empty()) {
            lastTime_ = sent.isValid() ? sent : now;
            rows_.push_back(ChatRow{lastTime_, nullptr});
        } else if (sent.isValid() && isMoreThanGapAfter(sent, previous)) {
            rows_.push_back(ChatRow{sent, nullptr});
        }
        rows_.push_back(ChatRow{{}, message});
        if (sent.isValid())
            previous = sent;
        if (readWhenShown(message))
            nowRead.push_back(message);
    }
    // Called once for each rebuild, even with an empty list; it gets only messages still in the
    // received state.
    writer_.markRead(nowRead);
}

coredata::ConstObjectList ChatHistoryRows::takePage(coredata::ConstObjectList fetched) {
    // For example, 16 fetched sets olderStored_, drops the oldest and keeps 15; 9 fetched clears
    // it and keeps all 9.
    olderStored_ = int(fetched.size()) > kPageSize;
    if (olderStored_)
        fetched.erase(fetched.begin());
    // An empty fetch leaves pageStart_ as it was.
    if (!fetched.empty())
        pageStart_ =
            StoreQueries::PageStart{sendTime(fetched.front()), fetched.front()->objectID()};
    return fetched;
}
