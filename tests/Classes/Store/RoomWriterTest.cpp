/*
 * Drives a RoomWriter through the real MUCRoomRecvHandler bridge and through direct calls, then
 * checks the ChatRoomTable and MessageTabel rows, the joins sent and the notifications posted.
 * Each test gets a store folder named after the test, a FakeSession whose sent stanzas are read
 * back with TakeSent, and a clock that returns the fixture's `now`, so the join batches can be
 * stepped in time. One observer on the default center turns saves, screen updates, arrivals and
 * added rooms into vectors. The shared `events` list keeps their order, so a test can check that
 * the commit comes before the screen is told or a banner shows.
 */
#include "platform/coredata/ManagedObjectContext.h"
#include "platform/foundation/Bundle.h"
#include "platform/foundation/Clock.h"
#include "platform/foundation/DocumentsFolder.h"
#include "platform/foundation/NotificationCenter.h"

#include "Classes/App/ConversationNotices.h"
#include "Classes/Store/ChatRoomTable.h"
#include "Classes/Store/ConversationOnScreen.h"
#include "Classes/Store/DBManager.h"
#include "tests/Classes/Store/FetchedRows.h"
#include "Classes/Bridges/MUCRoomRecvHandler.h"
#include "Classes/Store/MessageTabel.h"
#include "Classes/Bridges/NotificationNames.h"
#include "Classes/Store/RoomWriter.h"
#include "core/ReceivedFileInfo.h"
#include "core/RoomInfoRecord.h"
#include "tests/support/FakeSession.h"
#include "tests/support/FixedStoreSession.h"

#include <QCoreApplication>
#include <QSet>

#include <gtest/gtest.h>

#include <regex>
#include <string>
#include <vector>

using coredata::Predicate;

namespace {

// The user the store session is built for; a message from this sender is stored as the user's own.
constexpr const char* kSelf = FakeSession::kUser;
// The sender of the rooms' messages, presences and files.
constexpr const char* kMember = "13900000001";
// Stored with room type 0 and left out of localRooms, unlike kCityRoom, which the tests that use
// it put into localRooms.
constexpr const char* kRoom = "13800000000_5ab";
constexpr const char* kCityRoom = "rm1a2b3c";

// The rooms a client sent a join presence to, in order.
std::vector<std::string> joinedRooms(const std::string& sent) {
    static const std::regex join("<presence[^>]*to='([^@']+)@conference\\.");
    std::vector<std::string> rooms;
    // Walks every match in send order, so the result lists the joins in the order sent; text with
    // no join gives an empty vector.
    for (auto it = std::sregex_iterator(sent.begin(), sent.end(), join);
         it != std::sregex_iterator(); ++it)
        rooms.push_back((*it)[1]);
    return rooms;
}

// A logged-in user's store in a folder of its own, a session on a fake wire that records the
// joins, the real room bridge in front of the writer, and a clock that moves when told.
class RoomWriterTest : public testing::Test {
  protected:
    void SetUp() override {
        // Qt allows only one QCoreApplication per process, so one is made only when none exists;
        // the join queue's timer needs its event loop.
        if (QCoreApplication::instance() == nullptr)
            app_ = std::make_unique<QCoreApplication>(argc_, argv_);  // the join timer's loop
        // The folder is named after the running test so no two tests share store files; it is set
        // before resetDBManager so that the reset opens the store there.
        const auto* test = testing::UnitTest::GetInstance()->current_test_info();
        DBManager::sharedDBManager().setStoreFolder(
            foundation::DocumentsFolder::pathFor(QString("rooms-") + test->name()));
        db().resetDBManager();
        // Any code that reads the clock sees whatever the test assigns to `now`. TearDown clears
        // the source, because the lambda captures this fixture.
        foundation::Clock::setSource([this] { return now; });
        session.ConnectConfigured();
        // The session is connected first, and the writer takes its client and the fixed store
        // session.
        writer = std::make_unique<RoomWriter>(session.client(), storeSession);
        // An empty name and a null sender subscribe to every notification; the names are sorted
        // out below. The token is kept so TearDown can remove the lambda before the fixture it
        // captures is gone.
        screenToken =
            center().addObserver(QString(), nullptr, [this](const foundation::Notification& note) {
                if (note.name == UpdateChatRoomMessageNotification) {
                    // The screen's notice carries the stored message object itself, so tests can
                    // compare it with the fetched row.
                    told.push_back(
                        note.userInfo.value("MessageBody").value<coredata::ConstObjectPtr>());
                    events.push_back("told");
                } else if (note.name == MessagesArrivedNotification) {
                    arrivals.push_back(note.userInfo.value("Jid").toString());
                } else if (note.name == RoomStoredNotification) {
                    // Only the added row's RoomJid is kept, which is enough to check which rooms
                    // the list heard about and in what order.
                    added.push_back(note.userInfo.value("MessageBody")
                                        .value<coredata::ConstObjectPtr>()
                                        ->value("RoomJid")
                                        .toString());
                } else if (note.name == coredata::ManagedObjectContext::DidSaveNotification) {
                    // Marks each commit, so `events` shows whether a save happened before the
                    // "told" or "banner" entry.
                    events.push_back("saved");
                }
            });
    }
    // Undoes SetUp: the observer goes first so no notice reaches a fixture being torn down, and
    // the writer is dropped before the store is reset and its folder cleared.
    void TearDown() override {
        center().removeObserver(screenToken);
        writer.reset();
        onScreen.clear();
        foundation::Clock::setSource({});
        db().resetDBManager();
        DBManager::sharedDBManager().setStoreFolder({});
    }

    static DBManager& db() { return DBManager::sharedDBManager(); }
    static foundation::NotificationCenter& center() {
        return foundation::NotificationCenter::defaultCenter();
    }

    // The tests call this with no predicate when they count all rows of an entity.
    template <class Entity>
    std::vector<std::shared_ptr<Entity>> fetch(const Predicate& predicate = {}) {
        return fetchedRows<Entity>(predicate);
    }
    // Gives nullptr when no row matches, so tests can assert that a room was not stored.
    std::shared_ptr<ChatRoomTable> roomRow(const char* room) {
        const auto rows = fetch<ChatRoomTable>(Predicate::format("RoomJid == %@", {room}));
        return rows.empty() ? nullptr : rows.front();
    }
    std::vector<std::shared_ptr<MessageTabel>> messagesOf(const char* room) {
        return fetch<MessageTabel>(Predicate::format("RoomJid == %@", {room}));
    }
    // RoomType is set on the fetched row after the insert, and the save makes the row visible to
    // the bridge and lasting across resetDBManager.
    void storeRoom(const char* room, int roomType, const char* members = "", int total = 0) {
        db().insertNewRecodeToTable(
            ChatRoomTable::EntityName,
            {{"RoomJid", room}, {"Members", members}, {"MemberTotal", total}});
        roomRow(room)->setRoomType(roomType);
        db().objectContext()->save(nullptr);
    }
    // Builds the record the core would report, always from kMember, and hands its address to the
    // bridge. The record lives only for this call.
    void receiveFile(const char* room, const char* hash, int kind, const char* path) {
        ReceivedFileInfo file;
        file.from = kMember;
        file.room = room;
        file.hash = hash;
        file.kind = kind;
        file.path = path;
        bridge.OnRoomFileReceived(&file);
    }

    // QCoreApplication keeps references to argc and argv, so they are members declared before
    // app_: they outlive it and are built before it.
    int argc_ = 1;
    char name_[16] = "classes_tests";
    char* argv_[2] = {name_, nullptr};
    std::unique_ptr<QCoreApplication> app_;
    // A fixed UTC instant, so every stored time can be compared exactly; tests move it by
    // assigning.
    QDateTime now = QDateTime::fromSecsSinceEpoch(1'800'000'000, Qt::UTC);
    FakeSession session;
    MUCRoomRecvHandler bridge;  // what the core reports, as the bridge posts it
    ConversationOnScreen onScreen;
    // The window's side: it tells the open room or shows the banner.
    ConversationNotices notices{onScreen, [this](const QString&) {
                                    ++banners;
                                    events.push_back("banner");
                                }};
    // loggedIn and localRooms below are references into this session, so they must be declared
    // after it.
    mireval::test::FixedStoreSession storeSession{kSelf, FakeSession::kDomain};
    std::unique_ptr<RoomWriter> writer;
    bool& loggedIn = storeSession.inUse;
    QSet<QString>& localRooms = storeSession.localRooms;
    std::vector<QString> arrivals;
    std::vector<QString> added;  // rooms the conversation list was told of
    int banners = 0;
    coredata::ConstObjectList told;
    std::vector<std::string> events;
    quint64 screenToken = 0;
};

// An invitation alone stores and joins nothing: the user's answer does.
TEST_F(RoomWriterTest, AnAcceptedInvitationAddsAndJoinsAnUnknownRoomOnceWhateverItsNameLength) {
    // Each case gives the room, who invited, and the RoomName and LastMessage expected. An empty
    // inviter gives an empty LastMessage, and kRoom's stored name is not its whole id.
    const struct {
        const char* room;
        const char* inviter;
        const char* name;
        const char* lastMessage;
    } cases[] = {
        {"r1", "13900000001@mireval.test", "r1", RoomWriter::InvitedText},
        {"1234567", "", "1234567", ""},
        {kRoom, "13900000001@mireval.test", "0000_5ab", RoomWriter::InvitedText},
    };
    for (const auto& c : cases) {
        // Through the bridge, an invitation alone must leave no row and send no join.
        bridge.OnRoomInvitation(c.room, c.inviter);
        EXPECT_EQ(roomRow(c.room), nullptr) << c.room;
        EXPECT_TRUE(joinedRooms(session.TakeSent()).empty()) << c.room;
        // Acceptance writes the row stamped with the clock's `now` and sends exactly one join for
        // that room.
        writer->acceptInvitation(c.room, c.inviter);
        const auto row = roomRow(c.room);
        ASSERT_NE(row, nullptr) << c.room;
        EXPECT_EQ(row->RoomName(), c.name);
        EXPECT_EQ(row->LastMessage(), QString::fromUtf8(c.lastMessage));
        EXPECT_EQ(row->LastTimeOnline(), now);
        EXPECT_EQ(joinedRooms(session.TakeSent()), std::vector<std::string>{c.room});
        // Accepted again (an invitation shown again after a new login), the room is kept as
        // it is.
        writer->acceptInvitation(c.room, c.inviter);
        // Drops whatever the second acceptance sent, so the next case starts from an empty wire;
        // the row count after the loop shows that no duplicate row was made.
        session.TakeSent();
    }
    EXPECT_EQ(fetch<ChatRoomTable>().size(), std::size(cases));

    // This is the store session's inUse flag, seen through the fixture's reference.
    loggedIn = false;  // before a login nothing is written or joined
    writer->acceptInvitation("r2", "13900000001@mireval.test");
    EXPECT_EQ(roomRow("r2"), nullptr);
    EXPECT_TRUE(joinedRooms(session.TakeSent()).empty());
}

TEST_F(RoomWriterTest, TwelveListedRoomsAreJoinedTenAtOnceAndTwoFiveSecondsLater) {
    // room00 is already stored, so a list of 12 ends with 12 rows, not 13.
    storeRoom("room00", 0);
    const char* const names[] = {"room00", "room01", "room02", "room03", "room04", "room05",
                                 "room06", "room07", "room08", "room09", "room10", "room11"};
    const QDateTime listed = now;
    // No owner flags are given; 12 is the number of names.
    bridge.OnRoomList(names, nullptr, 12);

    EXPECT_EQ(fetch<ChatRoomTable>().size(), 12u);
    EXPECT_EQ(roomRow("room11")->RoomName(), "room11");
    std::vector<std::string> expected(std::begin(names), std::end(names));
    // Ten joins go out at once; the last two wait, with the next batch due 5 s after the list
    // came.
    EXPECT_EQ(joinedRooms(session.TakeSent()),
              std::vector<std::string>(expected.begin(), expected.begin() + 10));
    EXPECT_EQ(writer->joinQueue().waitingRooms(), 2);
    EXPECT_EQ(writer->joinQueue().nextBatchAt(), listed.addSecs(5));

    // At 4999 ms nothing is due. At exactly 5000 ms both waiting rooms join, the queue is empty,
    // and nextBatchAt turns invalid.
    now = listed.addMSecs(4999);
    writer->joinQueue().joinDueRooms();
    EXPECT_TRUE(joinedRooms(session.TakeSent()).empty());
    now = listed.addSecs(5);
    writer->joinQueue().joinDueRooms();
    EXPECT_EQ(joinedRooms(session.TakeSent()),
              std::vector<std::string>(expected.begin() + 10, expected.end()));
    EXPECT_EQ(writer->joinQueue().waitingRooms(), 0);
    EXPECT_FALSE(writer->joinQueue().nextBatchAt().isValid());
}

TEST_F(RoomWriterTest, MemberPresenceAddsAndRemovesWholeNamesOnly) {
    storeRoom(kRoom, 0, "113,", 1);
    storeRoom(kCityRoom, 1, "113,", 1);
    localRooms.insert(kCityRoom);
    // Members is a comma-ended list of whole names. "13" with status 0 appends "13," and makes the
    // total 2, and a repeat adds nothing. Status 5 for a present member changes nothing, and
    // status 9 removes "13". "1" with status 9 leaves "113," alone, since only whole names match.
    // Removing "113" leaves "" and 0. kCityRoom is unchanged by status 0, and an unknown room gets
    // no row.
    const struct {
        const char* room;
        const char* member;
        int status;
        const char* members;
        int total;
    } steps[] = {
        {kRoom, "13", 0, "113,13,", 2},   {kRoom, "13", 0, "113,13,", 2},
        {kRoom, "113", 5, "113,13,", 2},  {kRoom, "13", 9, "113,", 1},
        {kRoom, "13", 9, "113,", 1},      {kRoom, "1", 9, "113,", 1},
        {kRoom, "113", 9, "", 0},         {kCityRoom, "13", 0, "113,", 1},
        {"unknown", "13", 0, nullptr, 0},
    };
    for (const auto& step : steps) {
        bridge.OnMemberStatus(step.room, step.member, step.status);
        const auto row = roomRow(step.room);
        if (step.members == nullptr) {
            EXPECT_EQ(row, nullptr);
            continue;
        }
        EXPECT_EQ(row->Members(), step.members) << step.member << " " << step.status;
        EXPECT_EQ(row->MemberTotal(), step.total) << step.member << " " << step.status;
    }
    // Reloading from the file shows that the last write, an empty list, was saved.
    db().resetDBManager();  // what was written is in the file
    EXPECT_EQ(roomRow(kRoom)->Members(), "");
}

TEST_F(RoomWriterTest, ASubjectNamesOnlyAPrivateRoomAndItsCountSetsTheMemberTotal) {
    storeRoom(kRoom, 0, "", 2);
    storeRoom(kCityRoom, 1);
    RoomInfoRecord info;
    // The count sets MemberTotal, and the subject names the type-0 room.
    info.memberCount = 7;
    info.subject = "Friday";
    bridge.OnRoomInfo(kRoom, &info);
    EXPECT_EQ(roomRow(kRoom)->RoomName(), "Friday");
    EXPECT_EQ(roomRow(kRoom)->MemberTotal(), 7);
    // A later subject replaces the name and keeps the total of 7. The type-1 room keeps an empty
    // name, and the unknown room adds no row, so only two rows remain.
    bridge.OnRoomSubject(kRoom, "Saturday");
    bridge.OnRoomSubject(kCityRoom, "City");
    bridge.OnRoomSubject("unknown", "Nowhere");
    db().resetDBManager();
    EXPECT_EQ(roomRow(kRoom)->RoomName(), "Saturday");
    EXPECT_EQ(roomRow(kRoom)->MemberTotal(), 7);
    EXPECT_EQ(roomRow(kCityRoom)->RoomName(), "");
    EXPECT_EQ(fetch<ChatRoomTable>().size(), 2u);
}

TEST_F(RoomWriterTest, ARoomTextIsOneCommitThenToldToTheOpenRoomOrShownAsABanner) {
    storeRoom(kRoom, 0);
    storeRoom(kCityRoom, 2);
    localRooms.insert(kCityRoom);
    // kRoom's unread count grows across cases, to 1, 2 and 3: the open room and a closed or
    // different screen each add one. The local type-2 room is told, posts no arrival, and keeps 0
    // unread.
    const struct {
        const char* room;
        const char* open;
        bool told;
        bool arrival;
        int unread;
    } cases[] = {
        {kRoom, kRoom, true, true, 1},
        {kRoom, "", false, true, 2},
        {kRoom, "13900000009@mireval.test", false, true, 3},
        {kCityRoom, kCityRoom, true, false, 0},
    };
    for (const auto& c : cases) {
        onScreen.show(c.open);
        // Cleared for each case, so `events` must be exactly one save followed by one "told" or
        // "banner".
        events.clear();
        told.clear();
        arrivals.clear();
        bridge.OnRoomMessage(c.room, kMember, "hello", nullptr, 0, 0);

        const auto rows = messagesOf(c.room);
        ASSERT_FALSE(rows.empty());
        const auto& row = rows.back();
        EXPECT_EQ(row->UserJid(), kMember);
        EXPECT_EQ(row->MessageText(), "hello");
        EXPECT_EQ(row->MessageType(), 0);
        EXPECT_TRUE(row->FromChatRoom());
        EXPECT_FALSE(row->MessageFrom());
        EXPECT_FALSE(row->isHistoryMsg());
        EXPECT_EQ(row->SendTime(), now);
        EXPECT_EQ(events, (std::vector<std::string>{"saved", c.told ? "told" : "banner"}))
            << c.open;
        if (c.told)
            EXPECT_EQ(told.front(), row);
        EXPECT_EQ(arrivals.size(), c.arrival ? 1u : 0u);
        const auto room = roomRow(c.room);
        EXPECT_EQ(room->LastMessage(), "hello");
        EXPECT_EQ(room->NewMessageCount(), c.unread);
    }
}

TEST_F(RoomWriterTest, AHistoryMessageKeepsItsTimeSenderAndPageMarks) {
    onScreen.show(kRoom);
    // A history message from kSelf is marked as the user's own and keeps the parsed send time
    // instead of `now`.
    bridge.OnRoomMessage(kRoom, kSelf, "earlier", "2026-01-02 03:04:05", 1, 0);
    bridge.OnRoomMessage(kRoom, kMember, "older", "2026-01-02 03:04:01", 0, 1);

    const auto rows = messagesOf(kRoom);
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_TRUE(rows[0]->isHistoryMsg());
    EXPECT_TRUE(rows[0]->MessageFrom());
    EXPECT_EQ(rows[0]->SendTime(),
              QDateTime::fromString("2026-01-02 03:04:05", "yyyy-MM-dd HH:mm:ss"));
    // The two trailing numbers of the two calls, (1,0) and (0,1), come out as lastMsg and haveMore
    // on the told rows, in that order.
    ASSERT_EQ(told.size(), 2u);
    const auto first = std::static_pointer_cast<const MessageTabel>(told[0]);
    const auto second = std::static_pointer_cast<const MessageTabel>(told[1]);
    EXPECT_TRUE(first->lastMsg);
    EXPECT_FALSE(first->haveMore);
    EXPECT_FALSE(second->lastMsg);
    EXPECT_TRUE(second->haveMore);
    EXPECT_FALSE(rows[1]->MessageFrom());
    // A sender not among the contacts is asked for their profile.
    EXPECT_NE(session.TakeSent().find(std::string(kMember) + "@" + FakeSession::kDomain),
              std::string::npos);
}

TEST_F(RoomWriterTest, RoomOffersAndArrivalsKeepOneRowPerFileInEachRoom) {
    storeRoom(kRoom, 0);
    onScreen.show(kRoom);
    // The same file already in another conversation.
    db().insertNewRecodeToTable(MessageTabel::EntityName, {{"UserJid", "13900000009@mireval.test"},
                                                           {"FileHashValue", "h-voice"},
                                                           {"MessageStatus", 5},
                                                           {"MessageType", 2}});

    // The offer makes this room's row with status 6, even though the other conversation's row for
    // the same hash has status 5: rows are matched per room. Both trailing 1s set lastMsg and
    // haveMore.
    bridge.OnRoomFileOffer(kRoom, kMember, "h-voice", 2, "2026-01-02 03:04:05", 1, 1);
    auto rows = messagesOf(kRoom);
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0]->MessageStatus(), 6);
    EXPECT_EQ(rows[0]->MessageType(), 2);
    EXPECT_EQ(rows[0]->UserJid(), kMember);
    EXPECT_TRUE(rows[0]->isHistoryMsg());
    ASSERT_EQ(told.size(), 1u);
    EXPECT_EQ(told[0], rows[0]);
    EXPECT_TRUE(rows[0]->lastMsg && rows[0]->haveMore);

    // A known offer announces again a file whose download failed; one already here stays so.
    for (const auto& [before, after] : {std::pair{9, 6}, std::pair{5, 5}}) {
        // A stored status of 9 is reset to 6 by the repeated offer, while a status of 5 stays 5;
        // the room still has one row.
        rows[0]->setValue("MessageStatus", qint64(before));
        db().objectContext()->save(nullptr);
        bridge.OnRoomFileOffer(kRoom, kMember, "h-voice", 2, nullptr, 0, 0);
        rows = messagesOf(kRoom);
        ASSERT_EQ(rows.size(), 1u);
        EXPECT_EQ(rows[0]->MessageStatus(), after) << "was " << before;
    }

    // The clip arrives (room downloads name no encoded file) and completes the offered row.
    receiveFile(kRoom, "h-voice", 2, "/tmp/clip.wav");
    // The arrival fills the offered row in place: path as text and as SendFilePath, and status 3.
    // The room's last message is the localized voice label, not the path.
    rows = messagesOf(kRoom);
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0]->MessageText(), "/tmp/clip.wav");
    EXPECT_EQ(rows[0]->SendFilePath(), "/tmp/clip.wav");
    EXPECT_EQ(rows[0]->MessageStatus(), 3);
    EXPECT_EQ(roomRow(kRoom)->LastMessage(),
              foundation::Bundle::mainBundle().localizedString("Message_Voice"));
    // Two rows now carry h-voice: the other conversation's and this room's.
    EXPECT_EQ(fetch<MessageTabel>(Predicate::format("FileHashValue == 'h-voice'")).size(), 2u);

    // An image nobody announced gets a row of its own; with the room closed, a banner.
    onScreen.clear();
    // No offer came for h-image, so a new row is made for the room. With nothing on screen it
    // shows a banner, and the room ends with 2 unread.
    receiveFile(kRoom, "h-image", 1, "/tmp/none.jpg");
    const auto images = fetch<MessageTabel>(Predicate::format("FileHashValue == 'h-image'"));
    ASSERT_EQ(images.size(), 1u);
    EXPECT_EQ(images[0]->RoomJid(), kRoom);
    EXPECT_EQ(images[0]->SendFilePath(), "/tmp/none.jpg");
    EXPECT_EQ(images[0]->MessageType(), 1);
    EXPECT_EQ(banners, 1);
    EXPECT_EQ(roomRow(kRoom)->NewMessageCount(), 2);
}

}  // namespace

// The list is told of each room row added, after it is saved: an accepted invitation's once,
// the service's list's new ones only.
TEST_F(RoomWriterTest, TheConversationListIsToldOfEachRoomAdded) {
    // The second acceptance of r1 must post no second notice.
    writer->acceptInvitation("r1", "13900000001@mireval.test");
    writer->acceptInvitation("r1", "13900000001@mireval.test");
    const char* listed[] = {"r1", "r2", "r3"};
    const unsigned char owners[] = {0, 0, 1};
    // r1 is already stored, so the list adds only r2 and r3; `added` shows r1 from the acceptance,
    // then the two new rooms, each after its save.
    bridge.OnRoomList(listed, owners, 3);
    EXPECT_EQ(added, (std::vector<QString>{"r1", "r2", "r3"}));
    EXPECT_NE(roomRow("r3"), nullptr);
}

// A member's text of 200,000 characters is stored whole, while the room's row in the list keeps
// the head a row shows, as it arrives and as the room's screen closes on it.
TEST_F(RoomWriterTest, AHugeRoomTextIsStoredWholeAndItsListRowKeepsAHeadOfIt) {
    storeRoom(kRoom, 0);
    // 200,000 copies of one character, passed to the bridge as UTF-8 bytes.
    const QString text = QStringLiteral("汉").repeated(200000);
    bridge.OnRoomMessage(kRoom, kMember, text.toUtf8().constData(), nullptr, 0, 0);
    ASSERT_EQ(messagesOf(kRoom).size(), 1u);
    EXPECT_EQ(messagesOf(kRoom).back()->MessageText(), text);
    // The list row keeps the first 4096 characters, both on arrival and when recordRoomClosed is
    // given the whole text.
    EXPECT_EQ(roomRow(kRoom)->LastMessage(), text.left(4096));
    writer->recordRoomClosed(kRoom, text, now);
    EXPECT_EQ(roomRow(kRoom)->LastMessage(), text.left(4096));
}

// Leaving forgets the room with its messages, and no other room's; closing its screen keeps
// the last message shown and clears the unread count.
TEST_F(RoomWriterTest, LeavingForgetsOnlyThatRoomAndClosingKeepsItsLastMessage) {
    storeRoom("r1", 0);
    storeRoom("r2", 0);
    for (const char* room : {"r1", "r2"}) {
        bridge.OnRoomMessage(room, kMember, "hi", nullptr, 0, 0);
        bridge.OnRoomMessage(room, kMember, "there", nullptr, 0, 0);
    }
    EXPECT_EQ(roomRow("r2")->NewMessageCount(), 2);
    // Closing returns true, sets unread to 0, and stores the given last message and time (now + 5
    // s).
    EXPECT_TRUE(writer->recordRoomClosed("r2", QStringLiteral("there"), now.addSecs(5)));
    EXPECT_EQ(roomRow("r2")->NewMessageCount(), 0);
    EXPECT_EQ(roomRow("r2")->LastMessage(), "there");
    EXPECT_EQ(roomRow("r2")->LastTimeOnline(), now.addSecs(5));
    // Null values make it return false, and the stored last message ends up empty.
    EXPECT_FALSE(writer->recordRoomClosed("r2", QVariant(), QVariant()));
    EXPECT_TRUE(roomRow("r2")->LastMessage().isEmpty());

    // Removes r1's row and both its messages. r2 keeps its row and its 2 messages, and an empty
    // room id returns false.
    EXPECT_TRUE(writer->forgetRoom("r1"));
    EXPECT_EQ(roomRow("r1"), nullptr);
    EXPECT_TRUE(messagesOf("r1").empty());
    EXPECT_NE(roomRow("r2"), nullptr);
    EXPECT_EQ(messagesOf("r2").size(), 2u);
    EXPECT_FALSE(writer->forgetRoom(QString()));
}
