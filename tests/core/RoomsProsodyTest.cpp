// Rooms against Prosody's multi-user rooms, with a python3-slixmpp client as the other member.
#include <gtest/gtest.h>

#include <string>

#include "core/CXmppClient.h"
#include "tests/support/ChildProcess.h"
#include "tests/support/TempFolder.h"
#include "tests/support/ProsodyServer.h"
#include "tests/support/PumpClients.h"
#include "tests/support/RecordingConnectionHandler.h"
#include "tests/support/RecordingRoomHandler.h"

using mireval::test::ChildProcess;
using mireval::test::ProsodyServer;
using mireval::test::readTextFile;
using mireval::test::TempFolder;

namespace {

// The core client's own number; status, message and notice lines are matched against it.
constexpr const char* kPhone = "13800000031";
// The slixmpp member logs in under this number.
constexpr const char* kMemberPhone = "13800000032";
constexpr const char* kPassword = "prosody-room-secret";

// The core client logs in to Prosody in SetUp, and a slixmpp process started per test joins as the
// second member and writes what it sees to memberLog.
class RoomsProsodyTest : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_TRUE(prosody.running()) << prosody.log();
        ASSERT_TRUE(prosody.addAccount(kPhone, kPassword));
        ASSERT_TRUE(prosody.addAccount(kMemberPhone, kPassword));
        // The handlers are set before Login so that the login events are recorded.
        client.SetConnectionHandler(&connection);
        client.SetMUCRoomHandler(&rooms);
        // The client trusts the test server's certificate so it can connect to this Prosody.
        client.SetTrustedCertificate(prosody.certificatePath());
        ASSERT_EQ(client.Login(prosody.jid(kPhone).c_str(), kPassword, 2, "device", "2.3", 1), 0);
        ASSERT_TRUE(connection.PumpUntil(client, "logged-in")) << Tail(prosody.log());
    }

    // Starts the slixmpp member; it joins room and reports to memberLog.
    void StartMember(const std::string& room) {
        const std::string script =
            std::string(MIREVAL_SOURCE_DIR) + "/tests/support/slixmpp_room_member.py";
        // The member gets its JID, the password, the server address, the certificate and the
        // room's full address (room@roomHost), and its output goes to memberLog.
        ASSERT_TRUE(member.start(
            {"/usr/bin/python3", script, prosody.jid(kMemberPhone), kPassword, prosody.address(),
             prosody.certificatePath(), room + "@" + prosody.roomHost(), kMemberPhone},
            memberLog));
    }

    // Only the core client is pumped while the log file is read again on each check; requiring the
    // trailing newline means a line that is still being written does not match.
    bool AwaitMember(const std::string& line) {
        return PumpClientsUntil({&client}, [&] {
            return readTextFile(memberLog).find(line + "\n") != std::string::npos;
        });
    }

    bool Await(const std::string& event) {
        return PumpClientsUntil({&client}, [&] { return rooms.Has(event); });
    }

    // Keeps the last 4000 characters, e.g. a 10000-character log from position 6000 on; a shorter
    // text is kept whole.
    static std::string Tail(const std::string& text) {
        return text.substr(text.size() > 4000 ? text.size() - 4000 : 0);
    }

    std::string Describe() const {
        return "core:" + rooms.Describe() + "\nmember:\n" + readTextFile(memberLog) +
               "\nprosody log (tail):\n" + Tail(prosody.log());
    }

    // Declared first, so memberLog, declared last, can take its path at construction, and the
    // folder outlives the member process.
    TempFolder memberFolder{"mireval-room-member"};
    ProsodyServer prosody;
    RecordingConnectionHandler connection;
    RecordingRoomHandler rooms;
    CXmppClient client;
    ChildProcess member;
    std::string memberLog = memberFolder.path() + "/member.log";
};

TEST_F(RoomsProsodyTest, CreateConfigureTalkAndLeave) {
    // CreateRoom writes the room's generated name into this buffer.
    char room[32] = {};
    ASSERT_EQ(client.CreateRoom(room, sizeof room), 0);
    ASSERT_TRUE(Await(std::string("created ") + room)) << Describe();
    ASSERT_TRUE(rooms.Has(std::string("status ") + room + " " + kPhone + " 0")) << Describe();

    StartMember(room);
    ASSERT_TRUE(AwaitMember("features persistent")) << Describe();  // the submitted form
    ASSERT_TRUE(AwaitMember("joined")) << Describe();
    ASSERT_TRUE(Await(std::string("status ") + room + " " + kMemberPhone + " 0")) << Describe();

    ASSERT_EQ(client.SendRoomText(room, "hello from core"), 0);
    ASSERT_TRUE(AwaitMember(std::string("message ") + kPhone + " hello from core")) << Describe();
    ASSERT_TRUE(
        Await(std::string("message ") + room + " " + kMemberPhone + " hello from member - 0 1"))
        << Describe();

    // After leaving, the member sees a notice and then a departure for the core user, and the
    // client's room list is empty.
    ASSERT_EQ(client.LeaveRoom(room), 0);
    ASSERT_TRUE(AwaitMember(std::string("notice ") + kPhone + " l")) << Describe();
    ASSERT_TRUE(AwaitMember(std::string("left ") + kPhone)) << Describe();
    EXPECT_TRUE(client.Rooms().empty());
}

TEST_F(RoomsProsodyTest, CityRoomGetsItsTitleAsSubject) {
    char room[16] = {};
    // The subject is the province and city joined together. No "created" event means the client
    // did not create this room, and once the subject has arrived no subject is left pending.
    ASSERT_EQ(client.JoinRegionRoom("Hebei", "Baoding", room, sizeof room), 0);
    ASSERT_TRUE(Await(std::string("subject ") + room + " HebeiBaoding")) << Describe();
    EXPECT_FALSE(rooms.Has(std::string("created ") + room));
    EXPECT_TRUE(client.PendingSubjects().empty());
}

}  // namespace
