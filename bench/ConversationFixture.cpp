/*
 * Writes a synthetic long conversation, and the conversation-list row that points to it, into the
 * shared DBManager's object context, then saves once. Each function seeds its Mersenne Twister
 * with a fixed value, so every run writes the same senders, gaps and texts. textOf draws from that
 * same generator, so one message's text advances the stream used for the next message's gap and
 * sender. The first send time is count × 320 seconds before now, and each later one moves forward
 * by a random gap. Every send time is clamped to now.
 */
#include "bench/ConversationFixture.h"

#include <QDateTime>
#include <QStringList>

#include <random>

#include "Classes/Store/ChatMessageCodes.h"
#include "Classes/Store/ChatRoomTable.h"
#include "Classes/Store/ContactsTable.h"
#include "Classes/Store/DBManager.h"
#include "Classes/Store/MessageTabel.h"

namespace {

// The word pool for textOf; "the" appears twice, so it is picked twice as often as any other word.
const QStringList kWords = {
    "hello", "are",   "you",   "coming", "tonight", "the", "train",           "was",
    "late",  "again", "😀",     "🎉",      "ok",      "see", "www.example.org", "tomorrow",
    "at",    "nine",  "bring", "the",    "photos",  "👍"};

QString textOf(std::mt19937& random) {
    // Mostly short lines, sometimes a paragraph.
    std::geometric_distribution<int> words(0.12);
    std::uniform_int_distribution<int> word(0, int(kWords.size()) - 1);
    // One word at the least; the cap of 120 extra draws bounds a text at 121 words.
    const int length = 1 + std::min(words(random), 120);
    QStringList picked;
    for (int i = 0; i < length; ++i)
        picked << kWords[word(random)];
    return picked.join(' ');
}

}  // namespace

// Returns false without touching the store when the manager has no context; otherwise the messages
// and the contact row are only written by the single save at the end.
bool fillConversation(const QString& peerJid, int count) {
    DBManager& db = DBManager::sharedDBManager();
    coredata::ManagedObjectContext* context = db.objectContext();
    if (context == nullptr)
        return false;
    // A fixed seed, so two runs with the same count produce the same conversation.
    std::mt19937 random(100000);
    std::uniform_int_distribution<int> gapSeconds(5, 600);
    // About one message in 250 comes after an extra three days (3 × 86400 s) of silence.
    std::bernoulli_distribution quietDays(0.004);
    // Starts count × 320 s in the past; for 100,000 messages that is 32,000,000 s, about 370 days
    // back.
    QDateTime time = QDateTime::currentDateTime().addSecs(-qint64(count) * 320);
    for (int i = 0; i < count; ++i) {
        time = time.addSecs(gapSeconds(random) + (quietDays(random) ? 3 * 86400 : 0));
        // Raw engine draws: the sender is the user for about half the messages, and about one in
        // 97 messages is a nudge.
        const bool own = random() % 2 == 0;
        const bool nudge = random() % 97 == 0;
        auto message = std::static_pointer_cast<MessageTabel>(
            context->insertNewObject(MessageTabel::EntityName));
        message->setUserJid(peerJid);
        message->setFromChatRoom(false);
        message->setMessageFrom(own);
        message->setMessageType(nudge ? ChatMessageTypeVibration : ChatMessageTypeText);
        message->setMessageStatus(own ? ChatMessageStatusRead : ChatMessageStatusReceived);
        message->setMessageText(nudge ? QStringLiteral("nudge") : textOf(random));
        // The clamp keeps a send time from going past the present when the random gaps add up to
        // more than the start offset.
        message->setSendTime(std::min(time, QDateTime::currentDateTime()));
    }
    // The contact row takes the part of the jid before '@' as its phone number; it is inserted
    // into the same context, so the same save writes it together with the messages.
    db.insertNewRecodeToTable(ContactsTable::EntityName,
                              {{"UserJid", peerJid},
                               {"PhoneNumber", peerJid.section('@', 0, 0)},
                               {"NickName", "Long talk"},
                               {"IsFriends", true},
                               {"RecentContacts", true},
                               {"NewMessageCount", 0},
                               {"LastMessage", "the last words"},
                               {"LastTimeOnline", QDateTime::currentDateTime()}});
    coredata::Error error;
    return context->save(&error);
}

// Returns false when there is no context or no members. With no members the speaker range would be
// −1..−1, and only the user would ever speak.
bool fillRoomConversation(const QString& roomJid, const QString& selfPhone,
                          const QStringList& memberPhones, int count) {
    DBManager& db = DBManager::sharedDBManager();
    coredata::ManagedObjectContext* context = db.objectContext();
    if (context == nullptr || memberPhones.isEmpty())
        return false;
    // A different fixed seed from fillConversation, and no quiet days: the gaps are only 5 to 600
    // s.
    std::mt19937 random(200000);
    std::uniform_int_distribution<int> gapSeconds(5, 600);
    // −1 stands for the user and 0..n−1 for the members, so with n members each of the n + 1
    // speakers is equally likely.
    std::uniform_int_distribution<int> speaker(-1, int(memberPhones.size()) - 1);
    QDateTime time = QDateTime::currentDateTime().addSecs(-qint64(count) * 320);
    for (int i = 0; i < count; ++i) {
        time = time.addSecs(gapSeconds(random));
        const int who = speaker(random);
        auto message = std::static_pointer_cast<MessageTabel>(
            context->insertNewObject(MessageTabel::EntityName));
        // A message from the user is marked as sent by them and read; a message from a member is
        // marked as received.
        message->setUserJid(who < 0 ? selfPhone : memberPhones[who]);
        message->setRoomJid(roomJid);
        message->setFromChatRoom(true);
        message->setMessageFrom(who < 0);
        message->setMessageType(ChatMessageTypeText);
        message->setMessageStatus(who < 0 ? ChatMessageStatusRead : ChatMessageStatusReceived);
        message->setMessageText(textOf(random));
        message->setSendTime(std::min(time, QDateTime::currentDateTime()));
    }
    db.insertNewRecodeToTable(ChatRoomTable::EntityName,
                              {{"RoomJid", roomJid},
                               {"RoomName", "Long room"},
                               {"Members", (QStringList{selfPhone} + memberPhones).join(',') + ','},
                               {"MemberTotal", memberPhones.size() + 1},
                               {"roomType", 0},
                               {"NewMessageCount", 0},
                               {"LastMessage", "the last words"},
                               {"LastTimeOnline", QDateTime::currentDateTime()}});
    coredata::Error error;
    return context->save(&error);
}
