/*
 * Table-driven tests pin the result codes of the client's public operations in three situations:
 * before any session exists, after a session is created but not connected, and on bad arguments.
 * Each table row pairs a label with a lambda over IXmppClient and is run on a fresh FakeSession,
 * so no state carries from one row to the next. Further tests on a connected fake session check
 * the folder-path rules, buffer terminators, the escaped device-info element, logout and file
 * hashing. They use TakeSent both to read what the client wrote and to clear earlier output before
 * the part under test. A last test checks the global client pointer.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <functional>
#include <string>

#include "core/CXmppClient.h"
#include "core/OfflineFileInfo.h"
#include "core/UserInfoRecord.h"
#include "tests/support/FakeSession.h"
#include "tests/support/MockHandlers.h"

namespace {

using Operation = std::function<int(IXmppClient&)>;

// One operation and its result before any session, and with a session that is not connected.
struct StateCase {
    // Label streamed after each failed expectation, so a failing row can be found in the loop
    // output.
    const char* name;
    // The lambdas hold no state, so the same call can be made once on each of the two sessions a
    // row needs.
    Operation call;
    // Expected result on a FakeSession whose CreateSession has not been called.
    int withoutClient;
    // Expected result after CreateSession but before any Connect; in this state the test also
    // requires that nothing was sent.
    int notConnected;
};

// Shared output buffer for operations that write a name or id; the tables compare only return
// values, and each call passes 64 to match its size.
char g_buffer[64];
// Value-initialized records passed where a pointer is required; the tables only compare result
// codes, so no field of these records is ever checked.
const OfflineFileInfo g_file{};
const UserInfoRecord g_record{};
// One-element array, matching the count of 1 that the AddListToBlackList row passes.
const char* const g_jids[] = {"13900000000@mireval.test"};
// Contains an '@', which the Login argument rows show is required: the same number without it is
// refused with 3.
constexpr const char* kPeer = "13900000000@mireval.test";

// Where the two columns differ, for example GetServerName with 2 and then 12, the result changes
// once a session object exists. Rows such as Logout, OnTimer and SetVoiceQuality expect the same
// value in both states.
const StateCase kStateCases[] = {
    {"GetServerName", [](IXmppClient& c) { return c.GetServerName(g_buffer, 64); }, 2, 12},
    {"ChangePassword", [](IXmppClient& c) { return c.ChangePassword("new", ""); }, 12, 12},
    {"Logout", [](IXmppClient& c) { return c.Logout(); }, 0, 0},
    {"SendChatText", [](IXmppClient& c) { return c.SendChatText(kPeer, "hi"); }, 2, 12},
    {"SendFile", [](IXmppClient& c) { return c.SendFile(kPeer, "/tmp/x", 1, nullptr); }, 12, 12},
    {"CancelFileSend", [](IXmppClient& c) { return c.CancelFileSend(kPeer, "/tmp/x"); }, 12, 12},
    {"AbortFileReceive", [](IXmppClient& c) { return c.AbortFileReceive("h"); }, 12, 12},
    {"SendGroupedVoiceFile",
     [](IXmppClient& c) {
         // Out parameter local to the lambda, so each call starts from 0 and the two sessions
         // never share it.
         int group = 0;
         return c.SendGroupedVoiceFile(kPeer, "/tmp/x", &group);
     },
     12, 12},
    {"Reserved23", [](IXmppClient& c) { return c.Reserved23(); }, 1, 1},
    {"CreateRoom", [](IXmppClient& c) { return c.CreateRoom(g_buffer, 64); }, 12, 12},
    {"JoinRoom", [](IXmppClient& c) { return c.JoinRoom("r"); }, 12, 12},
    {"JoinRegionRoom", [](IXmppClient& c) { return c.JoinRegionRoom("p", "c", g_buffer, 64); }, 12,
     12},
    {"LeaveRoom", [](IXmppClient& c) { return c.LeaveRoom("r"); }, 12, 12},
    {"LeaveRegionRoom", [](IXmppClient& c) { return c.LeaveRegionRoom("p", "c"); }, 12, 12},
    {"CheckRoomArgument", [](IXmppClient& c) { return c.CheckRoomArgument(1); }, 12, 12},
    {"QueryRoomList", [](IXmppClient& c) { return c.QueryRoomList(); }, 12, 12},
    {"InviteToRoom", [](IXmppClient& c) { return c.InviteToRoom("r", kPeer); }, 12, 12},
    {"DeclineRoomInvitation", [](IXmppClient& c) { return c.DeclineRoomInvitation("r", kPeer); },
     12, 12},
    {"SetRoomSubject", [](IXmppClient& c) { return c.SetRoomSubject("r", "s"); }, 12, 12},
    {"QueryRoomMembers", [](IXmppClient& c) { return c.QueryRoomMembers("r"); }, 12, 12},
    {"SendRoomText", [](IXmppClient& c) { return c.SendRoomText("r", "t"); }, 12, 12},
    {"SendRoomFile", [](IXmppClient& c) { return c.SendRoomFile("r", "/tmp/x", 1, nullptr); }, 12,
     12},
    {"Reserved37", [](IXmppClient& c) { return c.Reserved37(); }, 1, 1},
    {"QueryRoomHistory", [](IXmppClient& c) { return c.QueryRoomHistory("r", "0", 0, 5); }, 12, 12},
    {"Reserved39", [](IXmppClient& c) { return c.Reserved39(); }, 1, 1},
    {"AddFriend", [](IXmppClient& c) { return c.AddFriend(kPeer, nullptr, 0); }, 12, 12},
    {"RemoveFriend", [](IXmppClient& c) { return c.RemoveFriend(kPeer); }, 12, 12},
    {"RequestBlackList", [](IXmppClient& c) { return c.RequestBlackList(); }, 12, 12},
    {"AddToBlackList", [](IXmppClient& c) { return c.AddToBlackList(kPeer); }, 12, 12},
    {"AddListToBlackList", [](IXmppClient& c) { return c.AddListToBlackList(g_jids, 1); }, 12, 12},
    {"RemoveFromBlackList", [](IXmppClient& c) { return c.RemoveFromBlackList(kPeer); }, 12, 12},
    {"SetOwnUserInfo", [](IXmppClient& c) { return c.SetOwnUserInfo(&g_record); }, 12, 12},
    {"QueryUserInfo", [](IXmppClient& c) { return c.QueryUserInfo(kPeer); }, 12, 12},
    {"SetTimeout", [](IXmppClient& c) { return c.SetTimeout(1, "5"); }, 12, 12},
    {"DownloadPhoto", [](IXmppClient& c) { return c.DownloadPhoto(kPeer, "h", 10, 1); }, 12, 12},
    {"UploadPhoto", [](IXmppClient& c) { return c.UploadPhoto("/a", "/b", g_buffer, 64); }, 12, 12},
    {"CancelPhotoUpload", [](IXmppClient& c) { return c.CancelPhotoUpload("/a"); }, 12, 12},
    {"DeletePhoto", [](IXmppClient& c) { return c.DeletePhoto("h"); }, 12, 12},
    {"QueryServerList", [](IXmppClient& c) { return c.QueryServerList(); }, 12, 12},
    {"QueryRegistered", [](IXmppClient& c) { return c.QueryRegistered("13900000000"); }, 12, 12},
    {"SearchOnlineUsers",
     [](IXmppClient& c) {
         // Page size 16 and index 0 avoid the page-size-0 and negative-index rejections in the
         // argument table, so the session state decides this result.
         return c.SearchOnlineUsers(0, 16, 1, 0, 0, nullptr, nullptr, 0, 0, 0, 0, "x", 0);
     },
     12, 12},
    {"IsConnected", [](IXmppClient& c) { return c.IsConnected(); }, 12, 12},
    {"SendUserInfoQuery", [](IXmppClient& c) { return c.SendUserInfoQuery(0); }, 12, 12},
    {"QueryOfflineFiles", [](IXmppClient& c) { return c.QueryOfflineFiles(); }, 12, 12},
    {"DownloadFile", [](IXmppClient& c) { return c.DownloadFile(&g_file, 0); }, 12, 12},
    {"ConfirmOfflineFile", [](IXmppClient& c) { return c.ConfirmOfflineFile(kPeer, "h"); }, 12, 12},
    {"Reserved61", [](IXmppClient& c) { return c.Reserved61(); }, 1, 1},
    {"SendDeviceInfo", [](IXmppClient& c) { return c.SendDeviceInfo("c", "p", nullptr); }, 12, 12},
    {"SendVibrate", [](IXmppClient& c) { return c.SendVibrate(kPeer); }, 12, 12},
    {"SetPresence", [](IXmppClient& c) { return c.SetPresence(0); }, 12, 12},
    {"SendChatState", [](IXmppClient& c) { return c.SendChatState(kPeer, 0, nullptr); }, 12, 12},
    {"SetVoiceQuality", [](IXmppClient& c) { return c.SetVoiceQuality(7); }, 0, 0},
    {"StartCall", [](IXmppClient& c) { return c.StartCall(kPeer, 8000, 1, nullptr); }, 12, 12},
    {"AcceptCall", [](IXmppClient& c) { return c.AcceptCall(kPeer, 8000, 1, nullptr); }, 12, 12},
    {"DeclineCall", [](IXmppClient& c) { return c.DeclineCall(kPeer, 0); }, 12, 12},
    {"HangUpCall", [](IXmppClient& c) { return c.HangUpCall(kPeer); }, 12, 12},
    {"AskIsCalling", [](IXmppClient& c) { return c.AskIsCalling(kPeer); }, 12, 12},
    {"ReplyIsCalling", [](IXmppClient& c) { return c.ReplyIsCalling(kPeer, 1); }, 12, 12},
    {"Reserved74", [](IXmppClient& c) { return c.Reserved74(); }, 1, 1},
    {"Reserved75", [](IXmppClient& c) { return c.Reserved75(nullptr, 1, 1, 1); }, 1, 1},
    {"Reserved76", [](IXmppClient& c) { return c.Reserved76(); }, 1, 1},
    {"KeepAlive", [](IXmppClient& c) { return c.KeepAlive(0); }, 2, 12},
    {"OnTimer", [](IXmppClient& c) { return c.OnTimer(); }, 0, 0},
    {"PumpOutgoing", [](IXmppClient& c) { return c.PumpOutgoing(); }, 0, 0},
    {"EnableUdpHeartbeat", [](IXmppClient& c) { return c.EnableUdpHeartbeat(1); }, 0, 0},
};

// Every row uses two fresh sessions, so the not-connected check never sees anything left behind by
// the no-session call.
TEST(CXmppClientChecks, ResultsWithoutSessionAndWhileNotConnected) {
    for (const StateCase& entry : kStateCases) {
        FakeSession withoutClient;
        // With no session created, this call must return the row's withoutClient value.
        EXPECT_EQ(entry.call(withoutClient.client()), entry.withoutClient) << entry.name;

        FakeSession notConnected;
        // CreateSession builds the session without connecting it.
        notConnected.CreateSession();
        EXPECT_EQ(entry.call(notConnected.client()), entry.notConnected) << entry.name;
        // TakeSent returns and clears the fake session's output; an empty string shows that the
        // operation wrote nothing while not connected.
        EXPECT_EQ(notConnected.TakeSent(), "") << entry.name << " sent while not connected";
    }
}

// Argument checks that come before the session checks: 3 even without any session.
struct ArgumentCase {
    const char* name;
    Operation call;
    // Most rows expect 3. The others expect 0, 2 or 4, marking inputs that get past the argument
    // checks: for example, PushCallAudio with valid arguments gives 0 without a session, and a
    // missing file gives HashFile 2.
    int expected;
};

// No row creates a session, so each result shows a check that runs before the session checks.
const ArgumentCase kArgumentCases[] = {
    {"GetServerName null buffer", [](IXmppClient& c) { return c.GetServerName(nullptr, 8); }, 3},
    {"GetServerName zero length", [](IXmppClient& c) { return c.GetServerName(g_buffer, 0); }, 3},
    {"RegisterAccount empty user", [](IXmppClient& c) { return c.RegisterAccount("", "pw", "d"); },
     3},
    {"RegisterAccount null server",
     [](IXmppClient& c) { return c.RegisterAccount("u", "pw", nullptr); }, 3},
    {"ResetPassword empty password",
     [](IXmppClient& c) { return c.ResetPassword("u", "", "1234", "d"); }, 3},
    {"ChangePassword empty new", [](IXmppClient& c) { return c.ChangePassword("", ""); }, 3},
    {"ChangePassword null old", [](IXmppClient& c) { return c.ChangePassword("n", nullptr); }, 3},
    {"ChangePassword wrong old", [](IXmppClient& c) { return c.ChangePassword("n", "old"); }, 3},
    {"Login null JID", [](IXmppClient& c) { return c.Login(nullptr, "pw", 2, "", "", 1); }, 3},
    {"Login empty password", [](IXmppClient& c) { return c.Login(kPeer, "", 2, "", "", 1); }, 3},
    {"Login JID without at sign",
     [](IXmppClient& c) { return c.Login("13900000000", "pw", 2, "", "", 1); }, 3},
    {"SendChatText empty text", [](IXmppClient& c) { return c.SendChatText(kPeer, ""); }, 3},
    {"SendChatText null recipient", [](IXmppClient& c) { return c.SendChatText(nullptr, "t"); }, 3},
    {"PushCallAudio null tag", [](IXmppClient& c) { return c.PushCallAudio(nullptr, g_buffer, 4); },
     3},
    {"PushCallAudio zero length", [](IXmppClient& c) { return c.PushCallAudio("t", g_buffer, 0); },
     3},
    {"PushCallAudio queued", [](IXmppClient& c) { return c.PushCallAudio("t", g_buffer, 4); }, 0},
    {"SetTimeout null value", [](IXmppClient& c) { return c.SetTimeout(1, nullptr); }, 3},
    {"QueryRegistered empty", [](IXmppClient& c) { return c.QueryRegistered(""); }, 3},
    {"SearchOnlineUsers page size 0",
     [](IXmppClient& c) {
         return c.SearchOnlineUsers(0, 0, 0, 0, 0, nullptr, nullptr, 0, 0, 0, 0, nullptr, 0);
     },
     3},
    {"SearchOnlineUsers negative index",
     [](IXmppClient& c) {
         return c.SearchOnlineUsers(-1, 16, 0, 0, 0, nullptr, nullptr, 0, 0, 0, 0, nullptr, 0);
     },
     3},
    {"SendChatState null recipient",
     [](IXmppClient& c) { return c.SendChatState(nullptr, 0, nullptr); }, 3},
    {"StartCall null peer", [](IXmppClient& c) { return c.StartCall(nullptr, 8000, 1, ""); }, 3},
    {"AcceptCall null peer", [](IXmppClient& c) { return c.AcceptCall(nullptr, 8000, 1, ""); }, 3},
    {"DeclineCall null peer", [](IXmppClient& c) { return c.DeclineCall(nullptr, 1); }, 3},
    {"HangUpCall null peer", [](IXmppClient& c) { return c.HangUpCall(nullptr); }, 3},
    {"AskIsCalling null peer", [](IXmppClient& c) { return c.AskIsCalling(nullptr); }, 3},
    {"ReplyIsCalling null peer", [](IXmppClient& c) { return c.ReplyIsCalling(nullptr, 1); }, 3},
    {"EncodeVoice null path",
     [](IXmppClient& c) {
         int seconds = 0;
         return c.EncodeVoice(nullptr, g_buffer, 64, &seconds);
     },
     3},
    {"EncodeVoice without media folder",
     [](IXmppClient& c) {
         int seconds = 0;
         // A valid path on a session with no SetFileFolder call gives 4 rather than 3, which
         // separates a missing media folder from a bad argument.
         return c.EncodeVoice("/tmp/a.wav", g_buffer, 64, &seconds);
     },
     4},
    {"Reserved75 zero argument", [](IXmppClient& c) { return c.Reserved75(nullptr, 0, 1, 1); }, 3},
    {"Reserved75 non-positive last", [](IXmppClient& c) { return c.Reserved75(nullptr, 1, 1, 0); },
     3},
    {"HashFile 39-byte buffer",
     [](IXmppClient& c) { return c.HashFile("/etc/hostname", g_buffer, 39); }, 3},
    {"HashFile 40-byte buffer, no room for the terminator",
     [](IXmppClient& c) { return c.HashFile("/etc/hostname", g_buffer, 40); }, 3},
    {"HashFile null path", [](IXmppClient& c) { return c.HashFile(nullptr, g_buffer, 41); }, 3},
    {"HashFile null buffer",
     [](IXmppClient& c) { return c.HashFile("/etc/hostname", nullptr, 41); }, 3},
    {"HashFile missing file",
     [](IXmppClient& c) { return c.HashFile("/nonexistent/file", g_buffer, 41); }, 2},
    {"SetConnectionHandler null", [](IXmppClient& c) { return c.SetConnectionHandler(nullptr); },
     2},
    {"SetRosterHandler null", [](IXmppClient& c) { return c.SetRosterHandler(nullptr); }, 2},
    {"SetMessageHandler null", [](IXmppClient& c) { return c.SetMessageHandler(nullptr); }, 2},
    {"SetMUCRoomHandler null", [](IXmppClient& c) { return c.SetMUCRoomHandler(nullptr); }, 2},
    {"SetUserinfoHandler null", [](IXmppClient& c) { return c.SetUserinfoHandler(nullptr); }, 2},
    {"SetLogHandler null", [](IXmppClient& c) { return c.SetLogHandler(nullptr); }, 2},
    {"SetJingleHandler null", [](IXmppClient& c) { return c.SetJingleHandler(nullptr); }, 2},
};

// Each row runs on a fresh FakeSession without CreateSession, so no earlier row can change its
// result.
TEST(CXmppClientChecks, ArgumentsAreCheckedBeforeTheSession) {
    for (const ArgumentCase& entry : kArgumentCases) {
        FakeSession session;
        EXPECT_EQ(entry.call(session.client()), entry.expected) << entry.name;
    }
}

// Both folder setters accept paths ending in '/' or '\\'; a missing trailing separator, an empty
// string and null are all refused with 3.
TEST(CXmppClientChecks, FolderPathsNeedATrailingSeparator) {
    FakeSession session;
    CXmppClient& client = session.client();
    const struct {
        const char* folder;
        int expected;
    } cases[] = {{"/tmp/media/", 0}, {"C:\\media\\", 0}, {"/tmp/media", 3}, {"", 3}, {nullptr, 3}};
    for (const auto& entry : cases) {
        // Gives the null case a printable label for the failure message.
        const char* shown = entry.folder != nullptr ? entry.folder : "(null)";
        // SetFileFolder and SetUserInfoFolder are checked with the same input and expected result.
        EXPECT_EQ(client.SetFileFolder(entry.folder), entry.expected) << shown;
        EXPECT_EQ(client.SetUserInfoFolder(entry.folder), entry.expected) << shown;
    }
    // "C:\\media\\" is the last accepted value, and the three refused values after it leave both
    // folders unchanged, so a refusal never clears an earlier setting.
    EXPECT_EQ(client.MediaFolder(), "C:\\media\\");
    EXPECT_EQ(client.UserInfoFolder(), "C:\\media\\");
}

TEST(CXmppClientChecks, ChecksThatNeedAConnectedSession) {
    FakeSession session;
    // Connect brings the fake session up. The TakeSent that follows discards the login traffic, so
    // the emptiness check later sees only these calls.
    session.Connect();
    CXmppClient& client = session.client();
    session.TakeSent();

    // Gives 0 once connected, against 12 in the state table's not-connected column.
    EXPECT_EQ(client.IsConnected(), 0);
    // A null handle is refused, while an unknown handle returns 0.
    EXPECT_EQ(client.AbortFileReceive(nullptr), 3);
    EXPECT_EQ(client.AbortFileReceive("unknown"), 0);
    // Argument 0 is refused and 7 is accepted; both gave 12 before connecting, so this check runs
    // only after the session check.
    EXPECT_EQ(client.CheckRoomArgument(0), 3);
    EXPECT_EQ(client.CheckRoomArgument(7), 0);
    // Index 9 is refused and index 0 accepted; the value text "abc" is not rejected at this point.
    EXPECT_EQ(client.SetTimeout(9, "1"), 3);
    EXPECT_EQ(client.SetTimeout(0, "1"), 0);
    EXPECT_EQ(client.SetTimeout(1, "abc"), 0);
    EXPECT_EQ(client.QueryTimeout(), 0);
    // A null first argument is refused even on a connected session; a later test shows that a
    // valid call does send.
    EXPECT_EQ(client.SendDeviceInfo(nullptr, "p", nullptr), 3);
    // Nothing above reached the server, including the calls that returned 0.
    EXPECT_EQ(session.TakeSent(), "");

    char name[32] = {};
    // A 32-byte buffer holds the domain and its terminator.
    EXPECT_EQ(client.GetServerName(name, sizeof name), 0);
    EXPECT_STREQ(name, FakeSession::kDomain);
}

// A text is handed out with its terminator or not at all: a buffer it would fill exactly is
// refused and left holding an empty text.
TEST(CXmppClientChecks, BuffersGetTheTerminatorOrARefusal) {
    FakeSession session;
    session.Connect();
    CXmppClient& client = session.client();
    // The domain's length without its terminator. If it were 12, a length of 12 is refused and 13
    // is accepted.
    const int domainLength = static_cast<int>(std::strlen(FakeSession::kDomain));
    std::string buffer(64, 'x');
    // No room for '\0', so the call is refused with 3, yet byte 0 is still set to '\0' and the
    // caller never sees the old 'x' text.
    EXPECT_EQ(client.GetServerName(buffer.data(), domainLength), 3);
    EXPECT_EQ(buffer[0], '\0');
    buffer.assign(64, 'x');
    // One more byte is enough for the whole domain and its terminator.
    EXPECT_EQ(client.GetServerName(buffer.data(), domainLength + 1), 0);
    EXPECT_STREQ(buffer.c_str(), FakeSession::kDomain);

    // MIREVAL_HOME must name a writable folder in the environment.
    const std::string path = std::string(std::getenv("MIREVAL_HOME")) + "/terminated.txt";
    // Opening with "wb" and closing at once leaves an empty file there, replacing any earlier
    // contents.
    FILE* file = std::fopen(path.c_str(), "wb");
    ASSERT_NE(file, nullptr);
    std::fclose(file);
    buffer.assign(64, 'x');
    // 40 bytes hold the 40 hex digits but not the terminator, so the call is refused.
    EXPECT_EQ(client.HashFile(path.c_str(), buffer.data(), 40), 3);
    // Unlike GetServerName, a refused hash leaves the buffer untouched; not even byte 0 is
    // cleared.
    EXPECT_EQ(buffer.substr(0, 40), std::string(40, 'x')) << "a refused hash writes nothing";
    // 41 bytes, the 40 digits plus '\0', is the smallest size accepted.
    EXPECT_EQ(client.HashFile(path.c_str(), buffer.data(), 41), 0);
    EXPECT_STREQ(buffer.c_str(), "da39a3ee5e6b4b0d3255bfef95601890afd80709");
}

TEST(CXmppClientChecks, DeviceInfoGoesToTheServerAsOneEscapedElement) {
    FakeSession session;
    session.Connect();
    // Discards the login traffic so only the device-info stanza is inspected.
    session.TakeSent();
    // The quote and the angle brackets must come out as XML entities inside the attribute values,
    // and the null third argument must become an empty did attribute.
    EXPECT_EQ(session.client().SendDeviceInfo("a'b", "p<1>", nullptr), 0);
    std::string sent = session.TakeSent();
    EXPECT_NE(sent.find("<a xmlns='x:a' cpn='a&apos;b' pid='p&lt;1&gt;' did=''/>"),
              std::string::npos)
        << sent;
    // The stanza is addressed to the service domain.
    EXPECT_NE(sent.find("to='mireval.test'"), std::string::npos) << sent;
}

TEST(CXmppClientChecks, LogoutTellsTheServerAndReleasesTheSession) {
    FakeSession session;
    session.Connect();
    session.TakeSent();
    EXPECT_EQ(session.client().Logout(), 0);
    // Logout sends this iq to the domain before it drops the session.
    EXPECT_NE(session.TakeSent().find(
                  "<iq type='set' to='mireval.test'><session xmlns='xmpp:logout'/></iq>"),
              std::string::npos);
    // After logout the session pointer is null and IsConnected gives 12, as in the state table's
    // not-connected column.
    EXPECT_EQ(session.client().Session(), nullptr);
    EXPECT_EQ(session.client().IsConnected(), 12);
    // A second Logout with no session still returns 0 and sends nothing.
    EXPECT_EQ(session.client().Logout(), 0);
    EXPECT_EQ(session.TakeSent(), "");
}

TEST(CXmppClientChecks, HashFileGivesTheSha1Text) {
    std::string path = std::string(std::getenv("MIREVAL_HOME")) + "/abc.txt";
    FILE* file = std::fopen(path.c_str(), "wb");
    ASSERT_NE(file, nullptr);
    std::fputs("abc", file);
    std::fclose(file);

    // This test never connects; hashing works on a fresh FakeSession.
    FakeSession session;
    // 40 hex characters plus the terminator.
    char hash[41] = {};
    EXPECT_EQ(session.client().HashFile(path.c_str(), hash, sizeof hash), 0);
    EXPECT_STREQ(hash, "a9993e364706816aba3e25717850c26c9cd0d89d");
}

TEST(CXmppClientChecks, TheGlobalPointsAtTheOneClient) {
    // The global must already point at a CXmppClient when the tests run.
    ASSERT_NE(ixmppClient, nullptr);
    EXPECT_NE(dynamic_cast<CXmppClient*>(ixmppClient), nullptr);
    // Logout returns 0 whatever the global client's session state, as the state table shows for
    // Logout.
    EXPECT_EQ(ixmppClient->Logout(), 0);
}

}  // namespace
