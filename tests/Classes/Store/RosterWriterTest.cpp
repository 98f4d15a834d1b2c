/*
 * Exercises the roster writer by seeding the shared store through DBManager and driving the
 * receive handlers as the core's callbacks would, then reading rows back after a manager reset.
 * The fixture wires a recording core client, a recording host and screen links into the writer.
 * Outgoing requests and every window call can then be compared as ordered string lists. The clock
 * is pinned to one instant so time fields compare exactly. Each test opens its own store folder,
 * and TearDown puts the clock and folder back.
 */
#include "Classes/App/ConversationNotices.h"
#include "Classes/App/RosterNotices.h"
#include "Classes/Store/AddressBook.h"
#include "Classes/Store/ContactsTable.h"
#include "Classes/Store/ConversationOnScreen.h"
#include "Classes/Store/DBManager.h"
#include "tests/Classes/Store/FetchedRows.h"
#include "Classes/Store/FriendRequestTable.h"
#include "Classes/Store/MessageTabel.h"
#include "Classes/Bridges/NotificationNames.h"
#include "Classes/Store/PhotoInfoTable.h"
#include "Classes/Bridges/RosterRecvHandler.h"
#include "Classes/Store/RosterWriter.h"
#include "tests/support/RecordingRosterHost.h"
#include "tests/support/ScreenLinks.h"
#include "Classes/Bridges/UserInfoRecvHandler.h"
#include "core/CXmppClient.h"
#include "core/UserInfoRecord.h"
#include "platform/foundation/Bundle.h"
#include "platform/foundation/Clock.h"
#include "platform/foundation/DocumentsFolder.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/PropertyList.h"

#include <QFile>

#include <gtest/gtest.h>

#include <string>
#include <vector>

using coredata::Predicate;

namespace {

// The signed-in user's number: links.self carries it, a profile for jid(kSelf) is handled as the
// own profile, and kSelf + "1" is expected to count as another user.
const QString kSelf = "13800000000";
const QString kServer = "mireval.test";
// Returned by the clock source set in SetUp, so CreateTime and LastTimeOnline can be checked with
// EXPECT_EQ against it.
const QDateTime kNow = QDateTime::fromSecsSinceEpoch(1700000000, Qt::UTC);

QString jid(const QString& number) {
    return number + "@" + kServer;
}

// Reads the same bundle text the writer shows, so expected panel and alert strings follow the
// localization rather than fixed wording.
QString localized(const char* key) {
    return foundation::Bundle::mainBundle().localizedString(QString::fromUtf8(key));
}

// The real core, without a session, answering the three requests the writer makes as told and
// remembering them.
class RequestRecordingClient : public CXmppClient {
  public:
    // A null address is recorded as an empty string, since std::string cannot be built from a null
    // pointer.
    int QueryUserInfo(const char* jid) override {
        profileQueries.push_back(jid ? jid : "");
        return 0;
    }
    // Returns queryResult instead of a fixed value, so a test can make the outgoing number query
    // report a nonzero result.
    int QueryRegistered(const char* phone) override {
        registeredQueries.push_back(phone);
        return queryResult;
    }
    int AddFriend(const char* jid, const char* name, int mode) override {
        friendRequests.push_back(std::string(jid) + (name ? name : "") + "/" +
                                 std::to_string(mode));
        return 0;
    }
    std::vector<std::string> profileQueries;
    std::vector<std::string> registeredQueries;
    std::vector<std::string> friendRequests;
    // Zero by default; the last test sets 12 to see how the writer reacts to a nonzero answer from
    // QueryRegistered.
    int queryResult = 0;
};

using RecordingHost = mireval::test::RecordingRosterHost;

// Members are built in declaration order, so host and links exist before rosterNotices binds them;
// the writer itself is made later, in SetUp.
class RosterWriterTest : public testing::Test {
  protected:
    void SetUp() override {
        const auto* test = testing::UnitTest::GetInstance()->current_test_info();
        // Each test gets a folder named after it, so rows written by another test are not in its
        // store.
        DBManager::sharedDBManager().setStoreFolder(
            foundation::DocumentsFolder::pathFor(QString("roster-") + test->name()));
        // Reset after the folder change and before any row is inserted, so the test starts from
        // the new folder.
        db().resetDBManager();
        // The own-profile plist lives outside the per-test folder, so it is removed here; one test
        // writes it and another expects it to be absent.
        QFile::remove(foundation::DocumentsFolder::pathFor("UserInfo.plist"));
        foundation::Clock::setSource([] { return kNow; });
        links.self = kSelf;
        links.server = kServer;
        // Both callbacks append to host->calls, so the writer's reconnect and badge requests land
        // in the same ordered list as the window's calls, e.g. "loginAgain" or "badge".
        links.onLoginAgain = [this] { host->calls << "loginAgain"; };
        links.onUpdateBadgeNumber = [this] { host->calls << "badge"; };
        // Built only after links has its number, server and callbacks, since the writer is given
        // client and links here.
        writer = std::make_unique<RosterWriter>(client, links);
    }
    void TearDown() override {
        // The writer goes first, while the clock source and the store it may use are still in
        // place.
        writer.reset();
        // An empty source gives the clock back its default.
        foundation::Clock::setSource({});
        onScreen.clear();
        db().resetDBManager();
        DBManager::sharedDBManager().setStoreFolder({});
    }
    // One shared manager for the whole process; the fixture switches its folder per test rather
    // than making new managers.
    static DBManager& db() { return DBManager::sharedDBManager(); }

    // Rows as the store file holds them.
    template <class Entity>
    std::vector<std::shared_ptr<Entity>> stored(const Predicate& predicate = {}) {
        // Resetting before the fetch means the rows reflect what was saved, not objects still held
        // in memory; with no predicate every row of the entity comes back.
        db().resetDBManager();
        return fetchedRows<Entity>(predicate);
    }
    std::shared_ptr<ContactsTable> contact(const QString& userJid) {
        const auto rows = stored<ContactsTable>(Predicate::format("UserJid==%@", {userJid}));
        // Only the first match is returned, so a duplicate would go unseen here; tests that care
        // about duplicates count rows with stored().
        return rows.empty() ? nullptr : rows.front();
    }
    std::shared_ptr<FriendRequestTable> request(const QString& requester) {
        const auto rows =
            stored<FriendRequestTable>(Predicate::format("RequesterJid==%@", {requester}));
        // The last match is returned rather than the first; the counter test counts rows
        // separately to make sure there is one.
        return rows.empty() ? nullptr : rows.back();
    }
    void addContact(const QVariantMap& values) {
        // Values go in as raw column names and types, e.g. "IsFriends" as bool; misspelled keys
        // would not match ContactsTable.
        db().insertNewRecodeToTable(ContactsTable::EntityName, values);
    }
    void addRequest(const QString& requester, int status) {
        db().insertNewRecodeToTable(FriendRequestTable::EntityName,
                                    {{"RequesterJid", requester}, {"Status", status}});
    }
    void addAddressBookEntry(const QString& number, int registerStatus) {
        auto entry = db().objectContext()->insertNewObject(AddressBook::EntityName);
        entry->setValue("PhoneNumber", number);
        entry->setValue("RegisterStatus", registerStatus);
        // Saved at once with no error out-parameter, so the row is on disk before the writer is
        // driven.
        db().objectContext()->save(nullptr);
    }
    void addPhoto(const QString& owner, const QString& hash, int index) {
        auto photo = db().objectContext()->insertNewObject(PhotoInfoTable::EntityName);
        photo->setValue("userJid", owner);
        photo->setValue("photoHash", hash);
        photo->setValue("photoIndex", index);
        // The preview path is "/thumb/" plus the hash, e.g. "p1" gives "/thumb/p1", which the
        // album-file test expects owner 71's row to keep.
        photo->setValue("photoPath", "/thumb/" + hash);
        db().objectContext()->save(nullptr);
    }
    std::vector<std::string> profileQueries() const { return client.profileQueries; }
    // The system account's counter and its last message.
    std::pair<qint64, QString> counter() {
        // "10000" is the system account's address; its row carries the open friend-request count.
        const auto system = contact("10000");
        if (!system)
            return {-1, "no row"};
        return {system->NewMessageCount(), system->LastMessage()};
    }
    static QString counterText(int count) {
        // E.g. 2 gives "2" followed by the localized "FriendsRquestTotal" text, the system row's
        // expected last message.
        return QString::number(count) + localized("FriendsRquestTotal");
    }

    RequestRecordingClient client;
    // Held by pointer so the fixture's lambdas and rosterNotices can refer to one host object for
    // the whole test.
    std::unique_ptr<RecordingHost> host = std::make_unique<RecordingHost>();
    ConversationOnScreen onScreen;
    // The session as the writer and the window see it.
    mireval::test::ScreenLinks links;
    // The window's side: it tells the open chat, and shows what the roster writer stored.
    ConversationNotices notices{onScreen, {}};
    // Binds *host and links, both declared above, so they are already built when this member is.
    RosterNotices rosterNotices{onScreen, links, *host};
    std::unique_ptr<RosterWriter> writer;
    // The tests call these two in place of the core's callbacks and then inspect the store and
    // host->calls.
    RosterRecvHandler roster;
    UserInfoRecvHandler profiles;
};

// The roster lists 2, 3 and 4: 1 loses its friend mark but keeps its row, 2's duplicate row goes,
// 4 gets a new row and the system account stays a friend.
TEST_F(RosterWriterTest, WholeRosterMarksItsFriendsKeepsOneRowEachAndAsksForMissingProfiles) {
    addContact({{"UserJid", jid("1")}, {"IsFriends", true}, {"UserInfoStatus", true}});
    addContact({{"UserJid", jid("2")}, {"IsFriends", false}, {"UserInfoStatus", true}});
    // A second row for the same address; only the first, without a nickname, is expected to
    // remain.
    addContact({{"UserJid", jid("2")}, {"IsFriends", false}, {"NickName", "second row"}});
    addContact({{"UserJid", jid("3")}, {"IsFriends", true}, {"UserInfoStatus", false}});
    addContact({{"UserJid", "10000"}, {"IsFriends", true}});
    const std::string two = jid("2").toStdString(), three = jid("3").toStdString(),
                      four = jid("4").toStdString();
    const char* jids[] = {two.c_str(), three.c_str(), four.c_str()};
    // Empty names for all three, so nothing about names is checked here.
    const char* names[] = {"", "", ""};
    roster.OnRoster(jids, names, 3);

    const auto no1 = contact(jid("1"));
    ASSERT_TRUE(no1) << "a friend the roster no longer lists keeps its row";
    EXPECT_FALSE(no1->IsFriends());
    const auto rowsOf2 = stored<ContactsTable>(Predicate::format("UserJid==%@", {jid("2")}));
    ASSERT_EQ(rowsOf2.size(), 1u);
    EXPECT_TRUE(rowsOf2[0]->IsFriends());
    EXPECT_EQ(rowsOf2[0]->NickName(), "") << "the first row is the one kept";
    EXPECT_TRUE(contact(jid("3"))->IsFriends());
    const auto new4 = contact(jid("4"));
    ASSERT_TRUE(new4);
    EXPECT_TRUE(new4->IsFriends());
    EXPECT_EQ(new4->PhoneNumber(), "4");
    EXPECT_TRUE(contact("10000")->IsFriends()) << "the system account is left alone";
    // Only 3, whose profile is missing, and 4, which had no row, are asked for, in roster order;
    // 2's kept row already has UserInfoStatus set.
    EXPECT_EQ(profileQueries(), (std::vector<std::string>{three, four}));

    // An empty roster with null arrays must clear every friend mark except the system account's.
    roster.OnRoster(nullptr, nullptr, 0);
    for (const auto& row : stored<ContactsTable>(Predicate::format("UserJid!=%@", {"10000"})))
        EXPECT_FALSE(row->IsFriends()) << row->UserJid().toStdString();
}

// The system account counts the open requests: a repeated request, an acceptance, an acceptance
// of a request refused earlier and a removal each leave it at the number still open.
TEST_F(RosterWriterTest, FriendRequestCounterOnTheSystemAccountCountsOpenRequests) {
    const QString ann = jid("111"), bob = jid("222"), cid = jid("333");
    // Status 1 is the refused state here; this request is not in the count, so its later
    // friendship leaves the counter alone.
    addRequest(cid, 1);  // refused earlier, so not counted
    // count and calls are what the system row and the host should show right after the event, with
    // calls in the order made.
    struct Step {
        const char* what;
        std::function<void()> event;
        qint64 count;
        QStringList calls;
    };
    // Traced counts: Ann makes 1, Ann again stays 1, Bob makes 2, accepting Ann drops to 1, Cid's
    // friendship stays 1 and removing Bob drops to 0.
    const std::vector<Step> steps = {
        {"a first request makes the system account's row",
         [&] { roster.OnFriendRequest(ann.toUtf8(), "Ann", "hi"); },
         1,
         {"conversation 10000", "request " + ann}},
        {"the same requester again only changes the text",
         [&] { roster.OnFriendRequest(ann.toUtf8(), "Annie", "hello"); },
         1,
         {}},
        {"another requester",
         [&] { roster.OnFriendRequest(bob.toUtf8(), "Bob", nullptr); },
         2,
         {"conversation 10000", "request " + bob}},
        {"accepted",
         [&] { roster.OnFriendAdded(ann.toUtf8(), ""); },
         1,
         {"conversation 10000", "badge", "friendship 111"}},
        {"a friendship after a refusal",
         [&] { roster.OnFriendAdded(cid.toUtf8(), ""); },
         1,
         {"friendship 333"}},
        {"the open requester removed",
         [&] { roster.OnFriendRemoved(bob.toUtf8()); },
         0,
         {"conversation 10000", "badge"}},
    };
    for (const Step& step : steps) {
        // Cleared before each event so each step's expected calls cover that event only.
        host->calls.clear();
        step.event();
        // Placed after the event but before the checks, so a failed expectation is labelled with
        // this step's text.
        SCOPED_TRACE(step.what);
        const auto [count, lastMessage] = counter();
        EXPECT_EQ(count, step.count);
        // At zero the last message is expected empty rather than "0" plus the total text.
        EXPECT_EQ(lastMessage, step.count > 0 ? counterText(int(step.count)) : QString());
        EXPECT_EQ(host->calls, step.calls);
    }
    const auto annRequest = request(ann);
    // Ann's accepted request is status 2 and keeps the text of her second request.
    EXPECT_EQ(annRequest->Status(), 2);
    EXPECT_EQ(annRequest->NickName(), "Annie");
    EXPECT_EQ(annRequest->RequestMsg(), "hello");
    EXPECT_EQ(stored<FriendRequestTable>(Predicate::format("RequesterJid==%@", {ann})).size(), 1u);
    // The refused request of Cid also ends at status 2 after the friendship.
    EXPECT_EQ(request(cid)->Status(), 2);
    EXPECT_FALSE(request(bob)) << "a removed friend's requests go";
    // The system row is expected in the recent list with its time set to the pinned clock.
    EXPECT_TRUE(contact("10000")->RecentContacts());
    EXPECT_EQ(contact("10000")->LastTimeOnline(), kNow);
}

TEST_F(RosterWriterTest, RequestCounterGrowsOnAnExistingSystemRowAndReopensAHandledRequest) {
    // The system row already counts 2 and request 5 is already at status 2, so a new request from
    // 5 should count again.
    addContact({{"UserJid", "10000"}, {"PhoneNumber", "10000"}, {"NewMessageCount", 2}});
    addRequest(jid("5"), 2);
    // Expected outcome: the count rises to 3, the request reopens at status 0, and no second
    // system row is made.
    roster.OnFriendRequest(jid("5").toUtf8(), "again", "once more");
    EXPECT_EQ(counter(), std::make_pair(qint64(3), counterText(3)));
    EXPECT_EQ(request(jid("5"))->Status(), 0);
    EXPECT_EQ(stored<ContactsTable>(Predicate::format("UserJid==%@", {"10000"})).size(), 1u);
}

TEST_F(RosterWriterTest, PresenceChangesTheKnownContactAndTellsTheOpenChat) {
    // Only a known contact's presence is stored; jid("8") below has no row and must stay without
    // one.
    addContact({{"UserJid", jid("7")}, {"OnlineStatus", 0}});
    QList<QVariantMap> told;
    const auto token = foundation::NotificationCenter::defaultCenter().addObserver(
        MessageStatusNotication, nullptr,
        [&](const foundation::Notification& note) { told.append(note.userInfo); });
    struct Case {
        int status;
        qint64 online;
        QString model;
    };
    // Traced cases: statuses 1, 3 and 0 each store OnlineStatus 1, and only 5 stores 0; model,
    // system type and version are stored each time.
    for (const Case& c : {Case{1, 1, "Phone X"}, Case{3, 1, "Phone X"}, Case{5, 0, "Phone X"},
                          Case{0, 1, "Phone X"}}) {
        roster.OnPresence(jid("7").toUtf8(), c.status, 2, "Phone X", "2.1.0");
        const auto row = contact(jid("7"));
        EXPECT_EQ(row->OnlineStatus(), c.online) << c.status;
        EXPECT_EQ(row->TerminalModel(), c.model);
        EXPECT_EQ(row->SystemStype(), 2);
        EXPECT_EQ(row->curVersion(), "2.1.0");
    }
    EXPECT_EQ(contact(jid("7"))->LastTimeOnline(), kNow) << "set when the user went offline";
    // No chat is open yet, so no status notice goes out.
    EXPECT_TRUE(told.isEmpty());

    // With this chat open, its presence change is posted with its status mode, address and status;
    // the unknown user's presence is not.
    onScreen.show(jid("7"));
    roster.OnPresence(jid("7").toUtf8(), 5, 2, "", "2.1.0");
    roster.OnPresence(jid("8").toUtf8(), 1, 2, "", "2.1.0");
    ASSERT_EQ(told.size(), 1);
    EXPECT_EQ(told[0], (QVariantMap{{"StatusMode", 2}, {"Jid", jid("7")}, {"Status", 5}}));
    EXPECT_FALSE(contact(jid("8"))) << "a presence of an unknown user is ignored";
    foundation::NotificationCenter::defaultCenter().removeObserver(token);
}

TEST_F(RosterWriterTest, FriendshipMakesOrMarksTheContactWithItsFullDisplayAndFeedback) {
    // Four cases: 21 already has a row, 22 is an address-book entry with status 2, 23 was typed in
    // full and 24 is unknown.
    addContact({{"UserJid", jid("21")}, {"NickName", "Kay"}, {"IsFriends", false}});
    addAddressBookEntry("22", 2);
    writer->inputFullPhoneNumberUser().insert("23");
    struct Case {
        QString number;
        bool fullDisplay;
        bool profileAsked;
    };
    // Friends see each other's number in full, whether or not this side knew it.
    for (const Case& c : {Case{"21", true, false}, Case{"22", true, true}, Case{"23", true, true},
                          Case{"24", true, true}}) {
        client.profileQueries.clear();
        roster.OnFriendAdded(jid(c.number).toUtf8(), "");
        const auto row = contact(jid(c.number));
        ASSERT_TRUE(row) << c.number.toStdString();
        EXPECT_TRUE(row->IsFriends());
        EXPECT_EQ(row->FullDisplayPhone(), c.fullDisplay) << c.number.toStdString();
        // Only 21, which already had a row, is not asked for its profile; the other three get one
        // query each.
        EXPECT_EQ(profileQueries().size(), c.profileAsked ? 1u : 0u) << c.number.toStdString();
        const auto noted = request(jid(c.number));
        ASSERT_TRUE(noted);
        EXPECT_EQ(noted->Status(), 3) << "a friendship without a request is noted";
    }
    // The noted request takes its nickname from the existing contact row.
    EXPECT_EQ(request(jid("21"))->NickName(), "Kay");

    host->calls.clear();
    // With a panel showing, the friendship also shows a success message on it.
    host->hud = true;
    roster.OnFriendAdded(jid("25").toUtf8(), "");
    EXPECT_EQ(host->calls,
              (QStringList{"friendship 25", "hud " + localized("AddFriendSuccess") + "||1|1"}));
    host->calls.clear();
    // Making the search bar the last asker; the host calls from the query are cleared before the
    // friendship arrives.
    writer->queryUserIsRegist("26", RosterWriter::SearchBar);
    host->calls.clear();
    roster.OnFriendAdded(jid("26").toUtf8(), "");
    EXPECT_TRUE(host->calls.isEmpty()) << "the friends tab is told only when it asked last";
}

TEST_F(RosterWriterTest, UnansweredRosterRequestsChangeOnlyTheLoadingPanel) {
    addContact({{"UserJid", jid("9")}, {"IsFriends", true}});
    // The host reports no panel, so the failure changes nothing.
    roster.OnAddFriendFailed(jid("9").toUtf8());
    EXPECT_TRUE(host->calls.isEmpty()) << "no panel, nothing to change";
    host->hud = true;
    // With a panel, only the add-friend failure changes it; the remove-friend and both black-list
    // failures add no call.
    roster.OnAddFriendFailed(jid("9").toUtf8());
    roster.OnRemoveFriendFailed(jid("9").toUtf8());
    const std::string nine = jid("9").toStdString();
    const char* jids[] = {nine.c_str()};
    roster.OnBlackListAddFailed(jids, 1);
    roster.OnBlackListRemoveFailed(jids[0]);
    EXPECT_EQ(host->calls, QStringList{"hud " + localized("AddFriendFailed") + "||0|2"});
    // A failed request leaves the stored friend mark as it was.
    EXPECT_TRUE(contact(jid("9"))->IsFriends());
}

// The friends tab hears of a friendship only while it asked last; the store must be right
// either way, and asking whether the number is in the address book must not undo the mark.
TEST_F(RosterWriterTest, NewFriendsAddressBookRowIsAFriendsAndStaysOne) {
    // Three entries with register statuses 2, 3 and 0; after each friendship every entry is
    // expected at 2.
    addAddressBookEntry("25", 2);
    addAddressBookEntry("26", 3);
    addAddressBookEntry("27", 0);
    std::optional<coredata::Error> ignored;
    // The loop runs twice, once per asking screen, and the second pass starts from the rows the
    // first left.
    for (const int asker : {int(RosterWriter::AddressBookMatching), int(RosterWriter::SearchBar)}) {
        // The query only sets which screen asked last; its answer is never delivered here.
        writer->queryUserIsRegist("0", asker);
        for (const QString& number : {"25", "26", "27"})
            roster.OnFriendAdded(jid(number).toUtf8(), "");
        for (const auto& entry : stored<AddressBook>())
            EXPECT_EQ(entry->RegisterStatus(), 2) << entry->PhoneNumber().toStdString();
        EXPECT_TRUE(contact(jid("25"))->FullDisplayPhone());
        // A profile of a number without a contact row asks about the address book once more.
        const std::string stranger = jid("27").toStdString();
        db().deleteObjectInEntityWithPredicate(
            ContactsTable::EntityName, Predicate::format("UserJid==%@", {jid("27")}), ignored);
        // A profile with only an address and nickname; the writer makes 27's row again from it.
        UserInfoRecord record{.jid = stranger.c_str(), .nickname = "Seven"};
        profiles.OnUserInfo(&record);
        EXPECT_TRUE(contact(jid("27"))->FullDisplayPhone());
        // The address-book entry is expected to stay at 2 after the profile arrives.
        EXPECT_EQ(stored<AddressBook>().back()->RegisterStatus(), 2);
    }
}

TEST_F(RosterWriterTest, RemovedFriendLosesRowMessagesAndRequestsAndItsAddressBookMark) {
    const QString gone = jid("31");
    addContact(
        {{"UserJid", gone}, {"IsFriends", true}, {"RecentContacts", true}, {"NewMessageCount", 2}});
    addContact({{"UserJid", jid("32")}, {"IsFriends", true}});
    for (const QString& peer : {gone, gone, jid("32")})
        db().insertNewRecodeToTable(MessageTabel::EntityName,
                                    {{"UserJid", peer}, {"MessageText", "x"}});
    addAddressBookEntry("31", 2);
    addRequest(gone, 2);
    // Its chat is open, so removal is expected to close it before reporting the conversation gone.
    onScreen.show(gone);

    roster.OnFriendRemoved(gone.toUtf8());
    EXPECT_FALSE(contact(gone));
    EXPECT_TRUE(contact(jid("32")));
    // Both of 31's messages go and 32's one remains.
    EXPECT_EQ(stored<MessageTabel>().size(), 1u);
    // The address-book entry drops from 2 to 3 once the friendship ends.
    EXPECT_EQ(stored<AddressBook>().front()->RegisterStatus(), 3);
    EXPECT_FALSE(request(gone));
    EXPECT_EQ(host->calls,
              (QStringList{"closeChat " + gone, "conversationRemoved " + gone, "badge"}));
}

// The black list as the server sends it is the whole list: users no longer on it lose the mark.
TEST_F(RosterWriterTest, BlackListMarksListedUsersAndClearsEveryoneElse) {
    addContact({{"UserJid", jid("41")}, {"IsFriends", true}, {"InBlackList", true}});
    addContact({{"UserJid", jid("42")}, {"IsFriends", false}, {"InBlackList", true}});
    addContact({{"UserJid", jid("43")},
                {"IsFriends", false},
                {"InBlackList", true},
                {"RecentContacts", true}});
    addContact({{"UserJid", jid("44")}, {"IsFriends", true}, {"InBlackList", false}});
    struct Case {
        const char* what;
        QStringList listed;
        QStringList blackListed;  // after the event
        QStringList gone;
    };
    // Traced: the first list marks 42 and new 45 while 41 and 43 lose the mark; the second leaves
    // only 44 and deletes 42 and 45, neither a friend nor in a conversation; the empty list clears
    // 44, which keeps its row as a friend.
    const std::vector<Case> cases = {
        {"listed: one known, one new",
         {jid("42"), jid("45")},
         {jid("42"), jid("45")},
         {}},  // 41 and 43 were on the list before and are no longer
        {"no longer listed", {jid("44")}, {jid("44")}, {jid("42"), jid("45")}},
        {"empty list", {}, {}, {jid("42"), jid("45")}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The strings are all stored before any pointer is taken, since growing texts could move
        // short strings and leave earlier c_str pointers dangling.
        std::vector<std::string> texts;
        for (const QString& listedJid : c.listed)
            texts.push_back(listedJid.toStdString());
        std::vector<const char*> jids;
        for (const auto& text : texts)
            jids.push_back(text.c_str());
        client.profileQueries.clear();
        roster.OnBlackList(jids.data(), int(jids.size()));
        QStringList marked;
        for (const auto& row : stored<ContactsTable>(Predicate::format("InBlackList==%@", {true})))
            marked << row->UserJid();
        // Sorted because fetch order is not part of the check; the expected lists are already in
        // sorted order.
        marked.sort();
        EXPECT_EQ(marked, c.blackListed);
        for (const QString& goneJid : c.gone)
            EXPECT_FALSE(contact(goneJid)) << goneJid.toStdString();
    }
    EXPECT_TRUE(contact(jid("41"))->IsFriends()) << "a friend keeps its row";
    EXPECT_TRUE(contact(jid("43"))) << "a conversation keeps its row";
    EXPECT_TRUE(contact(jid("44"))->IsFriends());
    // Only 41, 43 and 44 remain, each kept as a friend or a conversation.
    EXPECT_EQ(stored<ContactsTable>().size(), 3u);
}

TEST_F(RosterWriterTest, BlackListedNewcomerGetsARowShownInFullAndItsProfileAsked) {
    const std::string newcomer = jid("46").toStdString();
    const char* jids[] = {newcomer.c_str()};
    // An address on the black list with no row gets one marked as blacklisted, not a friend, with
    // the number in full and its profile asked for.
    roster.OnBlackList(jids, 1);
    const auto row = contact(jid("46"));
    ASSERT_TRUE(row);
    EXPECT_TRUE(row->InBlackList());
    EXPECT_FALSE(row->IsFriends());
    EXPECT_TRUE(row->FullDisplayPhone());
    EXPECT_EQ(row->PhoneNumber(), "46");
    EXPECT_EQ(profileQueries(), std::vector<std::string>{newcomer});
}

TEST_F(RosterWriterTest, OtherUsersProfileFillsTheirContactRow) {
    // An existing row with unread messages and a missing profile; the profile must fill it without
    // touching NewMessageCount.
    addContact({{"UserJid", jid("51")},
                {"PhoneNumber", "51"},
                {"NewMessageCount", 4},
                {"UserInfoStatus", false}});
    // Status 1 here; of the three cases only 52 is expected shown in full.
    addAddressBookEntry("52", 1);
    struct Case {
        QString number;
        const char* province;
        const char* city;
        QString storedCity;
        bool fullDisplay;
    };
    // The own number is a prefix of 138000000001's: that is another user all the same.
    for (const Case& c : {Case{"51", "Guangdong", "Shenzhen", "Guangdong Shenzhen", false},
                          Case{"52", "Beijing", "Beijing", "Beijing", true},
                          Case{kSelf + "1", nullptr, "Xi'an", "Xi'an", false}}) {
        const std::string user = jid(c.number).toStdString();
        UserInfoRecord record{.jid = user.c_str(),
                              .nickname = "张三",
                              .avatarPath = "/avatars/a.jpg",
                              .province = c.province,
                              .city = c.city,
                              .sex = "Girl",
                              .birthday = "1990-01-01",
                              .signature = "sig"};
        profiles.OnUserInfo(&record);
        const auto row = contact(jid(c.number));
        ASSERT_TRUE(row) << user;
        EXPECT_EQ(row->City(), c.storedCity);
        EXPECT_EQ(row->NickName(), "张三");
        // For the nickname "张三" the expected section letter is "Z".
        EXPECT_EQ(row->sectionIndex(), "Z");
        EXPECT_EQ(row->Icon_URL(), "/avatars/a.jpg");
        EXPECT_EQ(row->Sex(), "Girl");
        EXPECT_EQ(row->Brithday(), "1990-01-01");
        EXPECT_EQ(row->Signature(), "sig");
        EXPECT_TRUE(row->UserInfoStatus());
        EXPECT_EQ(row->CreateTime(), kNow);
        EXPECT_EQ(row->PhoneNumber(), c.number);
        EXPECT_EQ(row->FullDisplayPhone(), c.fullDisplay);
    }
    EXPECT_EQ(contact(jid("51"))->NewMessageCount(), 4);
    EXPECT_TRUE(host->calls.isEmpty());
    // Other users' profiles never write the own-profile file.
    EXPECT_FALSE(QFile::exists(foundation::DocumentsFolder::pathFor("UserInfo.plist")));
}

TEST_F(RosterWriterTest, OwnProfileRewritesUserInfoPlistWithItsFilledFields) {
    const QString file = foundation::DocumentsFolder::pathFor("UserInfo.plist");
    // A stale plist with the own number, an old nickname and a Province the new profile leaves
    // empty.
    foundation::PropertyList::writeFile(
        file, QVariantMap{{"PhoneNumber", kSelf}, {"NickName", "old"}, {"Province", "stale"}});
    const std::string self = jid(kSelf).toStdString();
    // Province and birthday are empty strings, so neither is expected in the rewritten file.
    UserInfoRecord record{.jid = self.c_str(),
                          .nickname = "Me",
                          .avatarPath = "/avatars/me.jpg",
                          .avatarHash = "h0",
                          .province = "",
                          .city = "Wuhan",
                          .sex = "Boy",
                          .birthday = "",
                          .signature = "mine",
                          .photos = {{"h0", "100"}}};
    profiles.OnUserInfo(&record);
    // The file keeps PhoneNumber, drops stale Province and holds only the fields the profile
    // filled.
    EXPECT_EQ(foundation::PropertyList::readFile(file).value_or(QVariant()).toMap(),
              (QVariantMap{{"PhoneNumber", kSelf},
                           {"NickName", "Me"},
                           {"IconPath", "/avatars/me.jpg"},
                           {"PhotoHash", "h0"},
                           {"City", "Wuhan"},
                           {"Sex", "Boy"},
                           {"Signature", "mine"}}));
    EXPECT_EQ(host->calls, QStringList{"own Me"});
    EXPECT_FALSE(contact(jid(kSelf))) << "the own profile makes no contact row";

    // For the own address with these arguments the host is expected to be told the profile is
    // missing.
    profiles.OnUserInfoResult(0, self.c_str(), 1);
    EXPECT_EQ(host->calls, (QStringList{"own Me", "profileMissing"}));
}

// The album as each profile lists it, the profile picture first: 0, 1 and 2 entries, and entries
// that went.
TEST_F(RosterWriterTest, AlbumFollowsTheProfileAndKeepsAOnePhotoAlbum) {
    const QString owner = jid("61");
    // Owner 61 starts with one old photo; owner 62's photo must be untouched by 61's profiles.
    addPhoto(owner, "old", 1);
    addPhoto(jid("62"), "other", 1);
    using Photos = std::vector<std::pair<std::string, std::string>>;
    struct Case {
        const char* what;
        const char* avatarHash;
        Photos photos;
        // Each row is hash, index and file size joined by colons, e.g. "a:0:10" is hash a at index
        // 0 with size 10.
        QStringList rows;  // hash:index:size, in hash order
    };
    const std::vector<Case> cases = {
        {"two photos replace an old one", "a", {{"a", "10"}, {"b", "20"}}, {"a:0:10", "b:2:20"}},
        {"one photo is kept", "a", {{"a", "10"}}, {"a:0:10"}},
        {"a new profile picture", "c", {{"a", "10"}, {"c", "30"}}, {"a:1:10", "c:0:30"}},
        {"no album", nullptr, {}, {}},
    };
    const std::string user = owner.toStdString();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        UserInfoRecord record{
            .jid = user.c_str(), .nickname = "n", .avatarHash = c.avatarHash, .photos = c.photos};
        profiles.OnUserInfo(&record);
        QStringList rows;
        for (const auto& photo : stored<PhotoInfoTable>(Predicate::format("userJid==%@", {owner})))
            rows << QString("%1:%2:%3")
                        .arg(photo->photoHash())
                        .arg(photo->photoIndex())
                        .arg(photo->photoFileSize());
        // Sorted so the comparison does not depend on fetch order.
        rows.sort();
        EXPECT_EQ(rows, c.rows);
    }
    EXPECT_EQ(stored<PhotoInfoTable>(Predicate::format("userJid==%@", {jid("62")})).size(), 1u);
}

// The full picture is the file its hash names, in every album holding it; a preview is its
// owner's own, so another album's preview of the same picture stays as it was.
TEST_F(RosterWriterTest, StoredAlbumFileIsRecordedOnItsPhotoRow) {
    addPhoto(jid("71"), "p1", 2);
    addPhoto(jid("73"), "p1", 0);
    addPhoto(jid(kSelf), "p1", 1);
    // The last argument is 0 for the /hd/ file and 1 for the /thumb/ files in these calls.
    profiles.OnPhotoDownloaded(jid("71").toUtf8(), "p1", "/hd/p1.jpg", 0);
    // An empty owner address updates the own row's preview.
    profiles.OnPhotoDownloaded("", "p1", "/thumb/own-p1.jpg", 1);
    profiles.OnPhotoDownloaded(jid("72").toUtf8(), "p2", "/thumb/p2.jpg", 1);
    // The owner address carries a "/mv" resource and still updates 73's own preview.
    profiles.OnPhotoDownloaded((jid("73") + "/mv").toUtf8(), "p1", "/thumb/73-p1.jpg", 1);
    // A progress report is expected to leave every row unchanged.
    profiles.OnPhotoDownloadProgress("p1", "", 10, 100);
    for (const auto& [owner, preview] :
         {std::pair{jid("71"), "/thumb/p1"}, std::pair{jid("73"), "/thumb/73-p1.jpg"},
          std::pair{jid(kSelf), "/thumb/own-p1.jpg"}}) {
        const auto p1 = stored<PhotoInfoTable>(
            Predicate::format("photoHash==%@ AND userJid==%@", {"p1", owner}));
        ASSERT_EQ(p1.size(), 1u) << owner.toStdString();
        EXPECT_EQ(p1[0]->photoPathHD(), "/hd/p1.jpg");
        // 71 keeps the preview set by addPhoto, while 73 and the own row take their downloaded
        // previews.
        EXPECT_EQ(p1[0]->photoPath(), preview);
    }
    const auto p2 = stored<PhotoInfoTable>(Predicate::format("photoHash==%@", {"p2"}));
    ASSERT_EQ(p2.size(), 1u);
    EXPECT_EQ(p2[0]->userJid(), jid("72"));
    EXPECT_EQ(p2[0]->photoPath(), "/thumb/p2.jpg");
    // Three p1 rows plus one new p2 row for 72, which had no row before its download.
    EXPECT_EQ(stored<PhotoInfoTable>().size(), 4u);
}

// Each asking screen gets the answer its own way: registered, not registered, no answer, and
// an answer while offline.
TEST_F(RosterWriterTest, NumberAnswersFollowTheScreenThatAsked) {
    const QString hudQuery = "hud " + localized("QueryUser");
    // A one-character prefix the expected failure messages start with.
    const QString sad = QString(QChar(0xE403));
    struct Case {
        const char* what;
        int from;
        int network;
        bool registered;
        const char* user;
        QStringList calls;
    };
    // A null user stands for no answer; the query is then sent for "87" and the answer carries no
    // number.
    const std::vector<Case> cases = {
        {"matching: registered", 0, 3, true, "81", {"registStatus 81"}},
        {"matching: no answer", 0, 3, false, nullptr, {"registStatus Timeout"}},
        {"search: registered", 2, 3, true, "82", {hudQuery, "hideHUD", "chat 82"}},
        {"search: not registered", 2, 3, false, "83", {hudQuery, "hideHUD", "invite 83"}},
        {"search: no answer",
         2,
         3,
         false,
         nullptr,
         {hudQuery, "hud " + sad + "|" + localized("QueryUserFailed") + "|0|2"}},
        {"add friend: registered",
         3,
         3,
         true,
         "84",
         {hudQuery, "hud " + localized("AddFriendsLoad") + "||0|0", "friendInfo " + jid("84")}},
        {"add friend: not registered", 3, 3, false, "85", {hudQuery, "hideHUD", "invite 85"}},
        {"add friend: no answer",
         3,
         3,
         false,
         nullptr,
         {hudQuery, "hideHUD", "alert " + sad + "|" + localized("AddFriendFailed")}},
        {"offline", 2, 4, true, "86", {hudQuery, "loginAgain"}},
    };
    // Built inside the test; answers go through it rather than the fixture's profiles handler.
    UserInfoRecvHandler bridge;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        host->calls.clear();
        host->hud = false;
        // Each query is sent at status 3, then status switches to the case's value before the
        // answer arrives.
        links.status = 3;
        writer->queryUserIsRegist(c.user ? c.user : "87", c.from);
        links.status = c.network;
        // The "offline" case answers at status 4, and the writer is expected to ask for a new
        // login instead of opening the chat.
        bridge.OnRegisteredQueryResult(c.user, c.registered ? 1 : 0);
        EXPECT_EQ(host->calls, c.calls);
    }
    EXPECT_EQ(client.friendRequests, std::vector<std::string>{})
        << "the add-friend screens send their own request";
    const auto found = contact(jid("82"));
    // Of all answers only the search's registered 82 leaves a contact row and a profile query.
    ASSERT_TRUE(found) << "a registered number found by the search becomes a contact";
    EXPECT_TRUE(found->RecentContacts());
    EXPECT_FALSE(found->IsFriends());
    EXPECT_TRUE(found->FullDisplayPhone());
    EXPECT_EQ(found->LastTimeOnline(), kNow);
    EXPECT_EQ(profileQueries(), std::vector<std::string>{jid("82").toStdString()});
    EXPECT_EQ(stored<ContactsTable>().size(), 1u);
}

TEST_F(RosterWriterTest, NumberQueryAndFriendRequestGoOutOnlineAndReconnectOtherwise) {
    // The core answers 12 instead of 0; the query is still recorded and the writer asks to log in
    // again.
    client.queryResult = 12;
    writer->queryUserIsRegist("91", RosterWriter::AddressBookMatching);
    EXPECT_EQ(host->calls, QStringList{"loginAgain"});
    EXPECT_EQ(client.registeredQueries, std::vector<std::string>{"91"});

    host->calls.clear();
    // Adding the own number records neither a request nor a host call.
    writer->addAsFriends(kSelf, RosterWriter::AddressBookMatching);
    links.status = 4;
    // At status 4 the request is not sent and the writer asks to log in again.
    writer->addAsFriends("92", RosterWriter::AddressBookMatching);
    EXPECT_EQ(host->calls, QStringList{"loginAgain"});
    links.status = 3;
    host->calls.clear();
    // At status 3 the request goes out with mode 1 and the number joins the typed-in-full set.
    writer->addAsFriends("93", RosterWriter::AddressBookMatching);
    EXPECT_EQ(client.friendRequests, std::vector<std::string>{jid("93").toStdString() + "/1"});
    EXPECT_TRUE(writer->inputFullPhoneNumberUser().contains("93"));
    // The panel says the request went out, with a check mark.
    EXPECT_EQ(host->calls, (QStringList{"hud " + localized("AddFriendsLoad"),
                                        "hud " + localized("AddFriendsSent") + "||1|2"}));
    // The writer remembers the screen that sent the last request.
    EXPECT_EQ(writer->curentView(), RosterWriter::AddressBookMatching);
}

}  // namespace
