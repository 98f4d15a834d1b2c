/*
 * Exercises MessageWriter, which turns the notifications the bridges post (new messages, status
 * events, file offers) into rows of MessageTabel and ContactsTable, saves them, and then tells the
 * open chat, the banner, the conversation list and the arrival observers. Each case gets a fresh
 * store in a folder of its own, a RecordingClient that keeps the downloads, confirmations and
 * profile queries the writer asks for, and observers that record every signal along with whether
 * the shared context was already saved when it came. Table-driven tests call TearDown and SetUp
 * between cases, so every case starts from an empty store with all of this recorded state cleared.
 * Several checks open the store file through a separate SQLite connection, so they see only what
 * was committed and not what the writer's context still holds.
 */
#include "platform/audio/Vibration.h"
#include "platform/coredata/FetchedResultsController.h"
#include "platform/foundation/Bundle.h"
#include "platform/foundation/Clock.h"
#include "platform/foundation/DocumentsFolder.h"
#include "platform/foundation/NotificationCenter.h"

#include "Classes/App/ConversationNotices.h"
#include "Classes/Store/ChatMessageCodes.h"
#include "Classes/Store/ContactsTable.h"
#include "Classes/Store/ConversationOnScreen.h"
#include "Classes/Store/DBManager.h"
#include "tests/Classes/Store/FetchedRows.h"
#include "tests/support/FixedStoreSession.h"
#include "Classes/Bridges/MessageRecvHandler.h"
#include "Classes/Store/MessageTabel.h"
#include "Classes/Store/MessageSender.h"
#include "Classes/Store/MessageWriter.h"
#include "Classes/Bridges/NotificationNames.h"
#include "Classes/Support/AccountFolders.h"
#include "Classes/Support/ZipArchive.h"
#include "core/CXmppClient.h"
#include "core/OfflineFileInfo.h"

#include <SQLiteCpp/SQLiteCpp.h>

#include <QDir>
#include <QFile>
#include <QTimeZone>

#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <optional>
#include <utility>

using coredata::Predicate;

namespace {

constexpr const char* kPeer = "13800000001@host";
constexpr const char* kOther = "13900000002@host";
// Handed to the store session as its server name; a text posted from this jid is treated as a
// system text, which SystemTextsAreStoredUnderTheSystemAccountUnlessDropped expects to find stored
// under UserJid "10000".
constexpr const char* kServer = "host";

// The core with no session, recording the calls whose effect is the thing a test checks.
class RecordingClient : public CXmppClient {
  public:
    // The fields of one download request, copied out of the OfflineFileInfo during the call so
    // that a test can compare them after DownloadFile has returned.
    struct Download {
        QString from, hash, name;
        int kind, size, flag;
    };
    // Records every request and answers 0 for each one;
    // OffersAreStoredOnceAndDownloadedOrConfirmed counts these records and checks every field
    // against the offer it posted.
    int DownloadFile(const OfflineFileInfo* file, int flag) override {
        downloads.push_back({file->from, file->hash, file->name, file->kind, file->size, flag});
        return 0;
    }
    // Kept as a single string of sender and hash joined by a space, so a test can compare the
    // whole list with entries such as kPeer + " h1".
    int ConfirmOfflineFile(const char* from, const char* hash) override {
        confirmations.append(QString(from) + " " + hash);
        return 0;
    }
    // The tests expect one query for each contact row the writer creates; a row that is deleted
    // and then made again gets a second query.
    int QueryUserInfo(const char* jid) override {
        profileQueries.append(jid);
        return 0;
    }
    std::vector<Download> downloads;
    QStringList confirmations;
    QStringList profileQueries;
};

// Owns every recorder the tests read. Its members outlive the TearDown and SetUp calls made inside
// a test body, so SetUp clears each one by hand.
class MessageWriterTest : public testing::Test {
  protected:
    void SetUp() override {
        const auto* test = testing::UnitTest::GetInstance()->current_test_info();
        // A store of its own for each case of a table.
        static int stores = 0;
        // The counter is static and only grows, so each SetUp (including the ones called between
        // table cases) opens a new, empty store. If the counter stood at 4, the next case's folder
        // name would end in "-5".
        useFolder(foundation::DocumentsFolder::pathFor(
            QString("writer-%1-%2").arg(test->name()).arg(++stores)));
        // Called after the new folder is set, so the next use of the shared manager reads this
        // case's store and keeps no object of the previous case.
        db().resetDBManager();
        // Clears every recorder, because the table-driven tests reuse this same fixture object
        // from case to case.
        onScreen.clear();
        told.clear();
        arrivals.clear();
        arrived = 0;
        listed.clear();
        onArrival = {};
        banners = vibrations = 0;
        client.downloads.clear();
        client.confirmations.clear();
        client.profileQueries.clear();
        // Each vibration the writer asks for is counted here; the incoming-message test expects
        // exactly one, and only for the nudge type.
        audio::Vibration::setHandler([this] { ++vibrations; });
        foundation::Bundle::mainBundle().setResourcePath(MIREVAL_SOURCE_DIR "/resources");
        // A text starting with "drop" maps to an empty string, which the system-text test expects
        // to leave no row; any other text comes back with a "system: " prefix.
        storeSession.systemTexts = [](const QString& text) {
            return text.startsWith("drop") ? QString() : "system: " + text;
        };
        // A new writer for every case, destroyed by TearDown before the shared store is reset.
        writer = std::make_unique<MessageWriter>(client, folders, storeSession);
        auto& center = foundation::NotificationCenter::defaultCenter();
        // Keeps the Jid of each arrival signal and adds up its Count, so that one signal for a
        // batch of three texts gives one entry in arrivals but 3 in arrived. onArrival runs inside
        // the signal, which lets a test close the store from there.
        center.addObserver(
            MessagesArrivedNotification, nullptr,
            [this](const foundation::Notification& note) {
                arrivals.append(note.userInfo.value("Jid").toString());
                arrived += note.userInfo.value("Count").toInt();
                if (onArrival)
                    onArrival();
            },
            this);
        // The contact row travels as the MessageBody; keeping its UserJid shows both the order and
        // the number of times each contact is handed to the conversation list.
        center.addObserver(
            ConversationStoredNotification, nullptr,
            [this](const foundation::Notification& note) {
                listed.append(note.userInfo.value("MessageBody")
                                  .value<coredata::ConstObjectPtr>()
                                  ->value("UserJid")
                                  .toString());
            },
            this);
        // What the open screens are told, with whether the store had it by then.
        for (const char* name : {UpDateMessageNotification, MessageStatusNotication}) {
            // The same recorder serves both screen notifications. Its committed flag is true when
            // the context has no unsaved changes at that moment, which the tests read as "told
            // after the save".
            foundation::NotificationCenter::defaultCenter().addObserver(
                name, nullptr,
                [this, name](const foundation::Notification& note) {
                    told.push_back({name, note.userInfo, !db().objectContext()->hasChanges()});
                },
                this);
        }
    }
    // Observers are removed first, so nothing posted while the writer and the store shut down
    // reaches recorders that are being cleared.
    void TearDown() override {
        foundation::NotificationCenter::defaultCenter().removeObserversOf(this);
        writer.reset();
        audio::Vibration::setHandler({});
        foundation::Bundle::mainBundle().setResourcePath({});
        onScreen.clear();
        db().resetDBManager();
        // An empty folder stands for no account logged in, which leaves the next SetUp to choose a
        // folder of its own.
        useFolder({});
    }
    static DBManager& db() { return DBManager::sharedDBManager(); }
    // As the hub logs an account in (a folder) or out (empty).
    void useFolder(const QString& path) {
        folders.setPath(path);
        db().setStoreFolder(path);
    }

    template <class Entity>
    std::vector<std::shared_ptr<Entity>> fetch(const Predicate& predicate = {}) {
        return fetchedRows<Entity>(predicate);
    }
    std::vector<std::shared_ptr<MessageTabel>> rowsWithHash(const QString& hash) {
        return fetch<MessageTabel>(Predicate::format("FileHashValue == %@", {hash}));
    }

    // Inserts into the writer's shared context. Tests that need these rows in the file before
    // events arrive save the context themselves, as the upload test does.
    std::shared_ptr<MessageTabel> insertRow(const QVariantMap& values) {
        return std::static_pointer_cast<MessageTabel>(
            db().insertNewRecodeToTable(MessageTabel::EntityName, values));
    }
    // A contact that already exists makes the writer treat its sender as known, so no profile
    // query is sent for it.
    void insertContact(const QString& jid, int onlineStatus, const QString& nickName = {}) {
        db().insertNewRecodeToTable(
            ContactsTable::EntityName,
            {{"UserJid", jid}, {"OnlineStatus", onlineStatus}, {"NickName", nickName}});
    }

    // Every check comes right after post returns, so the tests rely on observers running during
    // the call.
    static void post(const char* name, const QVariantMap& info) {
        foundation::NotificationCenter::defaultCenter().post(name, nullptr, info);
    }
    // An offer of the offline file list, which carries the time the service took it; without
    // a time, one that came as a chat message of its own.
    static QVariantMap offer(const QString& from, const QString& hash, int kind = 1,
                             int size = 4096, const QString& time = "20260102T03:04:05") {
        // The offline-list form wraps the file's details under "OfflineFile". The offer test
        // expects a single such offer to give the row a SendTime taken from its Time field.
        return {{"OfflineFile", QVariantMap{{"From", from},
                                            {"FileHash", hash},
                                            {"FileName", "photo.jpg"},
                                            {"Time", time},
                                            {"Type", kind},
                                            {"FileSize", size}}}};
    }
    // An empty Time marks an offer that came as a chat message of its own. After the file has
    // arrived, a second chat offer makes a new row, while a timed offer only confirms the stored
    // one.
    static QVariantMap chatOffer(const QString& from, const QString& hash) {
        return offer(from, hash, 1, 4096, QString());
    }

    struct Told {
        QString name;
        QVariantMap info;
        // True when the shared context held no unsaved changes as the notice came.
        bool committed;
    };

    RecordingClient client;
    AccountFolders folders;
    ConversationOnScreen onScreen;
    // The window's side: it tells the open chat or shows the banner.
    ConversationNotices notices{onScreen, [this](const QString&) { ++banners; }};
    // Empty first argument, with kServer as the server whose texts count as system texts.
    mireval::test::FixedStoreSession storeSession{{}, kServer};
    std::unique_ptr<MessageWriter> writer;
    QStringList arrivals;             // the last sender of each arrival signal
    int arrived = 0;                  // the messages the arrival signals counted
    std::function<void()> onArrival;  // run after each arrival signal is recorded
    QStringList listed;               // the contacts handed to the conversation list
    // Counts calls of the ConversationNotices callback, meaning texts for a conversation that is
    // not the one on screen, plus nudges whenever no chat of their own is open.
    int banners = 0;
    int vibrations = 0;
    std::vector<Told> told;
};

// Rows of one conversation (and a room) that delivery events must tell apart.
struct SeededRow {
    // Key used by the delivery test to find each row and its expected status.
    const char* name;
    QVariantMap values;
};
// Built once. "older ok" and "newer ok" hold the same values and differ only in insertion order,
// which the receipt cases rely on: the first receipt changes "newer ok", the second "older ok",
// and the third "failed ok".
const std::vector<SeededRow>& seededRows() {
    static const std::vector<SeededRow> rows = {
        {"older ok",
         {{"UserJid", kPeer},
          {"MessageFrom", true},
          {"MessageText", "ok"},
          {"MessageType", 0},
          {"MessageStatus", 0}}},
        {"newer ok",
         {{"UserJid", kPeer},
          {"MessageFrom", true},
          {"MessageText", "ok"},
          {"MessageType", 0},
          {"MessageStatus", 0}}},
        {"their ok",
         {{"UserJid", kPeer}, {"MessageText", "ok"}, {"MessageType", 0}, {"MessageStatus", 5}}},
        {"delivered",
         {{"UserJid", kPeer},
          {"MessageFrom", true},
          {"MessageText", "hi"},
          {"MessageType", 0},
          {"MessageStatus", 2}}},
        {"failed ok",
         {{"UserJid", kPeer},
          {"MessageFrom", true},
          {"MessageText", "ok"},
          {"MessageType", 0},
          {"MessageStatus", 4}}},
        {"sent picture",
         {{"UserJid", kPeer},
          {"MessageFrom", true},
          {"MessageType", 1},
          {"MessageStatus", 0},
          {"FileHashValue", "h-out"},
          {"SendFilePath", "/pics/a.jpg"}}},
        {"their picture",
         {{"UserJid", kPeer}, {"MessageType", 1}, {"MessageStatus", 6}, {"FileHashValue", "h-in"}}},
        {"read picture",
         {{"UserJid", kPeer},
          {"MessageFrom", true},
          {"MessageType", 1},
          {"MessageStatus", 3},
          {"FileHashValue", "h-read"},
          {"SendFilePath", "/pics/r.jpg"}}},
        {"their received picture",
         {{"UserJid", kPeer},
          {"MessageType", 1},
          {"MessageStatus", 5},
          {"FileHashValue", "h-got"},
          {"SendFilePath", "/pics/g.jpg"}}},
        {"ok to another",
         {{"UserJid", kOther},
          {"MessageFrom", true},
          {"MessageText", "ok"},
          {"MessageType", 0},
          {"MessageStatus", 0}}},
        {"room ok",
         {{"UserJid", "13800000001"},
          {"RoomJid", "r1@conference.host"},
          {"FromChatRoom", true},
          {"MessageFrom", true},
          {"MessageText", "ok"},
          {"MessageType", 0},
          {"MessageStatus", 0}}},
    };
    // The rows of kOther and of the room share the text "ok" and status 0 with kPeer's rows, so a
    // change to them would show that an event reached the wrong conversation.
    return rows;
}

// Each case seeds every row, optionally a contact for kPeer, opens kPeer's chat, and posts its
// events. It then checks that only the listed rows changed status, the contact's OnlineStatus,
// that each event was saved, and that the chat was told once per event after the save.
TEST_F(MessageWriterTest, DeliveryAndPeerEventsChangeOnlyTheirRows) {
    struct Case {
        const char* what;
        // Decides the status a receipt gives: with no contact row the acknowledged "ok" moves to
        // 1, with OnlineStatus 1 it moves to 2, and with 2 it moves to 3.
        int online;  // the peer's contact OnlineStatus, -1 for no contact row
        std::vector<QVariantMap> events;
        std::map<QString, int> changed;  // every other row keeps its status
        // The contact's OnlineStatus expected after the events; -1 skips that check, so the test
        // does not say whether a contact row appears.
        int contactOnline;
    };
    // Builds a chat event for kPeer (StatusFrom false); every event within one case carries the
    // same Status, which the check on what was told depends on.
    auto status = [](int event, QVariantMap more = {}) {
        more.insert("StatusFrom", false);
        more.insert("Status", event);
        more.insert("Jid", kPeer);
        return more;
    };
    // Receipts and failures find their row by its MessageText, so they must leave "delivered"
    // (whose text is "hi") and the picture rows untouched.
    const QVariantMap ack = status(ChatStatusEventAcknowledged, {{"Message", "ok"}});
    const QVariantMap failure = status(ChatStatusEventSendFailed, {{"Message", "ok"}});
    // Opening the chat moves the contact from 1 to 2 and the "delivered" row from 2 to 3. Leaving
    // moves the contact from 2 back to 1 and changes no row. A failure signal that carries only a
    // hash and no text changes nothing, not even "sent picture" with that hash.
    const std::vector<Case> cases = {
        {"receipt, peer offline", -1, {ack}, {{"newer ok", 1}}, -1},
        {"receipt, peer online", 1, {ack}, {{"newer ok", 2}}, 1},
        {"receipt, peer in the chat", 2, {ack}, {{"newer ok", 3}}, 2},
        {"two receipts", 1, {ack, ack}, {{"newer ok", 2}, {"older ok", 2}}, 1},
        {"three receipts: a failed row last",
         1,
         {ack, ack, ack},
         {{"newer ok", 2}, {"older ok", 2}, {"failed ok", 2}},
         1},
        {"failure", 1, {failure}, {{"newer ok", 4}}, 1},
        {"failure signal without a text",
         1,
         {status(ChatStatusEventSendFailed, {{"FileHash", "h-out"}})},
         {},
         1},
        {"peer opens the chat", 1, {status(ChatStatusEventOpenedChat)}, {{"delivered", 3}}, 2},
        {"peer leaves the chat", 2, {status(ChatStatusEventLeftChat)}, {}, 1},
        {"peer got the file, in the chat",
         2,
         {status(ChatStatusEventFileReceived, {{"FileHash", "h-out"}})},
         {{"sent picture", 3}},
         2},
        {"download failed",
         1,
         {status(ChatStatusEventDownloadFailed, {{"FileHash", "h-in"}})},
         {{"their picture", 9}},
         1},
        {"sender cancelled",
         1,
         {status(ChatStatusEventSenderCancelled, {{"FileHash", "h-in"}})},
         {{"their picture", 8}},
         1},
        {"typing", 1, {status(ChatStatusEventTyping)}, {}, 1},
        // A status never moves back: a read picture fetched again, a file that failed or was
        // cancelled after it came, a receipt for a text already delivered.
        {"peer got a read file again, out of the chat",
         1,
         {status(ChatStatusEventFileReceived, {{"FileHash", "h-read"}})},
         {},
         1},
        {"download failed after the file came",
         1,
         {status(ChatStatusEventDownloadFailed, {{"FileHash", "h-got"}})},
         {},
         1},
        {"sender cancelled after the file came",
         1,
         {status(ChatStatusEventSenderCancelled, {{"FileHash", "h-got"}})},
         {},
         1},
        {"a room upload is not a chat's",
         1,
         {{{"StatusFrom", true}, {"RoomJid", "r1@conference.host"}, {"FilePath", "/pics/a.jpg"}}},
         {},
         1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // A new store for each case, so rows changed by one case cannot be seen by the next.
        TearDown();
        SetUp();
        std::map<QString, std::shared_ptr<MessageTabel>> rows;
        // Inserted in list order, so "newer ok" holds the later row; the receipt cases expect that
        // row to be matched first.
        for (const SeededRow& seeded : seededRows())
            rows[seeded.name] = insertRow(seeded.values);
        if (c.online >= 0)
            insertContact(kPeer, c.online);
        // The chat with kPeer is the open one, so every chat event of the case should be told to
        // it.
        onScreen.show(kPeer);
        for (const QVariantMap& event : c.events)
            post(HandleMessageStatusNotification, event);
        // Each seeded row is either in the case's changed map with its new status, or must still
        // hold the status it was seeded with.
        for (const SeededRow& seeded : seededRows()) {
            const auto expected = c.changed.find(seeded.name);
            EXPECT_EQ(rows[seeded.name]->MessageStatus(),
                      expected != c.changed.end() ? expected->second
                                                  : seeded.values.value("MessageStatus").toInt())
                << seeded.name;
        }
        const auto contacts = fetch<ContactsTable>();
        if (c.contactOnline >= 0) {
            ASSERT_EQ(contacts.size(), 1u);
            EXPECT_EQ(contacts[0]->OnlineStatus(), c.contactOnline);
        }
        // Each event must have been saved by the time post returns; a status left only in the
        // context would fail here.
        EXPECT_FALSE(db().objectContext()->hasChanges()) << "every event is saved";
        // The room upload case has StatusFrom true and must tell the open chat nothing; every
        // other case expects one notice for each event posted.
        const bool chatEvent = !c.events.front().value("StatusFrom").toBool();
        ASSERT_EQ(told.size(), chatEvent ? c.events.size() : 0u);
        for (const Told& t : told) {
            EXPECT_EQ(t.name, MessageStatusNotication);
            // Every notice carries the Status of the case's events and came after the save.
            EXPECT_EQ(t.info.value("Status"), c.events.front().value("Status"));
            EXPECT_TRUE(t.committed) << "the chat is told after the commit";
        }
    }
}

TEST_F(MessageWriterTest, StatusEventsOfAnotherConversationAreNotToldToTheOpenChat) {
    // kPeer's "newer ok" row alone, seeded with status 0, while kOther's chat is the one open.
    insertRow(seededRows()[1].values);
    onScreen.show(kOther);
    // The event still moves the row from 0 to 1 in the store, but nothing is told because the open
    // chat belongs to kOther.
    post(HandleMessageStatusNotification,
         {{"StatusFrom", false}, {"Status", 7}, {"Jid", kPeer}, {"Message", "ok"}});
    EXPECT_TRUE(told.empty());
    EXPECT_EQ(fetch<MessageTabel>()[0]->MessageStatus(), 1);
}

// Each case stores one message from kPeer, a new contact, and checks the row, the contact's unread
// count and listing, the profile query, and which of chat notice, banner, arrival signal and
// vibration happen.
TEST_F(MessageWriterTest, IncomingMessagesAreStoredOnceAndTellTheOpenChatOrShowTheBanner) {
    // Which chat is on screen: none, the sender's own, or kOther's.
    enum Open { None, Same, Another };
    struct Case {
        const char* what;
        int type;
        Open open;
        bool toldChat;
        bool banner;
        bool signal;
    };
    // Type 0 is a text and type 6 a nudge. A text raises a banner only when another chat is open;
    // a nudge raises one unless its own chat is open, never sends the arrival signal, and vibrates
    // once.
    const Case cases[] = {
        {"text, no chat open", 0, None, false, false, true},
        {"text, its chat open", 0, Same, true, false, true},
        {"text, another chat open", 0, Another, false, true, true},
        {"nudge, no chat open", 6, None, false, true, false},
        {"nudge, its chat open", 6, Same, true, false, false},
        {"nudge, another chat open", 6, Another, false, true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TearDown();
        SetUp();
        // kOther exists already, so kPeer is the only new contact and the one profile query must
        // be for kPeer.
        insertContact(kOther, 0);
        onScreen.show(c.open == None ? QString() : c.open == Same ? kPeer : kOther);
        post(HandleMessageNotification,
             {{"UserJid", kPeer}, {"MessageText", "hello"}, {"MessageType", c.type}});

        const auto rows = fetch<MessageTabel>();
        ASSERT_EQ(rows.size(), 1u);
        EXPECT_EQ(rows[0]->UserJid(), kPeer);
        EXPECT_EQ(rows[0]->MessageType(), c.type);
        // Every received row in this test is stored with status 5 and with MessageFrom and
        // FromChatRoom false.
        EXPECT_EQ(rows[0]->MessageStatus(), 5);
        EXPECT_FALSE(rows[0]->MessageFrom());
        EXPECT_FALSE(rows[0]->FromChatRoom());
        if (c.type == 0)
            EXPECT_EQ(rows[0]->MessageText(), "hello");
        else
            EXPECT_EQ(rows[0]->MessageText(), "138****0001 给您发来了一个振动");
        const auto contact =
            fetch<ContactsTable>(Predicate::format("UserJid == %@", {QString(kPeer)}));
        ASSERT_EQ(contact.size(), 1u);
        // The sender's contact row is created with one unread message and is listed among recent
        // contacts.
        EXPECT_EQ(contact[0]->NewMessageCount(), 1);
        EXPECT_TRUE(contact[0]->RecentContacts());
        EXPECT_EQ(client.profileQueries, QStringList{kPeer}) << "a new contact's profile";

        ASSERT_EQ(told.size(), c.toldChat ? 1u : 0u);
        if (c.toldChat) {
            EXPECT_TRUE(told[0].committed);
            // Compares shared pointers, so the chat must be given the very object the store
            // returns for the row, not a copy.
            EXPECT_EQ(told[0].info.value("MessageBody").value<coredata::ConstObjectPtr>(), rows[0]);
        }
        EXPECT_EQ(banners, c.banner ? 1 : 0);
        EXPECT_EQ(arrivals, c.signal ? QStringList{kPeer} : QStringList{});
        EXPECT_EQ(vibrations, c.type == 6 ? 1 : 0);
    }
}

// A kept text carries its MessageTime. A second copy with the same sender, text and time is
// dropped, while a change to any one of these, or a copy said again live with no time, makes a new
// row.
TEST_F(MessageWriterTest, AKeptTextHandedOutAgainIsStoredOnce) {
    const QDateTime stamp(QDate(2026, 1, 2), QTime(3, 4, 5), QTimeZone::utc());
    struct Text {
        const char* from;
        const char* text;
        QDateTime time;  // invalid: a live text
    };
    struct Case {
        const char* what;
        Text again;
        size_t rows;
    };
    const Text first{kPeer, "hello", stamp};
    const Case cases[] = {
        {"the same kept text", first, 1},
        {"another sender's", {kOther, "hello", stamp}, 2},
        {"another text", {kPeer, "hello!", stamp}, 2},
        {"kept at another time", {kPeer, "hello", stamp.addSecs(1)}, 2},
        {"said again live", {kPeer, "hello", {}}, 2},
    };
    // Run both one at a time and inside a batch, so a duplicate must be found whether the first
    // copy is already in the file or still unsaved in the same batch.
    for (const bool batched : {false, true})
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(c.what) + (batched ? ", in one batch" : ", one at a time"));
            TearDown();
            SetUp();
            {
                // Emplaced only for the batched pass; leaving the block destroys it, and that
                // destruction is what commits the batch.
                std::optional<MessageWriter::Batch> batch;
                if (batched)
                    batch.emplace(*writer);
                for (const Text& text : {first, c.again}) {
                    QVariantMap info{
                        {"UserJid", text.from}, {"MessageText", text.text}, {"MessageType", 0}};
                    // Left out for the live copy, which then counts as a new text even with the
                    // same words.
                    if (text.time.isValid())
                        info.insert("MessageTime", text.time);
                    post(HandleMessageNotification, info);
                }
            }
            EXPECT_EQ(fetch<MessageTabel>().size(), c.rows);
            // A dropped duplicate is not counted as an arrival either, so arrived matches the
            // number of rows.
            EXPECT_EQ(size_t(arrived), c.rows);
            const auto contact =
                fetch<ContactsTable>(Predicate::format("UserJid == %@", {QString(kPeer)}));
            ASSERT_EQ(contact.size(), 1u);
            // With both texts from kPeer its unread count follows the rows, 1 or 2; when the
            // second copy comes from kOther, kPeer keeps 1.
            EXPECT_EQ(contact[0]->NewMessageCount(),
                      QString(c.again.from) == kPeer ? int(c.rows) : 1);
        }
}

// Counts the saves of the shared context while it lives.
class SaveCounter {
  public:
    SaveCounter() {
        token_ = foundation::NotificationCenter::defaultCenter().addObserver(
            coredata::ManagedObjectContext::DidSaveNotification, nullptr,
            [this](const foundation::Notification&) { ++saves; });
    }
    ~SaveCounter() { foundation::NotificationCenter::defaultCenter().removeObserver(token_); }
    // Not copyable: a copy would hold the same token, its lambda would still point at the
    // original, and both destructors would remove that one observer.
    SaveCounter(const SaveCounter&) = delete;
    SaveCounter& operator=(const SaveCounter&) = delete;
    int saves = 0;

  private:
    quint64 token_ = 0;
};

// Gives -1 when there is no row, or more than one, for the jid, so a missing contact cannot pass
// for an unread count of 0.
int unreadOf(const QString& jid) {
    const auto contact = fetchedRows<ContactsTable>(Predicate::format("UserJid == %@", {jid}));
    return contact.size() == 1 ? contact[0]->NewMessageCount() : -1;
}

// A live text with no id and no time, so every call posts a message the writer stores as new.
QVariantMap text(const QString& from, const QString& body) {
    return {{"UserJid", from}, {"MessageText", body}, {"MessageType", 0}};
}

// The received texts in the store file, read by a connection of their own.
QStringList readStoredTexts() {
    // A connection of its own sees only committed rows, which shows whether a save really reached
    // the file.
    SQLite::Database store(
        QString(DBManager::sharedDBManager().storeFolder() + "/mireval.sqlite").toStdString(),
        SQLite::OPEN_READONLY);
    // Ordered by Z_PK, so the texts come back in the order the rows were inserted.
    SQLite::Statement rows(store, "SELECT MessageText FROM MessageTabel ORDER BY Z_PK");
    QStringList texts;
    while (rows.executeStep())
        texts << QString::fromStdString(rows.getColumn(0).getString());
    return texts;
}

// A copy of a live text that the service hands out again (its receiver never acknowledged it)
// carries the stamp of its first handing out and the id it came under then.
TEST_F(MessageWriterTest, ALiveTextHandedOutAgainUnderItsIdIsStoredOnce) {
    // Taken from foundation::Clock, which this test does not fix, so each case's stamps are
    // offsets from the current time.
    const QDateTime now = foundation::Clock::now();
    struct Case {
        const char* what;
        QString id;
        QDateTime stamp;
        const char* text;
        size_t rows;
    };
    // A copy stamped five minutes before the first one still matches the id h1, while one an hour
    // later does not; another text under the same id, or no id at all, makes a second row.
    const Case cases[] = {
        {"the same id and text, stamped when it first went out", "h1", now, "hello", 1},
        {"stamped a few minutes off", "h1", now.addSecs(-300), "hello", 1},
        {"another id", "h2", now, "hello", 2},
        {"another text under the id", "h1", now, "hello!", 2},
        {"the id again much later", "h1", now.addSecs(3600), "hello", 2},
        {"no id", QString(), now, "hello", 2},
    };
    for (const bool batched : {false, true})
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(c.what) + (batched ? ", in one batch" : ", one at a time"));
            TearDown();
            SetUp();
            // Lives until the explicit reset below, so in the batched pass both texts are pending
            // together and are committed only before the fetch.
            std::optional<MessageWriter::Batch> batch;
            if (batched)
                batch.emplace(*writer);
            post(HandleMessageNotification, {{"UserJid", kPeer},
                                             {"MessageText", "hello"},
                                             {"MessageType", 0},
                                             {"MessageId", "h1"}});
            QVariantMap again{{"UserJid", kPeer},
                              {"MessageText", c.text},
                              {"MessageType", 0},
                              {"MessageTime", c.stamp}};
            if (!c.id.isEmpty())
                again.insert("MessageId", c.id);
            post(HandleMessageNotification, again);
            batch.reset();
            const auto rows = fetch<MessageTabel>();
            ASSERT_EQ(rows.size(), c.rows);
            // The first row keeps the id it came with, whether or not the second copy was dropped.
            EXPECT_EQ(rows[0]->MessageId(), "h1");
            // Each stored copy counts as unread, so the count follows the number of rows.
            EXPECT_EQ(unreadOf(kPeer), int(c.rows));
        }
}

// A save that fails (the store is damaged or full) is counted and reported, once per save.
TEST_F(MessageWriterTest, AFailedSaveIsCountedAndReported) {
    int reported = 0;
    // Registered under the fixture, so TearDown removes it along with the other recorders.
    foundation::NotificationCenter::defaultCenter().addObserver(
        MessagesNotSavedNotification, nullptr, [&](const foundation::Notification&) { ++reported; },
        this);
    // Saved normally before the store starts refusing inserts, so failedSaves starts from 0 with
    // one row already in the file.
    post(HandleMessageNotification, text(kPeer, "stored"));
    EXPECT_EQ(writer->failedSaves(), 0u);
    {
        // A separate connection adds a trigger that aborts every insert into MessageTabel; the
        // block closes that connection before the writer saves again.
        SQLite::Database store(
            QString(DBManager::sharedDBManager().storeFolder() + "/mireval.sqlite").toStdString(),
            SQLite::OPEN_READWRITE);
        store.exec(
            "CREATE TRIGGER refuse BEFORE INSERT ON MessageTabel "
            "BEGIN SELECT RAISE(ABORT, 'database or disk is full'); END");
    }
    {
        // Two texts in one batch make one commit, so the failure counts once and is reported once,
        // not once per text.
        MessageWriter::Batch batch(*writer);
        post(HandleMessageNotification, text(kPeer, "lost 1"));
        post(HandleMessageNotification, text(kPeer, "lost 2"));
    }
    EXPECT_EQ(writer->failedSaves(), 1u);
    EXPECT_EQ(reported, 1);
    // Neither lost text reached the file; only the row saved before the trigger is there.
    EXPECT_EQ(readStoredTexts(), QStringList{"stored"});
}

TEST_F(MessageWriterTest, TextsOfABatchAreSavedTogetherAndToldAfterTheCommit) {
    // Only kPeer is new, so one profile query is expected even though kPeer sends two texts.
    insertContact(kOther, 0);
    onScreen.show(kPeer);
    SaveCounter counter;
    {
        MessageWriter::Batch batch(*writer);
        post(HandleMessageNotification, text(kPeer, "one"));
        post(HandleMessageNotification, text(kOther, "two"));
        {
            // A nested batch; its end must leave the saving, and all the telling, to the outer
            // one.
            MessageWriter::Batch inner(*writer);
            post(HandleMessageNotification, text(kPeer, "three"));
        }
        EXPECT_EQ(counter.saves, 0) << "the inner batch leaves the saving to the outer one";
        EXPECT_TRUE(arrivals.isEmpty());
        EXPECT_TRUE(told.empty());
        EXPECT_TRUE(listed.isEmpty());
    }
    EXPECT_EQ(counter.saves, 1);
    EXPECT_EQ(fetch<MessageTabel>().size(), 3u);
    EXPECT_EQ(unreadOf(kPeer), 2);
    EXPECT_EQ(unreadOf(kOther), 1);
    // One signal for the batch, named after the sender of its last text (kPeer's "three"), while
    // arrived counts all three texts.
    EXPECT_EQ(arrivals, QStringList{kPeer}) << "one signal for the batch, its last sender's";
    EXPECT_EQ(arrived, 3) << "counting each of its texts";
    // The open chat is kPeer's, so it is told "one" and "three" in that order; kOther's "two"
    // raises the banner instead.
    ASSERT_EQ(told.size(), 2u) << "the open chat gets each of its texts";
    for (const Told& note : told)
        EXPECT_TRUE(note.committed);
    EXPECT_EQ(
        told[1].info.value("MessageBody").value<coredata::ConstObjectPtr>()->value("MessageText"),
        "three");
    EXPECT_EQ(banners, 1) << "the other conversation's text";
    // Each contact is handed to the list once, in the order of its first text in the batch, even
    // though kPeer sent two.
    EXPECT_EQ(listed, (QStringList{kPeer, kOther})) << "each contact once, after the commit";
    EXPECT_EQ(client.profileQueries, QStringList{kPeer}) << "the new contact's profile, once";

    // A text alone, with no batch open, is saved and told at once.
    arrivals.clear();
    // Recorders are cleared so the lone text's single signal and count can be checked on their
    // own.
    arrived = 0;
    // With no batch open the text is saved on its own, which is the counter's second save, and
    // kOther's unread count goes from 1 to 2.
    post(HandleMessageNotification, text(kOther, "alone"));
    EXPECT_EQ(counter.saves, 2);
    EXPECT_FALSE(db().objectContext()->hasChanges());
    EXPECT_EQ(arrivals, QStringList{kOther});
    EXPECT_EQ(arrived, 1);
    EXPECT_EQ(unreadOf(kOther), 2);
}

// Texts pending in a batch are committed every kBatchLimit texts. A nudge first commits the texts
// still waiting and then is stored itself, so nothing is left for the batch's end to save.
TEST_F(MessageWriterTest, ALongBurstCommitsEveryHundredTextsAndOtherEventsKeepTheirPlace) {
    SaveCounter counter;
    // If kBatchLimit is the hundred the test's name gives, this is 250 texts: 125 from kPeer (even
    // i) and 125 from kOther.
    const int count = 2 * MessageWriter::kBatchLimit + 50;
    {
        MessageWriter::Batch batch(*writer);
        for (int i = 0; i < count; ++i)
            post(HandleMessageNotification,
                 text(i % 2 == 0 ? kPeer : kOther, QString("text %1").arg(i)));
        // Two full commits of kBatchLimit texts each, with the last 50 still pending.
        EXPECT_EQ(counter.saves, 2);
        EXPECT_EQ(arrivals.size(), 2) << "a signal for each commit";
        EXPECT_EQ(arrived, 2 * MessageWriter::kBatchLimit);
        // A nudge writes the texts before it first, and comes after them.
        post(HandleMessageNotification, {{"UserJid", kPeer}, {"MessageType", 6}});
        // One save for the 50 pending texts and one for the nudge; arrived now equals count
        // because the nudge adds no arrival.
        EXPECT_EQ(counter.saves, 4);
        EXPECT_EQ(arrived, count);
    }
    EXPECT_EQ(counter.saves, 4);
    EXPECT_EQ(fetch<MessageTabel>().size(), size_t(count + 1));
    // kPeer's 125 texts plus the nudge give 126 unread, while kOther has 125.
    EXPECT_EQ(unreadOf(kPeer), count / 2 + 1);
    EXPECT_EQ(unreadOf(kOther), count / 2);
}

// A batch's commit writes only the unread count and last message of most contacts, which the
// friends list does not read; a contact that becomes a friend or is black-listed in the same
// commit still enters or leaves it.
TEST_F(MessageWriterTest, TheFriendsListFollowsABatchThatAlsoChangesWhoIsAFriend) {
    constexpr const char* kStranger = "13700000003@host";
    constexpr const char* kBlocked = "13600000004@host";
    const std::map<QString, std::pair<bool, QString>> people = {{kPeer, {true, "b"}},
                                                                {kOther, {true, "c"}},
                                                                {kStranger, {false, "a"}},
                                                                {kBlocked, {true, "d"}}};
    // Kept so the test can edit these same objects inside the writer's batch.
    std::map<QString, coredata::ManagedObjectPtr> contacts;
    for (const auto& [jid, friendAndName] : people)
        contacts[jid] = db().insertNewRecodeToTable(ContactsTable::EntityName,
                                                    {{"UserJid", jid},
                                                     {"IsFriends", friendAndName.first},
                                                     {"NickName", friendAndName.second}});
    coredata::Error error;
    // Saved before the controller's first fetch, so the list starts from rows that are in the
    // store.
    ASSERT_TRUE(db().objectContext()->save(&error));
    // The friends list's request.
    const coredata::FetchRequest request{
        ContactsTable::EntityName,
        Predicate::format("InBlackList !=%@ AND IsFriends ==%@", {true, true}),
        {{"sectionIndex", true}, {"NickName", true}}};
    // Watches the writer's own shared context, so it sees what each batch commits.
    coredata::FetchedResultsController list(*db().objectContext(), request);
    ASSERT_TRUE(list.performFetch(&error));
    std::vector<std::pair<QString, coredata::FetchedResultsController::ChangeType>> changes;
    // Only the per-object change callback is set; it records each jid with the kind of change
    // reported.
    list.setCallbacks({{},
                       [&](const coredata::ConstObjectPtr& contact, auto type, auto, auto) {
                           changes.emplace_back(contact->value("UserJid").toString(), type);
                       },
                       {},
                       {}});
    // Compares the live list with a fresh fetch, so a list left stale by a commit fails here.
    const auto shown = [&] {
        QStringList jids;
        for (const auto& contact : list.fetchedObjects())
            jids << contact->value("UserJid").toString();
        QStringList fetched;
        for (const auto& contact : db().objectContext()
                                       ->executeFetchRequest(request, nullptr)
                                       .value_or(coredata::ObjectList{}))
            fetched << contact->value("UserJid").toString();
        EXPECT_EQ(jids, fetched) << "the live list shows what a fresh fetch finds";
        return jids;
    };
    // The stranger is not a friend yet, so the list starts with kPeer, kOther and the blocked
    // contact.
    EXPECT_EQ(shown(), (QStringList{kPeer, kOther, kBlocked}));

    using Change = coredata::FetchedResultsController::ChangeType;
    {
        // The texts and the direct edits to contact rows below are in the same context and are
        // committed together when the batch ends.
        MessageWriter::Batch batch(*writer);
        for (const char* from : {kPeer, kStranger, kBlocked})
            post(HandleMessageNotification, text(from, "hello"));
        contacts[kStranger]->setValue("IsFriends", true);
        contacts[kBlocked]->setValue("InBlackList", true);
    }
    EXPECT_EQ(shown(), (QStringList{kStranger, kPeer, kOther}));
    // kPeer is reported updated, the now black-listed contact deleted, and the stranger inserted
    // ahead of kPeer, since "a" sorts first.
    EXPECT_EQ(changes, (std::vector<std::pair<QString, Change>>{{kPeer, Change::Update},
                                                                {kBlocked, Change::Delete},
                                                                {kStranger, Change::Insert}}));
    // The stranger's text was counted even though the contact became a friend in the same commit.
    EXPECT_EQ(unreadOf(kStranger), 1);

    // Texts alone: the listed senders are reported as updated in their places.
    changes.clear();
    {
        MessageWriter::Batch batch(*writer);
        for (const char* from : {kOther, kBlocked, kStranger})
            post(HandleMessageNotification, text(from, "again"));
    }
    EXPECT_EQ(shown(), (QStringList{kStranger, kPeer, kOther}));
    // Reported in list order rather than the order the texts came; the black-listed sender is not
    // in the list, so no change is reported for it.
    EXPECT_EQ(changes, (std::vector<std::pair<QString, Change>>{{kStranger, Change::Update},
                                                                {kOther, Change::Update}}));
    // The black-listed contact still counts its texts: one from each batch.
    EXPECT_EQ(unreadOf(kBlocked), 2);
}

// Two ways an open batch meets a closing store: another account opening while texts are pending,
// and a logout run from inside the arrival signal. Either way, the texts stay in the store they
// arrived for.
TEST_F(MessageWriterTest, TextsKeptForABatchGoIntoTheStoreThatCloses) {
    struct Case {
        const char* what;
        bool fromNotice;  // the store closes from inside an arrival signal
    };
    for (const Case& c : {Case{"another account while a batch is open", false},
                          Case{"a logout from an arrival signal", true}}) {
        SCOPED_TRACE(c.what);
        TearDown();
        SetUp();
        // The first account's folder, reopened at the end to check its rows.
        const QString folder = folders.path();
        // As the hub leaves an account: the store closes, then the folder changes.
        const auto leave = [&] {
            db().resetDBManager();
            useFolder(c.fromNotice ? QString() : folder + "-second");
        };
        // The guard leaves only while an account is set, so the signals that follow a logout do
        // nothing.
        if (c.fromNotice)
            onArrival = [&] {
                if (folders.hasAccount())
                    leave();
            };
        {
            MessageWriter::Batch batch(*writer);
            post(HandleMessageNotification, text(kPeer, "one"));
            post(HandleMessageNotification, text(kOther, "two"));
            if (!c.fromNotice) {
                // Closing the store while the batch holds two texts makes the writer save them
                // first; the arrival for that save has already been recorded by the time leave
                // returns.
                leave();
                EXPECT_EQ(arrivals, QStringList{kOther})
                    << "told as they were saved, before the store closed";
                EXPECT_EQ(arrived, 2);
                // Arrives after the switch, so it must go into the second account's store, where
                // the check below finds one row.
                post(HandleMessageNotification, text(kOther, "for the next account"));
            }
        }
        if (c.fromNotice) {
            // The batch's commit sent the one arrival signal, and the logout inside it stopped the
            // list notices.
            EXPECT_EQ(arrivals, QStringList{kOther}) << "nothing more is told once logged out";
            EXPECT_TRUE(listed.isEmpty());
            // With no account, this text is not written and no arrival is signalled.
            post(HandleMessageNotification, text(kOther, "after the logout"));
            EXPECT_EQ(arrivals, QStringList{kOther}) << "no account, nothing written";
        } else {
            EXPECT_EQ(fetch<MessageTabel>().size(), 1u) << "the next account's store";
            EXPECT_EQ(unreadOf(kOther), 1);
        }
        db().resetDBManager();
        // Back in the first folder, which must hold "one" and "two", each counted once on its
        // sender's row.
        useFolder(folder);
        const auto rows = fetch<MessageTabel>();
        ASSERT_EQ(rows.size(), 2u) << "both texts in the store they arrived for";
        EXPECT_EQ(unreadOf(kPeer), 1);
        EXPECT_EQ(unreadOf(kOther), 1);
    }
}

// The unread count and preview of a contact as the store's file holds them, read by a
// connection of its own (a fetch of the writer's context would refresh the objects it keeps).
std::optional<std::pair<int, QString>> storedContact(const QString& jid) {
    SQLite::Database file(
        (DBManager::sharedDBManager().storeFolder() + "/mireval.sqlite").toStdString(),
        SQLite::OPEN_READONLY);
    SQLite::Statement query(file,
                            "SELECT \"NewMessageCount\", \"LastMessage\" FROM \"ContactsTable\" "
                            "WHERE \"UserJid\" = ?1");
    query.bind(1, jid.toStdString());
    if (!query.executeStep())
        return std::nullopt;
    return std::make_pair(query.getColumn(0).getInt(),
                          QString::fromStdString(query.getColumn(1).getString()));
}

// The writer keeps the senders' rows from batch to batch: whatever changes them elsewhere
// between two batches is seen by the next one, never overwritten by what was kept.
TEST_F(MessageWriterTest, ABatchCountsOnTheContactRowsAsTheyAreNowWhoeverChangedThem) {
    // Changes kPeer's contact row through a connection of its own; the assertion requires exactly
    // one row to be affected.
    const auto otherProgram = [](const char* sql) {
        SQLite::Database file(
            (DBManager::sharedDBManager().storeFolder() + "/mireval.sqlite").toStdString(),
            SQLite::OPEN_READWRITE);
        SQLite::Statement change(file, sql);
        change.bind(1, kPeer);
        ASSERT_EQ(change.exec(), 1);
    };
    struct Case {
        const char* what;
        std::function<void()> change;
        // 2 in the cases that remove the row or switch store, since the row is made again and its
        // sender is queried again.
        int profileQueries;  // of kPeer: a row made again is asked about again
    };
    const std::vector<Case> cases = {
        {"another program marks the conversation read",
         [&] {
             otherProgram(
                 "UPDATE \"ContactsTable\" SET \"NewMessageCount\" = 0, "
                 "\"LastMessage\" = 'read there' WHERE \"UserJid\" = ?1");
         },
         1},
        {"another program deletes the contact",
         [&] { otherProgram("DELETE FROM \"ContactsTable\" WHERE \"UserJid\" = ?1"); }, 2},
        {"a second context on the store marks it read",
         [] {
             // A second context on the same coordinator, saving a change the writer's context did
             // not make.
             coredata::ManagedObjectContext other(db().persistentStoreCoordinator());
             coredata::FetchRequest request{
                 ContactsTable::EntityName, Predicate::format("UserJid == %@", {kPeer}), {}};
             const auto rows = other.executeFetchRequest(request, nullptr);
             ASSERT_TRUE(rows && rows->size() == 1u);
             rows->front()->setValue("NewMessageCount", 0);
             coredata::Error error;
             ASSERT_TRUE(other.save(&error)) << qPrintable(error.message);
         },
         1},
        {"the writer's own context deletes the contact",
         [] {
             auto* context = db().objectContext();
             for (const auto& contact :
                  fetchedRows<ContactsTable>(Predicate::format("UserJid == %@", {kPeer})))
                 context->deleteObject(contact);
             coredata::Error error;
             ASSERT_TRUE(context->save(&error));
         },
         2},
        {"the writer's own context forgets its objects and another program changes the row",
         [&] {
             // The context drops the objects it holds, and then the row changes in the file behind
             // it.
             db().objectContext()->reset();
             otherProgram(
                 "UPDATE \"ContactsTable\" SET \"NewMessageCount\" = 0 WHERE \"UserJid\" = ?1");
         },
         1},
        {"another account is logged in",
         [this] {
             // A new store in another folder, where kPeer has no row yet.
             const QString folder = folders.path();
             db().resetDBManager();
             useFolder(folder + "-second");
         },
         2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TearDown();
        SetUp();
        // Two batches leave kPeer's row at 2 unread with "two" as its last message, as the
        // assertion below requires before any change.
        for (const char* body : {"one", "two"}) {
            MessageWriter::Batch batch(*writer);
            post(HandleMessageNotification, text(kPeer, body));
            post(HandleMessageNotification, text(kOther, body));
        }
        ASSERT_EQ(storedContact(kPeer), std::make_pair(2, QString("two")));
        c.change();
        // Cleared so the check below sees only the third batch's list notices.
        listed.clear();
        {
            MessageWriter::Batch batch(*writer);
            post(HandleMessageNotification, text(kPeer, "three"));
            post(HandleMessageNotification, text(kOther, "three"));
        }
        // Every change leaves the count at 0 or removes the row, so one more text must give 1; a
        // writer adding to the 2 it had seen before would store 3.
        EXPECT_EQ(storedContact(kPeer), std::make_pair(1, QString("three")));
        EXPECT_EQ(client.profileQueries.count(kPeer), c.profileQueries);
        // Both contacts must be listed after the third batch, including kPeer in the cases where
        // its row was just made again.
        EXPECT_EQ(listed, (QStringList{kPeer, kOther}));
        EXPECT_FALSE(db().objectContext()->hasChanges()) << "the batch was saved";
    }
}

// What a batch's save notice sets off (another program's change, a text written at once, the
// store closing) leaves the next batch counting each text on its own sender's row.
TEST_F(MessageWriterTest, ABatchWhoseSaveNoticeWritesOrClosesTheStoreKeepsNoWrongRows) {
    struct Case {
        const char* what;
        bool closes;  // the store closes and another account's opens
    };
    for (const Case& c : {Case{"another program's change and a text written at once", false},
                          Case{"another account's store and a text for it", true}}) {
        SCOPED_TRACE(c.what);
        TearDown();
        SetUp();
        const QString folder = folders.path();
        // std::exchange lets only the first save notice (the first batch's commit) act, so the
        // text posted inside it does not trigger the same action again.
        bool once = false;
        foundation::NotificationCenter::defaultCenter().addObserver(
            coredata::ManagedObjectContext::DidSaveNotification, nullptr,
            [&](const foundation::Notification&) {
                if (std::exchange(once, true))
                    return;
                if (c.closes) {
                    db().resetDBManager();
                    useFolder(folder + "-second");
                } else {
                    SQLite::Database file(
                        (DBManager::sharedDBManager().storeFolder() + "/mireval.sqlite")
                            .toStdString(),
                        SQLite::OPEN_READWRITE);
                    SQLite::Statement change(file,
                                             "UPDATE \"ContactsTable\" SET \"NewMessageCount\" = "
                                             "0 WHERE \"UserJid\" = ?1");
                    change.bind(1, kPeer);
                    change.exec();
                }
                // Posted while the save notice is still running; it is counted on kOther's row in
                // whichever store is open at that point.
                post(HandleMessageNotification, text(kOther, "at once"));
            },
            this);
        {
            MessageWriter::Batch batch(*writer);
            post(HandleMessageNotification, text(kPeer, "one"));
            post(HandleMessageNotification, text(kOther, "one"));
        }
        {
            MessageWriter::Batch batch(*writer);
            post(HandleMessageNotification, text(kPeer, "two"));
            post(HandleMessageNotification, text(kOther, "two"));
        }
        // Non-closing: kPeer 1 after "one", reset to 0 in the file, then 1 after "two"; kOther
        // one, at once, two gives 3. Closing: the second store holds kPeer 1 and kOther 2.
        EXPECT_EQ(storedContact(kPeer), std::make_pair(1, QString("two")));
        EXPECT_EQ(storedContact(kOther), std::make_pair(c.closes ? 2 : 3, QString("two")));
        if (c.closes) {
            db().resetDBManager();
            useFolder(folder);
            // The first account's store kept only the first batch, one text per sender.
            EXPECT_EQ(storedContact(kPeer), std::make_pair(1, QString("one")));
            EXPECT_EQ(storedContact(kOther), std::make_pair(1, QString("one")));
        }
    }
}

TEST_F(MessageWriterTest, SystemTextsAreStoredUnderTheSystemAccountUnlessDropped) {
    post(HandleMessageNotification,
         {{"UserJid", kServer}, {"MessageText", "welcome"}, {"MessageType", 0}});
    post(HandleMessageNotification,
         {{"UserJid", kServer}, {"MessageText", "drop me"}, {"MessageType", 0}});
    const auto rows = fetch<MessageTabel>();
    ASSERT_EQ(rows.size(), 1u);
    // Stored under "10000" rather than the server jid, with the text passed through the session's
    // systemTexts hook.
    EXPECT_EQ(rows[0]->UserJid(), "10000");
    EXPECT_EQ(rows[0]->MessageText(), "system: welcome");
}

// A preview notice (OrgiImgFile false) makes a row with status 7 holding the preview path. The
// original, with the same hash, updates that same row to 5 and records its path, without a second
// arrival signal.
TEST_F(MessageWriterTest, APreviewThenTheOriginalTurnTheRowFromSevenToFive) {
    post(HandleMessageNotification, {{"UserJid", kPeer},
                                     {"MessageType", 1},
                                     {"OrgiImgFile", false},
                                     {"FileHash", "h1"},
                                     {"MessageText", "/src/aP.jpg"}});
    auto rows = rowsWithHash("h1");
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0]->MessageStatus(), 7);
    EXPECT_EQ(rows[0]->MessageText(), "/src/aP.jpg");
    post(HandleMessageNotification, {{"UserJid", kPeer},
                                     {"MessageType", 1},
                                     {"OrgiImgFile", true},
                                     {"FileHash", "h1"},
                                     {"MessageText", "/src/a.jpg"}});
    rows = rowsWithHash("h1");
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0]->MessageStatus(), 5);
    EXPECT_EQ(rows[0]->SendFilePath(), "/src/a.jpg");
    EXPECT_EQ(arrivals.size(), 1) << "the original plays no second signal";
}

// A file whose notice waited for a picture's preview is confirmed to the service and its sender
// once its row holds it, not before, and never when the save failed; a file stored as it came
// leaves its receipt to the core.
TEST_F(MessageWriterTest, AFileWhoseNoticeWaitedIsConfirmedOnceItsRowHoldsIt) {
    // The previews whose rows the store held as each confirmation went.
    QStringList storedWhenConfirmed;
    // Posts a chat offer (which creates the row) and then the preview notice. The hash is kept
    // when a confirmation was sent during the notice and the separate connection already sees the
    // preview path in the file.
    const auto receive = [&](const QString& hash, bool waited) {
        const QString preview = folders.path() + "/" + hash + "P.jpg";
        QVariantMap notice{{"UserJid", kPeer},
                           {"MessageType", 1},
                           {"OrgiImgFile", false},
                           {"FileHash", hash},
                           {"MessageText", preview}};
        if (waited)
            notice.insert("ConfirmFileWhenStored", true);
        post(HaveNewFileNotification, chatOffer(kPeer, hash));
        const qsizetype confirmedBefore = client.confirmations.size();
        post(HandleMessageNotification, notice);
        if (client.confirmations.size() > confirmedBefore && readStoredTexts().contains(preview))
            storedWhenConfirmed << hash;
    };
    // Without ConfirmFileWhenStored, the writer sends no confirmation of its own.
    receive("h1", false);
    EXPECT_TRUE(client.confirmations.isEmpty()) << "the core's receipt confirms it";
    receive("h2", true);
    EXPECT_EQ(client.confirmations, QStringList{QString(kPeer) + " h2"});
    EXPECT_EQ(storedWhenConfirmed, QStringList{"h2"});

    // The notice updates the row the offer made, so a trigger that refuses updates makes that save
    // fail.
    SQLite::Database(db().storeFolder().toStdString() + "/mireval.sqlite", SQLite::OPEN_READWRITE)
        .exec(
            "CREATE TRIGGER refuse BEFORE UPDATE ON MessageTabel "
            "BEGIN SELECT RAISE(ABORT, 'database or disk is full'); END");
    receive("h3", true);
    // The h3 notice finds its save refused, so no confirmation is added for h3.
    EXPECT_EQ(client.confirmations.size(), 1) << "a file not stored is offered again";
}

// The service answers a preview with the picture itself: a preview that holds every byte the
// offer named is the original, recorded on the row, so that nothing fetches it again.
TEST_F(MessageWriterTest, APreviewHoldingTheWholeOfferedPictureIsItsOriginal) {
    // 4096 bytes equals chatOffer's default FileSize; 1000 bytes is less than the offered size.
    struct Case {
        const char* what;
        int bytes;
        int status;
        bool original;
    };
    for (const Case& c :
         {Case{"the whole picture", 4096, 5, true}, Case{"a smaller preview", 1000, 7, false}}) {
        SCOPED_TRACE(c.what);
        TearDown();
        SetUp();
        post(HaveNewFileNotification, chatOffer(kPeer, "h1"));
        ASSERT_EQ(rowsWithHash("h1").size(), 1u);
        // The file the notice names as OrgiImgPath; its size on disk is what the writer compares
        // with the offer.
        const QString downloaded = folders.path() + "/a.jpg";
        QFile file(downloaded);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(QByteArray(c.bytes, 'x'));
        file.close();
        post(HandleMessageNotification, {{"UserJid", kPeer},
                                         {"MessageType", 1},
                                         {"OrgiImgFile", false},
                                         {"FileHash", "h1"},
                                         {"MessageText", folders.path() + "/aP.jpg"},
                                         {"OrgiImgPath", downloaded}});
        const auto rows = rowsWithHash("h1");
        ASSERT_EQ(rows.size(), 1u);
        // Whole picture: status 5 with SendFilePath set to the downloaded file. Smaller preview:
        // status 7 with no path. Both keep the preview path as their text.
        EXPECT_EQ(rows[0]->MessageStatus(), c.status);
        EXPECT_EQ(rows[0]->MessageText(), folders.path() + "/aP.jpg");
        EXPECT_EQ(rows[0]->SendFilePath(), c.original ? downloaded : QString());
    }
}

TEST_F(MessageWriterTest, OffersAreStoredOnceAndDownloadedOrConfirmed) {
    struct Case {
        const char* what;
        std::vector<std::pair<const char*, QVariantMap>> events;
        int senderRows;
        int downloads;
        bool confirmed;
        QString text;  // the sender's row's MessageText
    };
    // The notice form of an offer carries the sender under "JID" and no file details, so the
    // details must come from the later offer.
    const QVariantMap notice{{"FileFrom", false}, {"JID", kPeer}, {"FileHash", "h1"}, {"Type", 1}};
    // The rows filter on hash and kPeer: each case gives the sender's row count, the downloads
    // requested, whether the file was confirmed, and the row's text. A file that only kOther's row
    // holds needs no download; the kPeer row takes that row's text, and the file is confirmed.
    const std::vector<Case> cases = {
        {"a new file", {{HaveNewFileNotification, offer(kPeer, "h1")}}, 1, 1, false, {}},
        {"a notice, then its offer",
         {{HaveNewFileNotification, notice}, {HaveNewFileNotification, offer(kPeer, "h1")}},
         1,
         1,
         false,
         {}},
        // Its download is asked for again: the first one may have been lost with the last run.
        {"an offer twice before its file came (its stored message and the offline list)",
         {{HaveNewFileNotification, offer(kPeer, "h1")},
          {HaveNewFileNotification, offer(kPeer, "h1")}},
         1,
         2,
         false,
         {}},
        {"the same file sent again after the first arrived",
         {{HaveNewFileNotification, chatOffer(kPeer, "h1")},
          {HandleMessageNotification,
           {{"UserJid", kPeer},
            {"MessageType", 1},
            {"FileHash", "h1"},
            {"MessageText", "/src/h.jpg"}}},
          {HaveNewFileNotification, chatOffer(kPeer, "h1")}},
         2,
         1,
         true,
         "/src/h.jpg"},
        // Received while online and never confirmed: the list names it again at the login.
        {"a file that arrived, listed again",
         {{HaveNewFileNotification, chatOffer(kPeer, "h1")},
          {HandleMessageNotification,
           {{"UserJid", kPeer},
            {"MessageType", 1},
            {"FileHash", "h1"},
            {"MessageText", "/src/h.jpg"}}},
          {HaveNewFileNotification, offer(kPeer, "h1")}},
         1,
         1,
         true,
         "/src/h.jpg"},
        {"a file another conversation holds",
         {{HandleMessageNotification,
           {{"UserJid", kOther},
            {"MessageType", 1},
            {"FileHash", "h1"},
            {"MessageText", "/src/hP.jpg"}}},
          {HaveNewFileNotification, offer(kPeer, "h1")}},
         1,
         0,
         true,
         "/src/hP.jpg"},
        {"a room's offer is not a chat's",
         {{HaveNewFileNotification,
           {{"FileFrom", true},
            {"RoomJid", "r1@conference.host"},
            {"PhoneNumber", "13800000001"},
            {"FileHash", "h1"},
            {"Type", 1}}}},
         0,
         0,
         false,
         {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TearDown();
        SetUp();
        onScreen.show(kPeer);
        for (const auto& [name, info] : c.events)
            post(name, info);

        const auto rows = fetch<MessageTabel>(
            Predicate::format("FileHashValue == %@ AND UserJid == %@", {"h1", QString(kPeer)}));
        ASSERT_EQ(int(rows.size()), c.senderRows);
        if (!rows.empty()) {
            EXPECT_EQ(rows[0]->FileName(), "photo.jpg");
            EXPECT_EQ(rows[0]->FileSize(), 4096);
            // A confirmed file's row is expected at status 7, and one still waiting for its
            // download at 6.
            EXPECT_EQ(rows[0]->MessageStatus(), c.confirmed ? 7 : 6);
            EXPECT_EQ(rows[0]->MessageText(), c.text);
            // Only a case made of one offer-list notice checks the time: "a new file". The room's
            // single offer gives no kPeer row, so the check is skipped there.
            if (c.events.back().first == HaveNewFileNotification && c.events.size() == 1)
                EXPECT_EQ(rows[0]->SendTime(),
                          QDateTime(QDate(2026, 1, 2), QTime(3, 4, 5), QTimeZone::utc()))
                    << "an offer's time is its own";
        }
        // kOther's row with the same hash must not take the offer's name or size.
        for (const auto& row : rowsWithHash("h1")) {
            if (row->UserJid() != kPeer) {
                EXPECT_EQ(row->FileName(), "") << "another conversation's row keeps its own";
                EXPECT_EQ(row->FileSize(), 0);
            }
        }
        ASSERT_EQ(int(client.downloads.size()), c.downloads);
        for (const auto& d : client.downloads) {
            EXPECT_EQ(d.from, kPeer);
            EXPECT_EQ(d.hash, "h1");
            EXPECT_EQ(d.name, "photo.jpg");
            EXPECT_EQ(d.kind, 1);
            EXPECT_EQ(d.size, 4096);
            // Every download request carries flag 1 together with the offer's sender, hash, name,
            // type and size.
            EXPECT_EQ(d.flag, 1);
        }
        EXPECT_EQ(client.confirmations,
                  c.confirmed ? QStringList{QString(kPeer) + " h1"} : QStringList{});
        EXPECT_FALSE(db().objectContext()->hasChanges());
        for (const Told& t : told)
            EXPECT_TRUE(t.committed);
    }
}

// The offline list names again, at each login, a file never confirmed, also one whose rows hold
// it (a program killed before confirming, or one of an earlier version that confirmed later): it
// is no new arrival then, so the conversation keeps its unread count and its last text. A file
// that only another conversation held arrives for its sender's new row and counts.
TEST_F(MessageWriterTest, AFileListedAgainOnceHereIsNoNewArrival) {
    const struct {
        const char* what;
        const char* heldBy;  // the conversation whose row holds the picture before the login
        int unread;          // the sender's, after the listed offer
        bool textStaysLast;
    } cases[] = {
        {"its sender's row holds it", kPeer, 2, true},
        {"another conversation's row holds it", kOther, 2, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        TearDown();
        SetUp();
        // Stores the picture under heldBy before the login's list names it again.
        post(HaveNewFileNotification, chatOffer(c.heldBy, "h1"));
        post(HandleMessageNotification, {{"UserJid", c.heldBy},
                                         {"MessageType", 1},
                                         {"FileHash", "h1"},
                                         {"MessageText", "/src/hP.jpg"}});
        // Makes kPeer's last message a text, so the check below can see whether the listed offer
        // replaced it.
        post(HandleMessageNotification, text(kPeer, "after the picture"));
        const int arrivedBefore = arrived;

        // Timed, as the offline list sends it at login.
        post(HaveNewFileNotification, offer(kPeer, "h1"));

        EXPECT_EQ(client.confirmations, QStringList{QString(kPeer) + " h1"});
        const auto contact =
            fetch<ContactsTable>(Predicate::format("UserJid == %@", {QString(kPeer)}));
        ASSERT_EQ(contact.size(), 1u);
        // Held by kPeer: the listed file is no new arrival, so the unread count stays at 2
        // (picture and text). Held by kOther: kPeer's text plus a new picture row also make 2, but
        // the last message changes and one arrival is added.
        EXPECT_EQ(contact[0]->NewMessageCount(), c.unread);
        EXPECT_EQ(contact[0]->LastMessage() == "after the picture", c.textStaysLast)
            << contact[0]->LastMessage().toStdString();
        EXPECT_EQ(arrived - arrivedBefore, c.textStaysLast ? 0 : 1);
        // Both cases leave kPeer with two rows: the picture and the text, or the text and the new
        // picture row.
        EXPECT_EQ(fetch<MessageTabel>(Predicate::format("UserJid == %@", {QString(kPeer)})).size(),
                  2u);
    }
}

// An own upload that ends while no chat is open is recorded on its row, in the file itself:
// the core's progress gives the row its hash and, at the end, the sent status; a transfer the
// core drops (a failure or a cancel) marks it failed. A picture of another peer and a received
// copy of the same file keep their rows.
TEST_F(MessageWriterTest, AnUploadEndingWithNoChatOpenIsRecordedOnItsRow) {
    const struct {
        const char* what;
        std::vector<int> events;  // bytes of 100 sent; -1 the core drops the transfer
        int status;
        const char* hash;
    } cases[] = {
        {"finished", {10, 100}, ChatMessageStatusPeerOffline, "H"},
        {"finished in one report", {100}, ChatMessageStatusPeerOffline, "H"},
        {"still going", {10, 60}, ChatMessageStatusWaiting, "H"},
        {"failed after some progress", {10, -1}, ChatMessageStatusFailed, "H"},
        {"cancelled before any progress", {-1}, ChatMessageStatusFailed, ""},
    };
    // Posts the core's send progress and drops as they would come with no chat open.
    MessageRecvHandler bridge;
    // The sender records what the core reports of own uploads.
    MessageSender sender(client, folders);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        TearDown();
        SetUp();
        // kPeer's own picture at /p/a.jpg, with no hash until progress reports one.
        insertRow({{"UserJid", kPeer},
                   {"MessageFrom", true},
                   {"MessageType", 1},
                   {"MessageStatus", 0},
                   {"MessageText", "/p/aP.jpg"},
                   {"SendFilePath", "/p/a.jpg"}});
        // kOther's own row with the same path; the reports name kPeer, so it must stay at status 0
        // with no hash.
        insertRow({{"UserJid", kOther},
                   {"MessageFrom", true},
                   {"MessageType", 1},
                   {"MessageStatus", 0},
                   {"MessageText", "/p/aP.jpg"},
                   {"SendFilePath", "/p/a.jpg"}});
        // A received copy that already holds hash H; its status must stay ChatMessageStatusRead.
        insertRow({{"UserJid", kPeer},
                   {"MessageType", 1},
                   {"MessageStatus", 3},
                   {"MessageText", "/r/xP.jpg"},
                   {"FileHashValue", "H"}});
        // The rows are saved first, so the check after the reset reads the reports' effect from
        // the file.
        ASSERT_TRUE(db().objectContext()->save(nullptr));
        for (int sent : c.events) {
            if (sent < 0)
                bridge.OnFileTransferCancelled("/p/a.jpg", "H", kPeer);
            else
                bridge.OnFileSendProgress("/p/a.jpg", "H", kPeer, sent, 100);
        }
        // Every report is saved as it comes, so nothing stays pending in the context.
        EXPECT_FALSE(db().objectContext()->hasChanges());
        // Read again from the file.
        db().resetDBManager();
        const auto own = fetch<MessageTabel>(
            Predicate::format("UserJid == %@ AND MessageFrom == YES", {QString(kPeer)}));
        ASSERT_EQ(own.size(), 1u);
        EXPECT_EQ(own[0]->MessageStatus(), c.status);
        // The hash comes only from a progress report, so "cancelled before any progress" leaves it
        // empty while the row still ends up failed.
        EXPECT_EQ(own[0]->FileHashValue(), c.hash);
        const auto other =
            fetch<MessageTabel>(Predicate::format("UserJid == %@", {QString(kOther)}));
        ASSERT_EQ(other.size(), 1u);
        EXPECT_EQ(other[0]->MessageStatus(), ChatMessageStatusWaiting);
        EXPECT_TRUE(other[0]->FileHashValue().isEmpty());
        const auto received = rowsWithHash("H");
        // Finds the received copy among the rows with hash H, since the own row now holds H too.
        const auto copy = std::find_if(received.begin(), received.end(),
                                       [](const auto& row) { return !row->MessageFrom(); });
        ASSERT_NE(copy, received.end());
        EXPECT_EQ((*copy)->MessageStatus(), ChatMessageStatusRead);
    }
}

TEST_F(MessageWriterTest, AClosingChatRecordsItsSummaryOnTheContactRowAndListsItOnce) {
    // A fixed time returned by foundation::Clock through the source set on the next line; the
    // clock is restored after the last case.
    const QDateTime now = QDateTime::fromSecsSinceEpoch(1'800'000'000, Qt::UTC);
    const QDateTime sent = now.addSecs(-600);
    const QDateTime before = now.addDays(-2);
    foundation::Clock::setSource([now] { return now; });
    using Summary = MessageWriter::ChatSummary;
    // Each case seeds kPeer's contact at old time before, text "old" and 2 unread, then checks
    // what recordChatClosed stores and whether it reports the row as newly listed.
    const struct {
        const char* what;
        bool listed;  // RecentContacts before
        Summary summary;
        bool newlyListed;
        QDateTime time;  // LastTimeOnline after
        QVariant text;   // LastMessage after
        // First message: the row is listed and dated now. Already listed: the time becomes the
        // message's, while text and unread stay "old" and 2. Not listed with no message: the row
        // stays unlisted at before, and its LastMessage reads back empty. The system dialogue is
        // listed either way, dated by its message's time or else now.
        int unread;      // NewMessageCount after
    } cases[] = {
        {"a chat's first message lists the row, dated now", false,
         Summary{.lastTime = sent, .lastText = QVariant("hi"), .unread = 0}, true, now, "hi", 0},
        {"a listed row takes the message's time", true, Summary{.lastTime = sent, .lastText = {}},
         false, sent, "old", 2},
        {"a chat ending on no message is not listed", false, Summary{.lastText = QVariant()}, false,
         before, QVariant(), 2},
        {"the system dialogue lists its row by the message's time", false,
         Summary{.lastTime = sent,
                 .lastText = QVariant("hi"),
                 .unread = 1,
                 .onlineStatus = 3,
                 .listWithoutMessage = true,
                 .newRowDatedNow = false},
         true, sent, "hi", 1},
        {"the system dialogue with no message is listed now", false,
         Summary{.lastText = QVariant("1 request"),
                 .unread = 1,
                 .listWithoutMessage = true,
                 .newRowDatedNow = false},
         true, now, "1 request", 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        TearDown();
        SetUp();
        const auto contact =
            db().insertNewRecodeToTable(ContactsTable::EntityName, {{"UserJid", kPeer},
                                                                    {"RecentContacts", c.listed},
                                                                    {"LastTimeOnline", before},
                                                                    {"LastMessage", "old"},
                                                                    {"NewMessageCount", 2}});
        ASSERT_TRUE(contact);
        // The return value is true only when this call listed a row that was not listed before.
        EXPECT_EQ(writer->recordChatClosed(contact, c.summary), c.newlyListed);
        EXPECT_FALSE(db().objectContext()->hasChanges());
        // The checks below read the row again from the file, so they see only what
        // recordChatClosed saved.
        db().resetDBManager();
        const auto rows = fetch<ContactsTable>();
        ASSERT_EQ(rows.size(), 1u);
        // A listed row stays listed; an unlisted one becomes listed only when the call said so.
        EXPECT_EQ(rows[0]->value("RecentContacts").toBool(), c.listed || c.newlyListed);
        EXPECT_EQ(rows[0]->value("LastTimeOnline").toDateTime(), c.time);
        EXPECT_EQ(rows[0]->value("LastMessage").toString(), c.text.toString());
        EXPECT_EQ(rows[0]->value("NewMessageCount").toInt(), c.unread);
    }
    foundation::Clock::setSource({});
}

// A stranger's text of 300,000 units is stored whole in its message row, while its sender's
// row in the conversation list keeps the head that a row shows (cut between whole emoji), as it
// arrives and as the chat that shows it closes: the second copy of a megabyte is not written
// on every arrival.
TEST_F(MessageWriterTest, AHugeTextIsStoredWholeAndItsListRowKeepsAHeadOfIt) {
    // One code point outside the basic plane, so it takes two UTF-16 units.
    const QString emoji = QString::fromUcs4(U"\U0001F600");
    // "x" followed by 150000 emoji gives 300001 units, with each emoji's high surrogate at an odd
    // index.
    const QString text = "x" + emoji.repeated(150000);
    // A cut at 4096 would end on a high surrogate, since with the leading "x" every even length
    // splits an emoji; a cut between whole emoji gives 4095 here.
    const auto expectHead = [&](const QString& kept) {
        EXPECT_GE(kept.size(), 4000);
        EXPECT_LE(kept.size(), 4096);
        EXPECT_TRUE(text.startsWith(kept));
        EXPECT_FALSE(kept.back().isHighSurrogate());
    };
    post(HandleMessageNotification,
         {{"UserJid", kPeer}, {"MessageText", text}, {"MessageType", 0}});
    // Read back from the file, so the checks see the stored row and not the object the writer just
    // built.
    db().resetDBManager();
    const auto messages = fetch<MessageTabel>();
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_EQ(messages[0]->MessageText(), text);
    auto contacts = fetch<ContactsTable>();
    ASSERT_EQ(contacts.size(), 1u);
    expectHead(contacts[0]->LastMessage());

    // Closing the chat with the whole text still stores only the head on the contact row.
    writer->recordChatClosed(contacts[0],
                             MessageWriter::ChatSummary{.lastTime = messages[0]->SendTime(),
                                                        .lastText = QVariant(text)});
    db().resetDBManager();
    contacts = fetch<ContactsTable>();
    ASSERT_EQ(contacts.size(), 1u);
    expectHead(contacts[0]->LastMessage());
}

class ZipCardTest : public MessageWriterTest {
  protected:
    // A received card named `name` in the user's files, holding the given entries.
    QString makeCard(const QString& name, const QList<QPair<QString, QByteArray>>& entries) {
        // Cards are built in the account's source folder, the folder the writer unpacks them
        // beside.
        const QString folder = folders.sourceFolder();
        QDir().mkpath(folder);
        const QString source = folder + "/entry.tmp";
        const QString path = folder + "/" + name;
        ZipArchive zip;
        EXPECT_TRUE(zip.CreateZipFile2(path));
        for (const auto& [entry, content] : entries) {
            // Each entry's content goes through a temporary file, which is added under the entry's
            // own name (even a name holding "..", a backslash or an absolute path) and removed
            // once the archive is closed.
            QFile file(source);
            EXPECT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
            file.write(content);
            file.close();
            EXPECT_TRUE(zip.addFileToZip(source, entry));
        }
        EXPECT_TRUE(zip.CloseZipFile2());
        QFile::remove(source);
        return path;
    }
};

TEST_F(ZipCardTest, ACardUnpacksIntoItsOwnFolderAndItsRowShowsThePage) {
    // The page entries and a logo whose name uses a backslash as its separator.
    const QString card = makeCard(
        "c1.zip", {{"a.html", "<p>a</p>"}, {"index.html", "<p>i</p>"}, {"img\\logo.png", "png"}});
    // Type 5 carries the card's path as its text; the writer unpacks it and stores the page's path
    // in its place.
    post(HandleMessageNotification,
         {{"UserJid", kPeer}, {"MessageType", 5}, {"FileHash", "hz"}, {"MessageText", card}});
    // Named after the archive without its suffix, inside the same source folder.
    const QString folder = folders.sourceFolder() + "/c1";
    const auto rows = rowsWithHash("hz");
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0]->MessageText(), folder + "/index.html") << "the last page of the folder";
    // The backslash in the entry name is unpacked as a folder separator.
    EXPECT_TRUE(QFile::exists(folder + "/img/logo.png"));
}

TEST_F(ZipCardTest, CardsNamingPlacesOutsideTheirFolderAreRefused) {
    const QString outside = folders.sourceFolder();
    // Parent steps with either separator, an absolute path inside the source folder, and a path
    // that climbs out after going down one level.
    for (const QString& bad : {QString("../x.html"), QString("..\\x.html"),
                               QString(outside + "/abs.html"), QString("a/../../x.html")}) {
        SCOPED_TRACE(qPrintable(bad));
        const QString card = makeCard("c2.zip", {{"index.html", "<p/>"}, {bad, "evil"}});
        // The whole card is refused: an empty result, and nothing written inside or outside its
        // folder.
        EXPECT_EQ(MessageWriter::zipFileHandler(card), QString());
        EXPECT_FALSE(QFile::exists(outside + "/x.html"));
        EXPECT_FALSE(QFile::exists(outside + "/abs.html"));
        EXPECT_FALSE(QFile::exists(outside + "/c2/index.html")) << "nothing is unpacked";
    }
    // Neither of these paths is created by the test; each also gives an empty string.
    EXPECT_EQ(MessageWriter::zipFileHandler(outside + "/.zip"), QString());
    EXPECT_EQ(MessageWriter::zipFileHandler(outside + "/c2.tmp"), QString());
}

}  // namespace
