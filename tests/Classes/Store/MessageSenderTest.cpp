// The sender of the user's own messages, with no screen open: each message is stored before the
// client is asked to send it, the core's upload reports come back to their rows whatever screen
// is shown, and the texts kept for the next login belong to the account that wrote them.

#include <gtest/gtest.h>

#include <QDateTime>
#include <QStringList>

#include <SQLiteCpp/SQLiteCpp.h>

#include <string>
#include <vector>

#include "Classes/Bridges/MUCRoomRecvHandler.h"
#include "Classes/Bridges/MessageRecvHandler.h"
#include "Classes/Bridges/NotificationNames.h"
#include "Classes/Store/ChatMessageCodes.h"
#include "Classes/Store/MessageSender.h"
#include "Classes/Store/MessageTabel.h"
#include "core/CXmppClient.h"
#include "core/ClientResult.h"
#include "platform/coredata/ManagedObjectContext.h"
#include "platform/foundation/NotificationCenter.h"
#include "tests/Classes/Chat/ChatStoreTest.h"

namespace {

constexpr const char* kPeer = "13800000001@host";
constexpr const char* kRoom = "r1@rooms.host";

using Kind = MessageSender::Kind;

// The core with no session: each send answers `result` and notes what the store held of its
// message at that moment.
class StoreWatchingClient : public CXmppClient {
  public:
    struct Call {
        std::string what;  // "text", "file", "room text", "room file"
        std::string value;
        bool storedBefore = false;  // an own row of it was saved in the store when it was sent
    };
    int SendChatText(const char* to, const char* text) override { return note("text", to, text); }
    int SendRoomText(const char* to, const char* text) override {
        return note("room text", to, text);
    }
    int SendFile(const char* to, const char* path, int, const char*) override {
        return note("file", to, path);
    }
    int SendRoomFile(const char* to, const char* path, int, const char*) override {
        return note("room file", to, path);
    }

    std::vector<Call> calls;
    int result = ResultOk;

  private:
    int note(const std::string& what, const char* to, const char* value) {
        const bool room = what.rfind("room", 0) == 0;
        const bool file = what.find("file") != std::string::npos;
        std::optional<coredata::ObjectList> rows;
        std::optional<DBManager::Error> error;
        DBManager::sharedDBManager().findObjectsInEntityWithPredicate(
            MessageTabel::EntityName,
            coredata::Predicate::format(QString(room ? "RoomJid" : "UserJid") +
                                            " == %@ AND MessageFrom == YES AND " +
                                            (file ? "SendFilePath" : "MessageText") + " == %@",
                                        {QString(to), QString(value)}),
            rows, error);
        const bool saved = !DBManager::sharedDBManager().objectContext()->hasChanges();
        calls.push_back({what, value, saved && rows && rows->size() == 1});
        return result;
    }
};

class MessageSenderTest : public ChatStoreTest {
  protected:
    void SetUp() override {
        ChatStoreTest::SetUp();
        sender = std::make_unique<MessageSender>(client, folders);
        foundation::NotificationCenter::defaultCenter().addObserver(
            UploadProgressNotification, nullptr,
            [this](const foundation::Notification& note) {
                told.push_back(
                    note.userInfo.value(NoteKey::MessageBody).value<coredata::ConstObjectPtr>());
            },
            this);
    }
    void TearDown() override {
        foundation::NotificationCenter::defaultCenter().removeObserversOf(this);
        sender.reset();
        ChatStoreTest::TearDown();
    }
    static int status(const coredata::ConstObjectPtr& row) {
        return row->value("MessageStatus").toInt();
    }

    StoreWatchingClient client;
    std::unique_ptr<MessageSender> sender;
    std::vector<coredata::ConstObjectPtr> told;
};

// Whatever the conversation and the kind, the row is saved before the client sends it, and
// holds what the client answered once the send returns.
TEST_F(MessageSenderTest, EachMessageIsStoredBeforeTheClientSendsIt) {
    const MessageSender::Conversation user{kPeer, Kind::OneToOne};
    const MessageSender::Conversation room{kRoom, Kind::Room};
    const struct {
        const char* what;
        int answer;
        std::function<MessageSender::Sent()> send;
        int status;
    } cases[] = {
        {"a text", ResultOk, [&] { return sender->sendText(user, "hi", false); },
         ChatMessageStatusWaiting},
        {"a room text", ResultOk, [&] { return sender->sendText(room, "hi all", false); },
         ChatMessageStatusPeerOffline},
        {"a refused room text", -1, [&] { return sender->sendText(room, "no", false); },
         ChatMessageStatusFailed},
        {"a picture", ResultOk, [&] { return sender->sendPicture(user, "/p/a.jpg", "/p/aP.jpg"); },
         ChatMessageStatusWaiting},
        {"a refused picture", -1,
         [&] { return sender->sendPicture(user, "/p/b.jpg", "/p/bP.jpg"); },
         ChatMessageStatusFailed},
        {"a room picture", ResultOk,
         [&] { return sender->sendPicture(room, "/p/c.jpg", "/p/cP.jpg"); },
         ChatMessageStatusWaiting},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        client.calls.clear();
        client.result = c.answer;
        const MessageSender::Sent sent = c.send();
        ASSERT_NE(sent.row, nullptr);
        EXPECT_EQ(sent.result, c.answer);
        ASSERT_EQ(client.calls.size(), 1u);
        EXPECT_TRUE(client.calls[0].storedBefore);
        EXPECT_EQ(status(sent.row), c.status);
        EXPECT_FALSE(db().objectContext()->hasChanges());
    }
    // A resend asks the client again for the stored row, which waits again.
    client.calls.clear();
    client.result = ResultOk;
    const auto failed = message(kPeer, QDateTime::currentDateTimeUtc(),
                                {{"MessageFrom", true},
                                 {"MessageType", ChatMessageTypeImage},
                                 {"MessageStatus", ChatMessageStatusFailed},
                                 {"SendFilePath", "/p/d.jpg"}});
    ASSERT_EQ(sender->resend(failed), std::optional<int>(ResultOk));
    ASSERT_EQ(client.calls.size(), 1u);
    EXPECT_EQ(client.calls[0].what, "file");
    EXPECT_EQ(status(failed), ChatMessageStatusWaiting);
}

// An upload ends recorded on its row with no screen open, in a room as with a user: the row
// the sender stored for it is the one its reports reach, not a received copy, nor another
// room's row of the same path; the room's reports carry no hash.
TEST_F(MessageSenderTest, AnUploadIsRecordedOnItsRowWithNoScreenOpen) {
    MessageRecvHandler chats;
    MUCRoomRecvHandler rooms;
    const QDateTime now = QDateTime::currentDateTimeUtc();
    const auto otherRoom = message({}, now,
                                   {{"UserJid", QVariant()},
                                    {"RoomJid", "r2@rooms.host"},
                                    {"FromChatRoom", true},
                                    {"MessageFrom", true},
                                    {"MessageType", ChatMessageTypeImage},
                                    {"MessageStatus", ChatMessageStatusWaiting},
                                    {"SendFilePath", "/p/a.jpg"}});
    const auto inRoom = sender->sendPicture({kRoom, Kind::Room}, "/p/a.jpg", "/p/aP.jpg").row;
    const auto toPeer = sender->sendPicture({kPeer, Kind::OneToOne}, "/p/a.jpg", "/p/aP.jpg").row;
    const auto received = message(kPeer, now,
                                  {{"MessageType", ChatMessageTypeImage},
                                   {"MessageStatus", ChatMessageStatusRead},
                                   {"FileHashValue", "H"}});
    ASSERT_TRUE(inRoom && toPeer && received);

    rooms.OnRoomFileProgress("/p/a.jpg", kRoom, 40, 100);
    chats.OnFileSendProgress("/p/a.jpg", "H", kPeer, 40, 100);
    EXPECT_EQ(status(inRoom), ChatMessageStatusWaiting);
    EXPECT_EQ(toPeer->value("FileHashValue").toString(), "H");
    EXPECT_EQ(told, (std::vector<coredata::ConstObjectPtr>{inRoom, toPeer}));

    // Leaving the window marks uploads still going failed; the room's ends sent all the same.
    db().rowForWriting(inRoom)->setValue("MessageStatus", qint64(ChatMessageStatusFailed));
    rooms.OnRoomFileProgress("/p/a.jpg", kRoom, 100, 100);
    chats.OnFileSendProgress("/p/a.jpg", "H", kPeer, 100, 100);
    EXPECT_EQ(status(inRoom), ChatMessageStatusPeerOffline);
    EXPECT_EQ(status(toPeer), ChatMessageStatusPeerOffline);
    EXPECT_EQ(status(otherRoom), ChatMessageStatusWaiting);
    EXPECT_EQ(status(received), ChatMessageStatusRead);
    EXPECT_FALSE(db().objectContext()->hasChanges());
    EXPECT_EQ(told.size(), 4u);
}

// An upload the core dropped gets no more reports: the same file sent again to the same user or
// room is another upload, and its reports reach its own row.
TEST_F(MessageSenderTest, AFileSentAgainAfterItsUploadWasDroppedGetsItsOwnReports) {
    MessageRecvHandler chats;
    MUCRoomRecvHandler rooms;
    const auto first = sender->sendPicture({kPeer, Kind::OneToOne}, "/p/a.jpg", "/p/aP.jpg").row;
    const auto firstInRoom = sender->sendPicture({kRoom, Kind::Room}, "/p/a.jpg", "/p/aP.jpg").row;
    chats.OnFileTransferCancelled("/p/a.jpg", "H", kPeer);
    rooms.OnRoomFileFailed("/p/a.jpg", kRoom);
    const auto again = sender->sendPicture({kPeer, Kind::OneToOne}, "/p/a.jpg", "/p/aP.jpg").row;
    const auto againInRoom = sender->sendPicture({kRoom, Kind::Room}, "/p/a.jpg", "/p/aP.jpg").row;
    chats.OnFileSendProgress("/p/a.jpg", "H2", kPeer, 100, 100);
    rooms.OnRoomFileProgress("/p/a.jpg", kRoom, 100, 100);
    EXPECT_EQ(status(again), ChatMessageStatusPeerOffline);
    EXPECT_EQ(again->value("FileHashValue").toString(), "H2");
    EXPECT_EQ(status(againInRoom), ChatMessageStatusPeerOffline);
    EXPECT_TRUE(first->value("FileHashValue").toString().isEmpty());
    EXPECT_EQ(told, (std::vector<coredata::ConstObjectPtr>{again, againInRoom}));
    EXPECT_NE(firstInRoom, againInRoom);
}

// A text the client could not take while its connection was down goes out after the next
// login of the same account; once the store closed (a logout, another account), it is that
// account's and is never sent over another one's connection.
TEST_F(MessageSenderTest, TextsKeptForTheNextLoginStayWithTheirAccount) {
    for (const bool storeClosed : {false, true}) {
        SCOPED_TRACE(storeClosed ? "another account logged in" : "the same account");
        TearDown();
        SetUp();
        client.result = ResultNotConnected;
        const auto kept = sender->sendText({kPeer, Kind::OneToOne}, "later", false).row;
        ASSERT_NE(kept, nullptr);
        EXPECT_EQ(status(kept), ChatMessageStatusWaiting);
        if (storeClosed) {
            db().resetDBManager();
            folders.setPath(folders.path() + "-other");
            db().setStoreFolder(folders.path());
            ASSERT_NE(db().objectContext(), nullptr);
        }
        client.calls.clear();
        client.result = ResultOk;
        sender->sendWaitingTexts();
        EXPECT_EQ(client.calls.size(), storeClosed ? 0u : 1u);
    }
}

// An upload the core dropped shows failed on its own row alone: not on a delivered row of the
// same file, a text that reads like its path, or the same file sent to another conversation;
// the open screen is told once that is saved.
TEST_F(MessageSenderTest, ADroppedUploadFailsOnlyItsOwnRowAndTheOpenScreenIsToldAfterTheSave) {
    MessageRecvHandler chats;
    MUCRoomRecvHandler rooms;
    const QString otherRoom = "r2@rooms.host";
    const QString otherPeer = "13800000002@host";
    const QString path = "/up/a.jpg";
    std::vector<std::string> events;
    auto& center = foundation::NotificationCenter::defaultCenter();
    const auto token =
        center.addObserver(QString(), nullptr, [&](const foundation::Notification& note) {
            if (note.name == coredata::ManagedObjectContext::DidSaveNotification)
                events.push_back("saved");
            else if (note.name == UpdateChatRoomMessageNotification)
                events.push_back("room told");
            else if (note.name == MessageStatusNotication)
                events.push_back("chat told " +
                                 note.userInfo.value("Status").toString().toStdString());
        });
    struct Conversation {
        const char* what;
        QString to;
        Kind kind;
        QString another;  // where the same file went too
        std::function<void()> drop;
        std::vector<std::string> told;
    };
    const Conversation conversations[] = {
        {"a room",
         kRoom,
         Kind::Room,
         otherRoom,
         [&] { rooms.OnRoomFileFailed(path.toUtf8(), kRoom); },
         {"saved", "room told"}},
        {"a user",
         kPeer,
         Kind::OneToOne,
         otherPeer,
         [&] { chats.OnFileTransferCancelled(path.toUtf8(), "H", kPeer); },
         {"saved", "chat told 8"}},
    };
    for (const Conversation& c : conversations) {
        SCOPED_TRACE(c.what);
        TearDown();
        SetUp();
        const bool room = c.kind == Kind::Room;
        const auto own = [&](const QString& to, int status, int type) {
            return message(room ? QString() : to, QDateTime::currentDateTimeUtc(),
                           {{"RoomJid", room ? QVariant(to) : QVariant()},
                            {"FromChatRoom", room},
                            {"MessageFrom", true},
                            {"SendFilePath", path},
                            {"MessageText", path},
                            {"MessageStatus", status},
                            {"MessageType", type}});
        };
        const auto dropped = sender->sendPicture({c.to, c.kind}, path, path).row;
        const auto delivered = own(c.to, ChatMessageStatusPeerOnline, ChatMessageTypeImage);
        const auto text = own(c.to, ChatMessageStatusWaiting, ChatMessageTypeText);
        const auto elsewhere = sender->sendPicture({c.another, c.kind}, path, path).row;
        ASSERT_TRUE(dropped && elsewhere);
        onScreen.show(c.to);
        events.clear();
        c.drop();
        EXPECT_EQ(events, c.told);
        SQLite::Database file((db().storeFolder() + "/mireval.sqlite").toStdString(),
                              SQLite::OPEN_READONLY);
        const auto stored = [&](const coredata::ConstObjectPtr& row) {
            SQLite::Statement query(file, "SELECT MessageStatus FROM MessageTabel WHERE Z_PK = ?");
            query.bind(1, static_cast<int64_t>(row->objectID()));
            return query.executeStep() ? query.getColumn(0).getInt() : -1;
        };
        EXPECT_EQ(stored(dropped), ChatMessageStatusFailed);
        EXPECT_EQ(stored(delivered), ChatMessageStatusPeerOnline);
        EXPECT_EQ(stored(text), ChatMessageStatusWaiting);
        EXPECT_EQ(stored(elsewhere), ChatMessageStatusWaiting);
    }
    center.removeObserver(token);
}

// A run killed while it was still sending (a text kept for the next login, an upload under way)
// leaves its rows waiting in the store file, and nothing of the next run will send them: once the
// account's store opens again they show failed, so that the user can send them again. Rows of
// others and own rows already sent keep their status.
TEST_F(MessageSenderTest, OwnRowsAnEarlierRunLeftSendingShowFailedOnceTheStoreOpens) {
    const QDateTime now = QDateTime::currentDateTimeUtc();
    client.result = ResultNotConnected;
    ASSERT_TRUE(sender->sendText({kPeer, Kind::OneToOne}, "kept for the login", false).row);
    client.result = ResultOk;
    ASSERT_TRUE(sender->sendPicture({kRoom, Kind::Room}, "/p/a.jpg", "/p/aP.jpg").row);
    ASSERT_TRUE(sender->sendText({kPeer, Kind::OneToOne}, "under way", false).row);
    message(kPeer, now,
            {{"MessageFrom", true},
             {"MessageText", "delivered"},
             {"MessageStatus", ChatMessageStatusPeerOnline}});
    message({}, now,
            {{"UserJid", "13800000002"},
             {"RoomJid", kRoom},
             {"FromChatRoom", true},
             {"MessageText", "a member's text"},
             {"MessageStatus", ChatMessageStatusWaiting}});
    const auto statuses = [&] {
        QStringList rows;
        SQLite::Database file((db().storeFolder() + "/mireval.sqlite").toStdString(),
                              SQLite::OPEN_READONLY);
        SQLite::Statement query(file,
                                "SELECT MessageText, MessageStatus FROM MessageTabel "
                                "ORDER BY MessageText");
        while (query.executeStep())
            rows << QString("%1 %2")
                        .arg(query.getColumn(0).getText())
                        .arg(query.getColumn(1).getInt());
        return rows.join(", ").toStdString();
    };
    const std::string left =
        "/p/aP.jpg 0, a member's text 0, delivered 2, kept for the login 0, under way 0";
    ASSERT_EQ(statuses(), left);

    // The run ends without a word (killed); the next one starts with a sender of its own.
    sender.reset();
    db().resetDBManager();
    EXPECT_EQ(statuses(), left);
    sender = std::make_unique<MessageSender>(client, folders);
    ASSERT_NE(db().objectContext(), nullptr);
    EXPECT_EQ(statuses(),
              "/p/aP.jpg 4, a member's text 0, delivered 2, kept for the login 4, under way 4");
    client.calls.clear();
    sender->sendWaitingTexts();
    EXPECT_TRUE(client.calls.empty()) << "the next run sends nothing by itself";
}

}  // namespace
