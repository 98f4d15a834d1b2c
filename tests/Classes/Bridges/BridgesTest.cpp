/*
 * Tests the bridges that turn the messaging core's C-style callbacks into program notifications or
 * delegate calls. Each bridge is driven directly with C strings and records, while a PostRecorder
 * watches the default NotificationCenter. A test then checks that exactly one notification went
 * out with the expected name, a null object and the expected userInfo, or that none did. Several
 * tests overwrite the caller's buffers after a call to show texts are copied, and check that a
 * delegate set through a lease stops being called once the lease ends. Others check that large
 * pictures pass through ReceivedFileQueue, whose preview work finishes through the main queue
 * emptied by drainUntil.
 */
#include "Classes/Bridges/ConnectHandler.h"
#include "Classes/Bridges/CoreLogBridge.h"
#include "Classes/Bridges/MUCRoomRecvHandler.h"
#include "Classes/Bridges/MessageRecvHandler.h"
#include "Classes/Bridges/NotificationNames.h"
#include "Classes/Bridges/ReceivedFileQueue.h"
#include "Classes/Bridges/RosterRecvHandler.h"
#include "Classes/Bridges/UserInfoRecvHandler.h"
#include "core/OfflineFileInfo.h"
#include "core/ReceivedFileInfo.h"
#include "core/RoomInfoRecord.h"
#include "core/UserInfoRecord.h"
#include "platform/foundation/Bundle.h"
#include "platform/foundation/MainQueue.h"
#include "platform/foundation/NotificationCenter.h"

#include <QDateTime>
#include <QDir>
#include <QFileInfo>
#include <QImage>
#include <QTemporaryDir>
#include <QTimeZone>

#include <QStringList>

#include <chrono>
#include <cstring>
#include <functional>
#include <optional>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

namespace {

// Records every notification posted while it lives.
class PostRecorder {
  public:
    // An empty name and a null object register for every notification from any sender. The tests
    // read posts right after each call, so posting reaches the recorder before the call returns.
    PostRecorder() {
        token_ = foundation::NotificationCenter::defaultCenter().addObserver(
            QString(), nullptr, [this](const foundation::Notification& n) { posts.push_back(n); });
    }
    // Removes the observer so no later post pushes into the vector of a destroyed recorder.
    ~PostRecorder() { foundation::NotificationCenter::defaultCenter().removeObserver(token_); }
    std::vector<foundation::Notification> posts;

  private:
    foundation::NotificationCenter::Token token_ = 0;
};

// One scripted bridge call. An empty name means the call must post nothing; otherwise exactly one
// post with that name and an equal userInfo is required.
struct BridgeCase {
    const char* what;
    std::function<void()> call;
    std::optional<QString> name;  // none: nothing is posted
    QVariantMap userInfo;
};

// Each case gets a fresh recorder, so counts never carry over between cases, and SCOPED_TRACE
// labels any failure with the case's text.
void expectPosts(const std::vector<BridgeCase>& cases) {
    for (const BridgeCase& c : cases) {
        SCOPED_TRACE(c.what);
        PostRecorder recorder;
        c.call();
        if (!c.name) {
            EXPECT_TRUE(recorder.posts.empty());
            continue;
        }
        // ASSERT_EQ returns from expectPosts itself, so a wrong count also skips the cases after
        // it in the same list.
        ASSERT_EQ(recorder.posts.size(), 1u);
        EXPECT_EQ(recorder.posts[0].name, *c.name);
        EXPECT_EQ(recorder.posts[0].object, nullptr);
        EXPECT_EQ(recorder.posts[0].userInfo, c.userInfo);
    }
}

// Wraps a QStringList in a QVariant, so expected list entries have the same type as the ones the
// bridges post.
QVariant list(const QStringList& texts) {
    return texts;
}

// NotificationType codes in these cases: 9 connecting, 0 logged in, 1 connection error, 7 version,
// 2 SMS code, 3 SMS code error, 8 profile incomplete. A version posts only when its text is
// non-empty and non-null, and the notes never appear in userInfo. Register errors, prt values and
// server lists post nothing.
TEST(ConnectHandlerTest, EventsBecomeConnectNotifications) {
    ConnectHandler bridge;
    const QString name = ConnectServerNotification;
    expectPosts({
        {"connecting", [&] { bridge.OnConnecting(); }, name, {{"NotificationType", 9}}},
        {"logged in", [&] { bridge.OnLoggedIn(); }, name, {{"NotificationType", 0}}},
        {"connection error",
         [&] { bridge.OnConnectionError(23); },
         name,
         {{"NotificationType", 1}, {"ErrorNumber", 23}}},
        {"version",
         [&] { bridge.OnVersionInfo("2.10", 1, "notes"); },
         name,
         {{"NotificationType", 7}, {"MustUpdate", true}, {"Version", "2.10"}}},
        {"version, no update needed",
         [&] { bridge.OnVersionInfo("3.0", 0, nullptr); },
         name,
         {{"NotificationType", 7}, {"MustUpdate", false}, {"Version", "3.0"}}},
        {"empty version", [&] { bridge.OnVersionInfo("", 1, "x"); }, std::nullopt, {}},
        {"missing version", [&] { bridge.OnVersionInfo(nullptr, 1, "x"); }, std::nullopt, {}},
        {"SMS code received",
         [&] { bridge.OnAuthCode("4711", 0, 0); },
         name,
         {{"NotificationType", 2}, {"AuthCode", "4711"}}},
        {"SMS code request failed",
         [&] { bridge.OnAuthCodeError(13); },
         name,
         {{"NotificationType", 3}, {"ErrorCode", 13}}},
        {"profile incomplete",
         [&] { bridge.OnProfileIncomplete(); },
         name,
         {{"NotificationType", 8}}},
        {"register error", [&] { bridge.OnRegisterError(26); }, std::nullopt, {}},
        {"prt value", [&] { bridge.OnPrtValue(4); }, std::nullopt, {}},
        {"server list", [&] { bridge.OnServerList(nullptr, 0); }, std::nullopt, {}},
    });
}

// Records what the login screen is told.
class RecordingLoginScreen : public UserLoginDelegate {
  public:
    void registerSuccessed() override { calls << "registerSuccessed"; }
    void registerFailed() override { calls << "registerFailed"; }
    void registerError(int code) override { calls << QStringLiteral("registerError %1").arg(code); }
    void alreadyRegistered() override { calls << "alreadyRegistered"; }
    void loginFailed(int code) override { calls << QStringLiteral("loginFailed %1").arg(code); }
    void setPasswordSuccessed() override { calls << "setPasswordSuccessed"; }
    void setPasswordFailed() override { calls << "setPasswordFailed"; }
    void passwordSetted() override { calls << "passwordSetted"; }
    // OnResetPassword(2) reaches this as true, which arg prints as 1, as the expected call list
    // shows.
    void resetPassword(bool reset) override {
        calls << QStringLiteral("resetPassword %1").arg(reset);
    }
    void password(const QString& text) override { calls << "password " + text; }
    void invalidUser() override { calls << "invalidUser"; }
    void authCode(const QString& code, bool resetted, bool invalid) override {
        calls << QStringLiteral("authCode %1 %2 %3").arg(code).arg(resetted).arg(invalid);
    }
    void authCodeError(int code) override { calls << QStringLiteral("authCodeError %1").arg(code); }
    // One text per delegate call, in arrival order, with the arguments formatted in, so order and
    // values compare as a single list.
    QStringList calls;
};

// Calls each account event once. The password and code buffers are overwritten right after their
// calls, so a delegate or post that kept the core's pointer would show x's instead of the text.
void callEveryAccountEvent(ConnectHandler& bridge) {
    char password[] = "secret";
    char code[] = "4711";
    bridge.OnRegisterSucceeded();
    bridge.OnRegisterFailed();
    bridge.OnAlreadyRegistered();
    bridge.OnLoginFailed(3);
    bridge.OnSetPasswordSucceeded();
    bridge.OnSetPasswordFailed();
    bridge.OnPasswordSet();
    bridge.OnResetPassword(2);
    bridge.OnPassword(password);
    // From here on the password buffer holds only x's; "password secret" in the call list shows
    // the delegate got a copy.
    std::memset(password, 'x', std::strlen(password));
    bridge.OnInvalidUser();
    bridge.OnAuthCode(code, 0, 1);
    std::memset(code, 'x', std::strlen(code));
    bridge.OnAuthCodeError(21);
    bridge.OnRegisterError(16);
}

// The lease from setDelegate keeps the screen as delegate for the whole test. Every account event
// must reach it in order, including register errors, which post nothing.
TEST(ConnectHandlerTest, AccountEventsReachTheDelegateWithCopiedTexts) {
    ConnectHandler bridge;
    RecordingLoginScreen screen;
    const ConnectHandler::DelegateLease lease = bridge.setDelegate(screen);
    PostRecorder recorder;
    callEveryAccountEvent(bridge);
    EXPECT_EQ(screen.calls,
              QStringList({"registerSuccessed", "registerFailed", "alreadyRegistered",
                           "loginFailed 3", "setPasswordSuccessed", "setPasswordFailed",
                           "passwordSetted", "resetPassword 1", "password secret", "invalidUser",
                           "authCode 4711 0 1", "authCodeError 21", "registerError 16"}));
    // The SMS-code answers are also posted for the hub, the code copied before the core's
    // buffer changed; no other account event is posted.
    ASSERT_EQ(recorder.posts.size(), 2u);
    // The code is "4711" although the buffer was overwritten after OnAuthCode, so the post carries
    // its own copy.
    EXPECT_EQ(recorder.posts[0].userInfo,
              QVariantMap({{"NotificationType", 2}, {"AuthCode", "4711"}}));
    EXPECT_EQ(recorder.posts[1].userInfo,
              QVariantMap({{"NotificationType", 3}, {"ErrorCode", 21}}));
}

// The lease ends with its block, which clears the delegate. Later events are dropped instead of
// reaching the screen.
TEST(ConnectHandlerTest, ADelegateThatWentAwayIsNotCalled) {
    ConnectHandler bridge;
    RecordingLoginScreen gone;
    { const ConnectHandler::DelegateLease lease = bridge.setDelegate(gone); }
    EXPECT_EQ(bridge.delegate(), nullptr);
    callEveryAccountEvent(bridge);  // nobody to tell: dropped
    EXPECT_TRUE(gone.calls.isEmpty());
}

// Two screens lease the bridge in turn. Ending the earlier login lease after the password screen
// took over must leave the password screen in place.
TEST(ConnectHandlerTest, AnEarlierScreenGoingAwayLeavesTheLaterOneInPlace) {
    ConnectHandler bridge;
    RecordingLoginScreen login;
    RecordingLoginScreen password;
    auto loginLease = std::make_optional(bridge.setDelegate(login));
    ConnectHandler::DelegateLease passwordLease = bridge.setDelegate(password);
    loginLease.reset();
    bridge.OnInvalidUser();
    EXPECT_TRUE(login.calls.isEmpty());
    EXPECT_EQ(password.calls, QStringList{"invalidUser"});

    // Moving a lease hands over the duty to clear. Releasing the moved-from lease changes nothing,
    // while releasing the moved one clears the delegate.
    ConnectHandler::DelegateLease moved = std::move(passwordLease);
    passwordLease.release();  // the moved-from lease holds nothing
    EXPECT_EQ(bridge.delegate(), &password);
    moved.release();
    EXPECT_EQ(bridge.delegate(), nullptr);
}

// The sink gets one list per valid answer, in order, with texts copied: the first host survives
// the overwrite.
TEST(ConnectHandlerTest, ServerListAnswerReachesItsKeeperInOrder) {
    ConnectHandler bridge;
    std::vector<QStringList> answers;
    bridge.setServerListSink([&](const QStringList& hosts) { answers.push_back(hosts); });
    char first[] = "a.example.net";
    const char* hosts[] = {first, "b.example.net"};
    bridge.OnServerList(hosts, 2);
    std::memset(first, 'x', std::strlen(first));
    bridge.OnServerList(hosts, 0);
    // A zero or negative count, or a null array, delivers nothing to the sink.
    bridge.OnServerList(hosts, -1);
    bridge.OnServerList(nullptr, 3);
    ASSERT_EQ(answers.size(), 1u);
    EXPECT_EQ(answers[0], QStringList({"a.example.net", "b.example.net"}));
}

// NotifType codes: 0 roster, 1 friend request, 2 presence, 3 added, 4 add failed, 5 removed, 6
// remove failed, 7 black list, 8 black-list add failed, 9 black-list remove failed. A null name
// becomes "" in the name list. Empty or null optional texts such as nickname, message or model are
// left out. An empty roster posts only type and count, while an empty black list posts an empty
// jids list. A missing jid or a zero failed count posts nothing.
TEST(RosterRecvHandlerTest, EventsBecomeRosterNotifications) {
    RosterRecvHandler bridge;
    const QString name = HandlerRosterRecvNotification;
    const char* jids[] = {"1@s", "2@s"};
    const char* names[] = {"Ann", nullptr};
    expectPosts({
        {"roster",
         [&] { bridge.OnRoster(jids, names, 2); },
         name,
         {{"NotifType", 0},
          {"jid", list({"1@s", "2@s"})},
          {"name", list({"Ann", ""})},
          {"count", 2}}},
        {"empty roster",
         [&] { bridge.OnRoster(nullptr, nullptr, 0); },
         name,
         {{"NotifType", 0}, {"count", 0}}},
        {"friend request",
         [&] { bridge.OnFriendRequest("1@s", "Ann", "hi"); },
         name,
         {{"NotifType", 1}, {"jid", "1@s"}, {"Nickname", "Ann"}, {"Msg", "hi"}}},
        {"friend request, bare",
         [&] { bridge.OnFriendRequest("1@s", "", nullptr); },
         name,
         {{"NotifType", 1}, {"jid", "1@s"}}},
        {"friend request, no jid",
         [&] { bridge.OnFriendRequest("", "Ann", "hi"); },
         std::nullopt,
         {}},
        {"presence",
         [&] { bridge.OnPresence("1@s", 1, 2, "phone", "2.9"); },
         name,
         {{"NotifType", 2},
          {"jid", "1@s"},
          {"Status", 1},
          {"SystemType", 2},
          {"CurrentVersion", "2.9"},
          {"Model", "phone"}}},
        {"presence, no model",
         [&] { bridge.OnPresence("1@s", 0, 0, "", nullptr); },
         name,
         {{"NotifType", 2},
          {"jid", "1@s"},
          {"Status", 0},
          {"SystemType", 0},
          {"CurrentVersion", ""}}},
        {"presence, no jid", [&] { bridge.OnPresence(nullptr, 1, 1, "m", "v"); }, std::nullopt, {}},
        {"friend added",
         [&] { bridge.OnFriendAdded("1@s", "item"); },
         name,
         {{"NotifType", 3}, {"jid", "1@s"}}},
        {"add failed",
         [&] { bridge.OnAddFriendFailed("1@s"); },
         name,
         {{"NotifType", 4}, {"jid", "1@s"}}},
        {"removed",
         [&] { bridge.OnFriendRemoved("1@s"); },
         name,
         {{"NotifType", 5}, {"jid", "1@s"}}},
        {"remove failed",
         [&] { bridge.OnRemoveFriendFailed("1@s"); },
         name,
         {{"NotifType", 6}, {"jid", "1@s"}}},
        {"removed, empty jid", [&] { bridge.OnFriendRemoved(""); }, std::nullopt, {}},
        {"black list",
         [&] { bridge.OnBlackList(jids, 2); },
         name,
         {{"NotifType", 7}, {"jids", list({"1@s", "2@s"})}, {"count", 2}}},
        {"empty black list",
         [&] { bridge.OnBlackList(nullptr, 0); },
         name,
         {{"NotifType", 7}, {"jids", list({})}, {"count", 0}}},
        {"black-list add failed",
         [&] { bridge.OnBlackListAddFailed(jids, 1); },
         name,
         {{"NotifType", 8}, {"jids", list({"1@s"})}}},
        {"black-list add failed, none",
         [&] { bridge.OnBlackListAddFailed(jids, 0); },
         std::nullopt,
         {}},
        {"black-list remove failed",
         [&] { bridge.OnBlackListRemoveFailed("2@s"); },
         name,
         {{"NotifType", 9}, {"jid", "2@s"}}},
    });
}

// The same array serves as jids and names. Overwriting the one buffer afterwards shows the posted
// list holds its own copy.
TEST(RosterRecvHandlerTest, ObserversKeepTheirTextsAfterTheCoreReusesItsBuffer) {
    RosterRecvHandler bridge;
    PostRecorder recorder;
    char jid[] = "1@s";
    const char* jids[] = {jid};
    bridge.OnRoster(jids, jids, 1);
    std::memset(jid, 'x', std::strlen(jid));
    ASSERT_EQ(recorder.posts.size(), 1u);
    EXPECT_EQ(recorder.posts[0].userInfo.value("jid").toStringList(), QStringList{"1@s"});
}

// MessageType codes: 0 text, 1 image, 2 voice, 3 the bare record's kind, 6 vibrate. Status codes:
// 7 acked, 6 send failed, 8 transfer cancelled, 9 transfer failed, 10 send cancelled, and a signal
// posts its own number. The stamp form is "yyyyMMddTHH:mm:ss", read as UTC. A stamp that fails to
// parse, names a day or hour that does not exist, is cut short or holds a sign drops only
// MessageTime; the message still posts.
TEST(MessageRecvHandlerTest, EventsBecomeMessageNotifications) {
    MessageRecvHandler bridge;
    const QString message = HandleMessageNotification;
    const QString status = HandleMessageStatusNotification;
    const QString newFile = HaveNewFileNotification;
    const QString progress = HanldeFileProgressNotification;
    // The UTC instant the well-formed stamp "20260102T03:04:05" must become.
    const QDateTime stamp(QDate(2026, 1, 2), QTime(3, 4, 5), QTimeZone::utc());
    ReceivedFileInfo original{.from = "1@s", .path = "/f/a.jpg", .hash = "h", .kind = 1};
    ReceivedFileInfo preview = original;
    // A non-zero os marks the image as a preview. Its post sets OrgiImgFile false and adds
    // OrgiImgPath, while the original image of kind 1 gets OrgiImgFile true.
    preview.os = 1;
    ReceivedFileInfo voice{
        .from = "1@s", .path = "/f/v.wav", .hash = "h", .kind = 2, .downloadedPath = "/f/v.spx"};
    // A record with only a kind still posts, with nothing but MessageType and OrgiImgFile.
    ReceivedFileInfo bare{.kind = 3};
    expectPosts({
        {"live message",
         [&] { bridge.OnMessage("1@s", "hi", nullptr); },
         message,
         {{"UserJid", "1@s"}, {"MessageText", "hi"}, {"MessageType", 0}}},
        {"stored message",
         [&] { bridge.OnMessage("1@s", "hi", "20260102T03:04:05"); },
         message,
         {{"UserJid", "1@s"}, {"MessageText", "hi"}, {"MessageType", 0}, {"MessageTime", stamp}}},
        {"stamp that does not parse",
         [&] { bridge.OnMessage("1@s", "hi", "yesterday"); },
         message,
         {{"UserJid", "1@s"}, {"MessageText", "hi"}, {"MessageType", 0}}},
        {"stamp of a day that does not exist",
         [&] { bridge.OnMessage("1@s", "hi", "20260230T03:04:05"); },
         message,
         {{"UserJid", "1@s"}, {"MessageText", "hi"}, {"MessageType", 0}}},
        {"stamp of an hour that does not exist",
         [&] { bridge.OnMessage("1@s", "hi", "20260102T24:04:05"); },
         message,
         {{"UserJid", "1@s"}, {"MessageText", "hi"}, {"MessageType", 0}}},
        {"stamp cut short",
         [&] { bridge.OnMessage("1@s", "hi", "20260102T03:04:0"); },
         message,
         {{"UserJid", "1@s"}, {"MessageText", "hi"}, {"MessageType", 0}}},
        {"stamp with a sign in a field",
         [&] { bridge.OnMessage("1@s", "hi", "2026-102T03:04:05"); },
         message,
         {{"UserJid", "1@s"}, {"MessageText", "hi"}, {"MessageType", 0}}},
        {"empty text", [&] { bridge.OnMessage("1@s", "", nullptr); }, std::nullopt, {}},
        {"no sender", [&] { bridge.OnMessage(nullptr, "hi", nullptr); }, std::nullopt, {}},
        {"acked",
         [&] { bridge.OnMessageAcked("1@s", "hi"); },
         status,
         {{"StatusFrom", false}, {"Status", 7}, {"Jid", "1@s"}, {"Message", "hi"}}},
        {"send failed",
         [&] { bridge.OnMessageSendFailed("1@s", "hi"); },
         status,
         {{"StatusFrom", false}, {"Status", 6}, {"Jid", "1@s"}, {"Message", "hi"}}},
        {"acked, empty text", [&] { bridge.OnMessageAcked("1@s", ""); }, std::nullopt, {}},
        {"signal",
         [&] { bridge.OnMessageSignal("1@s", 2, nullptr); },
         status,
         {{"StatusFrom", false}, {"Status", 2}, {"Jid", "1@s"}}},
        {"signal with hash",
         [&] { bridge.OnMessageSignal("1@s", 5, "h"); },
         status,
         {{"StatusFrom", false}, {"Status", 5}, {"Jid", "1@s"}, {"FileHash", "h"}}},
        {"new file",
         [&] { bridge.OnNewFile("1@s", "h", 1); },
         newFile,
         {{"FileFrom", false}, {"JID", "1@s"}, {"FileHash", "h"}, {"Type", 1}}},
        {"new file, no hash", [&] { bridge.OnNewFile("1@s", "", 1); }, std::nullopt, {}},
        {"original image",
         [&] { bridge.OnFileReceived(&original); },
         message,
         {{"MessageType", 1},
          {"OrgiImgFile", true},
          {"UserJid", "1@s"},
          {"MessageText", "/f/a.jpg"},
          {"FileHash", "h"}}},
        {"image preview",
         [&] { bridge.OnFileReceived(&preview); },
         message,
         {{"MessageType", 1},
          {"OrgiImgFile", false},
          {"UserJid", "1@s"},
          {"MessageText", "/f/a.jpg"},
          {"OrgiImgPath", "/f/a.jpg"},
          {"FileHash", "h"}}},
        {"voice clip",
         [&] { bridge.OnFileReceived(&voice); },
         message,
         {{"MessageType", 2},
          {"OrgiImgFile", false},
          {"UserJid", "1@s"},
          {"MessageText", "/f/v.wav"},
          {"FileHash", "h"},
          {"VoiceEncodeFilePath", "/f/v.spx"}}},
        {"bare file",
         [&] { bridge.OnFileReceived(&bare); },
         message,
         {{"MessageType", 3}, {"OrgiImgFile", false}}},
        {"no file", [&] { bridge.OnFileReceived(nullptr); }, std::nullopt, {}},
        {"vibrate",
         [&] { bridge.OnVibrate("1@s"); },
         message,
         {{"UserJid", "1@s"}, {"MessageType", 6}}},
        {"ui notice", [&] { bridge.OnUiNotice(0, "body"); }, std::nullopt, {}},
        {"send progress",
         [&] { bridge.OnFileSendProgress("/f/a", "h", "1@s", 10, 20); },
         progress,
         {{"ProgressType", false},
          {"JID", "1@s"},
          {"FilePath", "/f/a"},
          {"FileHash", "h"},
          {"SendSize", 10},
          {"FileSize", 20}}},
        {"send progress, no hash",
         [&] { bridge.OnFileSendProgress("/f/a", nullptr, "1@s", 1, 2); },
         std::nullopt,
         {}},
        {"receive progress",
         [&] { bridge.OnFileReceiveProgress("h", "1@s", 5, 9); },
         progress,
         {{"ProgressType", true}, {"FileHash", "h"}, {"SendSize", 5}, {"FileSize", 9}}},
        {"transfer cancelled",
         [&] { bridge.OnFileTransferCancelled("/f/a", "h", "1@s"); },
         status,
         {{"StatusFrom", false},
          {"Status", 8},
          {"Jid", "1@s"},
          {"FilePath", "/f/a"},
          {"FileHash", "h"}}},
        {"transfer failed",
         [&] { bridge.OnFileTransferFailed("h", "1@s"); },
         status,
         {{"StatusFrom", false}, {"Status", 9}, {"Jid", "1@s"}, {"FileHash", "h"}}},
        {"send cancelled",
         [&] { bridge.OnFileSendCancelled("h", "1@s"); },
         status,
         {{"StatusFrom", false}, {"Status", 10}, {"Jid", "1@s"}, {"FileHash", "h"}}},
        {"send cancelled, no jid", [&] { bridge.OnFileSendCancelled("h", ""); }, std::nullopt, {}},
    });
}

// Three offers give three separate posts in order, each with its own OfflineFile map. Fields an
// offer leaves out, such as the group numbers of the first, appear as 0. The first hash is
// overwritten after the call and must still read "h1".
TEST(MessageRecvHandlerTest, EachFileOfferIsPostedInOrderWithItsOwnCopies) {
    MessageRecvHandler bridge;
    PostRecorder recorder;
    char hash[] = "h1";
    const OfflineFileInfo offers[] = {
        {.from = "1@s", .hash = hash, .name = "a.jpg", .time = "t", .kind = 1, .size = 10},
        {.from = "2@s", .hash = "h2", .kind = 2, .groupId = 4, .groupCount = 2, .groupIndex = 1},
        {.from = "3@s", .hash = "h3"}};
    bridge.OnFileOffers(offers, 3);
    std::memset(hash, 'x', std::strlen(hash));
    // A count of zero posts nothing, so the recorder stays at three.
    bridge.OnFileOffers(offers, 0);
    ASSERT_EQ(recorder.posts.size(), 3u);
    QStringList hashes;
    for (const foundation::Notification& n : recorder.posts) {
        EXPECT_EQ(n.name, HaveNewFileNotification);
        hashes << n.userInfo.value("OfflineFile").toMap().value("FileHash").toString();
    }
    EXPECT_EQ(hashes, QStringList({"h1", "h2", "h3"}));
    EXPECT_EQ(recorder.posts[0].userInfo.value("OfflineFile").toMap(),
              QVariantMap({{"From", "1@s"},
                           {"FileHash", "h1"},
                           {"FileName", "a.jpg"},
                           {"Time", "t"},
                           {"Type", 1},
                           {"FileSize", 10},
                           {"GroupId", 0},
                           {"GroupCount", 0},
                           {"GroupIndex", 0}}));
    EXPECT_EQ(recorder.posts[1].userInfo.value("OfflineFile").toMap().value("GroupCount"), 2);
}

// A profile posts keys only for its non-empty fields: the empty nickname of the one-entry record
// is left out. Photos post as a list of two-text lists. A refusal posts Result false with the jid,
// and a registered query of ("", 0) posts Result false with UserName "Timeout". UploadResult
// codes: 0 upload progress, 1 cancel with reason 4, 2 cancel with reason 13 (with the hash), 3
// download progress, 4 downloaded, 5 failed, 6 delete answered 0, 7 delete answered 1. A missing
// path, hash or jid posts nothing.
TEST(UserInfoRecvHandlerTest, EventsBecomeProfileAndAlbumNotifications) {
    UserInfoRecvHandler bridge;
    const QString profile = UpdateRosterInfoNotification;
    const QString album = UploadUserAvatatrNotification;
    UserInfoRecord full{.jid = "1@s",
                        .nickname = "Ann",
                        .avatarPath = "/p/a.jpg",
                        .avatarHash = "a",
                        .province = "P",
                        .city = "C",
                        .sex = "Girl",
                        .birthday = "1990",
                        .signature = "sig",
                        .photos = {{"a", "10"}, {"b", "20"}}};
    UserInfoRecord oneEntry{.jid = "2@s", .nickname = "", .photos = {{"a", "10"}}};
    UserInfoRecord noJid{.nickname = "Ann"};
    expectPosts({
        {"profile",
         [&] { bridge.OnUserInfo(&full); },
         profile,
         {{"userjid", "1@s"},
          {"NickName", "Ann"},
          {"Province", "P"},
          {"City", "C"},
          {"Sex", "Girl"},
          {"Brithday", "1990"},
          {"Signature", "sig"},
          {"IconPath", "/p/a.jpg"},
          {"PhotoHash", "a"},
          {"UserPhotos", QVariantList{QStringList{"a", "10"}, QStringList{"b", "20"}}},
          {"Result", true}}},
        {"profile with one album entry",
         [&] { bridge.OnUserInfo(&oneEntry); },
         profile,
         {{"userjid", "2@s"},
          {"UserPhotos", QVariantList{QStringList{"a", "10"}}},
          {"Result", true}}},
        {"profile without jid", [&] { bridge.OnUserInfo(&noJid); }, std::nullopt, {}},
        {"no profile", [&] { bridge.OnUserInfo(nullptr); }, std::nullopt, {}},
        {"profile refused",
         [&] { bridge.OnUserInfoResult(0, "1@s", 1404); },
         profile,
         {{"userjid", "1@s"}, {"Result", false}}},
        {"profile refused, no jid", [&] { bridge.OnUserInfoResult(0, "", 1); }, std::nullopt, {}},
        {"registered",
         [&] { bridge.OnRegisteredQueryResult("138", 1); },
         QString(QueryUserResultNotfication),
         {{"Result", true}, {"UserName", "138"}}},
        {"registered query timed out",
         [&] { bridge.OnRegisteredQueryResult("", 0); },
         QString(QueryUserResultNotfication),
         {{"Result", false}, {"UserName", "Timeout"}}},
        {"photo downloaded",
         [&] { bridge.OnPhotoDownloaded("1@s", "h", "/p/h.jpg", 0); },
         album,
         {{"UploadResult", 4},
          {"isHDImage", true},
          {"jid", "1@s"},
          {"photoHash", "h"},
          {"localPath", "/p/h.jpg"}}},
        {"photo downloaded, no path",
         [&] { bridge.OnPhotoDownloaded("1@s", "h", nullptr, 0); },
         std::nullopt,
         {}},
        {"upload progress",
         [&] { bridge.OnPhotoUploadProgress("/p/u.jpg", 3, 9); },
         album,
         {{"UploadResult", 0}, {"FilePathHD", "/p/u.jpg"}, {"SendSize", 3}, {"FileSize", 9}}},
        {"cancelled by the peer",
         [&] { bridge.OnPhotoTransferCancelled(nullptr, "h", 13); },
         album,
         {{"UploadResult", 2}, {"FileHash", "h"}}},
        {"cancelled otherwise",
         [&] { bridge.OnPhotoTransferCancelled(nullptr, nullptr, 4); },
         album,
         {{"UploadResult", 1}}},
        {"download progress",
         [&] { bridge.OnPhotoDownloadProgress("h", "1@s", 4, 8); },
         album,
         {{"UploadResult", 3}, {"FileHash", "h"}, {"RecvSize", 4}, {"FileSize", 8}}},
        {"transfer failed",
         [&] { bridge.OnPhotoTransferFailed("h", "1@s", 0); },
         album,
         {{"UploadResult", 5}, {"FileHash", "h"}}},
        {"deleted",
         [&] { bridge.OnPhotoDeleteResult("h", 0); },
         album,
         {{"UploadResult", 6}, {"FileHash", "h"}}},
        {"delete unanswered",
         [&] { bridge.OnPhotoDeleteResult("h", 1); },
         album,
         {{"UploadResult", 7}, {"FileHash", "h"}}},
        {"delete, no hash", [&] { bridge.OnPhotoDeleteResult("", 1); }, std::nullopt, {}},
    });
}

// The expected entries show the localized "Girl" text mapping to 2, "Boy" to 1 and a missing sex
// to 0. The photo count "7x" reads as 7, and an empty birthday as 0. UserTotle carries the total
// given, 40, and count the number of records, 3.
TEST(UserInfoRecvHandlerTest, OnlineUsersBecomePeopleEntries) {
    UserInfoRecvHandler bridge;
    // The sexes in the words of the program's own texts, as its profile screen stores them.
    const QByteArray girl = foundation::Bundle::mainBundle().localizedString("Girl").toUtf8();
    const QByteArray boy = foundation::Bundle::mainBundle().localizedString("Boy").toUtf8();
    const UserInfoRecord records[] = {
        {.jid = "1@s",
         .nickname = "Ann",
         .sex = girl.constData(),
         .birthday = "24",
         .signature = "s",
         .photoCount = "3"},
        {.jid = "2@s", .sex = boy.constData(), .birthday = "", .photoCount = "7x"},
        {.jid = "3@s"}};
    PostRecorder recorder;
    bridge.OnOnlineUsers(records, 3, 40);
    ASSERT_EQ(recorder.posts.size(), 1u);
    const foundation::Notification& n = recorder.posts[0];
    EXPECT_EQ(n.name, OnlineUserNotification);
    EXPECT_EQ(n.userInfo.value("UserTotle"), 40);
    EXPECT_EQ(n.userInfo.value("count"), 3);
    QList<UserObjectInfo> users;
    for (const QVariant& user : n.userInfo.value("UserInfo").toList())
        users << user.value<UserObjectInfo>();
    // UserObjectInfo must compare by value for this list comparison to check each field.
    EXPECT_EQ(users, QList<UserObjectInfo>({{"1@s", "Ann", "s", 2, 3, 24, ""},
                                            {"2@s", "", "", 1, 7, 0, ""},
                                            {"3@s", "", "", 0, 0, 0, ""}}));
}

// The nickname is cut to MaxNicknameLength and the signature to MaxSignatureLength. Sex "7"
// becomes 0, while "2" and "1" stay 2 and 1. Birthdays -1 and 99999 become 0 while 31 is kept, and
// photo count -4 becomes 0.
TEST(UserInfoRecvHandlerTest, HostileEntriesKeepWhatMakesSenseAndDropTheRest) {
    const std::string huge(100 * 1024, 'N');
    const std::string longSign(5000, 'S');
    const UserInfoRecord records[] = {
        {.jid = "1", .nickname = huge.c_str(), .sex = "7", .birthday = "-1"},
        {.jid = "2", .sex = "2", .birthday = "99999", .signature = longSign.c_str()},
        {.jid = "3", .sex = "1", .birthday = "31", .photoCount = "-4"}};
    PostRecorder recorder;
    UserInfoRecvHandler().OnOnlineUsers(records, 3, 3);
    ASSERT_EQ(recorder.posts.size(), 1u);
    QList<UserObjectInfo> users;
    for (const QVariant& user : recorder.posts[0].userInfo.value("UserInfo").toList())
        users << user.value<UserObjectInfo>();
    const QString cutName(UserInfoRecvHandler::MaxNicknameLength, u'N');
    const QString cutSign(UserInfoRecvHandler::MaxSignatureLength, u'S');
    EXPECT_EQ(users, QList<UserObjectInfo>({{"1", cutName, "", 0, 0, 0, ""},
                                            {"2", "", cutSign, 2, 0, 0, ""},
                                            {"3", "", "", 1, 0, 31, ""}}));
}

// A negative total with no records posts the QueryTimeOut object alone with an empty userInfo, so
// observers can tell an unanswered search from an empty one.
TEST(UserInfoRecvHandlerTest, AnUnansweredSearchPostsTheTimeOutObjectAlone) {
    UserInfoRecvHandler bridge;
    PostRecorder recorder;
    bridge.OnOnlineUsers(nullptr, 0, -1);
    ASSERT_EQ(recorder.posts.size(), 1u);
    EXPECT_EQ(recorder.posts[0].name, OnlineUserNotification);
    EXPECT_EQ(recorder.posts[0].object, UserInfoRecvHandler::QueryTimeOut);
    EXPECT_TRUE(recorder.posts[0].userInfo.isEmpty());
}

// NotifType codes: 0 message or file, 1 invitation, 2 room list, 3 member status, 4 subject and
// room information. A subject that is not valid UTF-8, a refused room information request and a
// server time post nothing. In room messages a non-null time makes IsHistoryMsg true even when it
// fails to parse, MsgTime appears only when it parses, and the last two arguments set
// QueriedLastMsg and MoreHistoryMsg. A message with empty text and sender, such as a history
// page's end, posts nothing.
TEST(MUCRoomRecvHandlerTest, EventsBecomeRoomNotifications) {
    MUCRoomRecvHandler bridge;
    const QString room = HandlerChatRoomMessageNotification;
    const char* names[] = {"r1", "r2"};
    const unsigned char owners[] = {1, 0};
    const RoomInfoRecord info{.memberCount = 5, .subject = "Talk"};
    const RoomInfoRecord brokenInfo{.memberCount = 5, .subject = "\xff\xfe"};
    // Built without a zone, so it is local time. Room times "yyyy-MM-dd HH:mm:ss" are thus read as
    // local, unlike the UTC stamps of one-to-one messages.
    const QDateTime sent(QDate(2026, 3, 4), QTime(5, 6, 7));
    ReceivedFileInfo voice{.from = "138",
                           .path = "/r/v.wav",
                           .hash = "h",
                           .kind = 2,
                           .room = "r1",
                           .downloadedPath = "/r/v.spx"};
    ReceivedFileInfo noRoom{.from = "138", .path = "/r/v.wav", .hash = "h", .kind = 2};
    expectPosts({
        {"room list",
         [&] { bridge.OnRoomList(names, owners, 2); },
         room,
         {{"NotifType", 2}, {"MUCRooms", list({"r1", "r2"})}}},
        {"room list, no names", [&] { bridge.OnRoomList(nullptr, nullptr, 0); }, std::nullopt, {}},
        {"members",
         [&] { bridge.OnRoomMembers("r1", names, 2); },
         QString(MUCRoomMemberNotifiction),
         {{"RoomJid", "r1"}, {"Members", list({"r1", "r2"})}}},
        {"members, none", [&] { bridge.OnRoomMembers("r1", names, 0); }, std::nullopt, {}},
        {"created",
         [&] { bridge.OnRoomCreated("r1"); },
         QString(CreateMUCRoomSuccessNotification),
         {{"RoomJid", "r1"}}},
        {"invitation",
         [&] { bridge.OnRoomInvitation("r1", "138@s"); },
         room,
         {{"NotifType", 1}, {"RoomJid", "r1"}, {"UserJid", "138@s"}}},
        {"invitation, no room", [&] { bridge.OnRoomInvitation("", "138@s"); }, std::nullopt, {}},
        {"member status",
         [&] { bridge.OnMemberStatus("r1", "138", 9); },
         room,
         {{"NotifType", 3}, {"RoomJid", "r1"}, {"UserName", "138"}, {"Statue", 9}}},
        {"member status, bare",
         [&] { bridge.OnMemberStatus(nullptr, "", 0); },
         room,
         {{"NotifType", 3}, {"Statue", 0}}},
        {"subject",
         [&] { bridge.OnRoomSubject("r1", "Talk"); },
         room,
         {{"NotifType", 4}, {"RoomJid", "r1"}, {"Subject", "Talk"}}},
        {"subject, empty", [&] { bridge.OnRoomSubject("r1", ""); }, std::nullopt, {}},
        {"room information",
         [&] { bridge.OnRoomInfo("r1", &info); },
         room,
         {{"NotifType", 4}, {"RoomJid", "r1"}, {"Subject", "Talk"}, {"Count", 5}}},
        {"room information, not UTF-8",
         [&] { bridge.OnRoomInfo("r1", &brokenInfo); },
         std::nullopt,
         {}},
        {"room information refused", [&] { bridge.OnRoomInfoFailed("r1"); }, std::nullopt, {}},
        {"live message",
         [&] { bridge.OnRoomMessage("r1", "138", "hi", nullptr, 0, 0); },
         room,
         {{"NotifType", 0},
          {"RoomJid", "r1"},
          {"MessageText", "hi"},
          {"MessageType", 0},
          {"PhoneNumber", "138"},
          {"IsHistoryMsg", false},
          {"QueriedLastMsg", false},
          {"MoreHistoryMsg", false}}},
        {"history message",
         [&] { bridge.OnRoomMessage("r1", "138", "hi", "2026-03-04 05:06:07", 1, 1); },
         room,
         {{"NotifType", 0},
          {"RoomJid", "r1"},
          {"MessageText", "hi"},
          {"MessageType", 0},
          {"PhoneNumber", "138"},
          {"MsgTime", sent},
          {"IsHistoryMsg", true},
          {"QueriedLastMsg", true},
          {"MoreHistoryMsg", true}}},
        {"history message, time that does not parse",
         [&] { bridge.OnRoomMessage("r1", "138", "hi", "soon", 0, 1); },
         room,
         {{"NotifType", 0},
          {"RoomJid", "r1"},
          {"MessageText", "hi"},
          {"MessageType", 0},
          {"PhoneNumber", "138"},
          {"IsHistoryMsg", true},
          {"QueriedLastMsg", false},
          {"MoreHistoryMsg", true}}},
        {"end of a history page",
         [&] { bridge.OnRoomMessage("r1", "", "", nullptr, 1, 0); },
         std::nullopt,
         {}},
        {"voice clip",
         [&] { bridge.OnRoomFileReceived(&voice); },
         room,
         {{"NotifType", 0},
          {"RoomJid", "r1"},
          {"MessageType", 2},
          {"PhoneNumber", "138"},
          {"FileHash", "h"},
          {"OrgiImgPath", "/r/v.wav"},
          {"MessageText", "/r/v.wav"},
          {"VoiceEncodeFilePath", "/r/v.spx"}}},
        {"file without room", [&] { bridge.OnRoomFileReceived(&noRoom); }, std::nullopt, {}},
        {"file offer",
         [&] { bridge.OnRoomFileOffer("r1", "138", "h", 1, "2026-03-04 05:06:07", 0, 1); },
         QString(HaveNewFileNotification),
         {{"FileFrom", true},
          {"RoomJid", "r1"},
          {"FileHash", "h"},
          {"PhoneNumber", "138"},
          {"Type", 1},
          {"MsgTime", sent},
          {"IsHistoryMsg", true},
          {"QueriedLastMsg", false},
          {"MoreHistoryMsg", true}}},
        {"file offer, no hash",
         [&] { bridge.OnRoomFileOffer("r1", "138", "", 1, nullptr, 0, 0); },
         std::nullopt,
         {}},
        {"file progress",
         [&] { bridge.OnRoomFileProgress("/r/a.jpg", "r1", 1, 2); },
         QString(HanldeFileProgressNotification),
         {{"RoomJid", "r1"}, {"FilePath", "/r/a.jpg"}, {"SendSize", 1}, {"FileSize", 2}}},
        {"file failed",
         [&] { bridge.OnRoomFileFailed("/r/a.jpg", "r1"); },
         QString(HandleMessageStatusNotification),
         {{"StatusFrom", true}, {"RoomJid", "r1"}, {"FilePath", "/r/a.jpg"}}},
        {"file failed, no path", [&] { bridge.OnRoomFileFailed("", "r1"); }, std::nullopt, {}},
        {"server time", [&] { bridge.OnServerTime("2026-03-04 05:06:07"); }, std::nullopt, {}},
    });
}

// Records the server times the city-room screen is given.
class RecordingRoomScreen : public MUCRoomDelegate {
  public:
    // Each time is appended in order, so the test can see which calls arrived.
    void getServerTime(const QString& time) override { times << time; }
    QStringList times;
};

// Only the first server time reaches the screen, and it arrives whole although its buffer is
// overwritten after the call. The empty time is dropped, and once the lease's block ends the
// screen is told nothing more.
TEST(MUCRoomRecvHandlerTest, ServerTimeReachesTheRoomScreenOnlyWhileItHoldsItsLease) {
    MUCRoomRecvHandler bridge;
    RecordingRoomScreen screen;
    char time[] = "2026-03-04 05:06:07";
    {
        const MUCRoomRecvHandler::DelegateLease lease = bridge.setDelegate(screen);
        bridge.OnServerTime(time);
        std::memset(time, '0', std::strlen(time));
        bridge.OnServerTime("");
    }
    bridge.OnServerTime("2027-01-01 00:00:00");
    EXPECT_EQ(screen.times, QStringList{"2026-03-04 05:06:07"});
}

// Writes a solid JPEG of the given size and returns its path. A failed save is reported, but the
// path is returned anyway.
QString writeImage(const QTemporaryDir& dir, const QString& name, int width, int height) {
    QImage image(width, height, QImage::Format_RGB32);
    image.fill(Qt::darkCyan);
    const QString path = dir.filePath(name);
    EXPECT_TRUE(image.save(path, "JPEG"));
    return path;
}

// A room image or a one-to-one picture's preview larger than a preview is shown through a
// small one written beside it (PicturePreview); the room's row keeps the image's own path too.
TEST(MUCRoomRecvHandlerTest, ALargeRoomImageIsShownThroughASmallPreviewBesideIt) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    // 320x240 is larger than a preview. A preview named with "P" after the stem and a .jpg suffix
    // is written beside it and posted as MessageText, while OrgiImgPath keeps the original.
    const QString large = writeImage(dir, "large.jpg", 320, 240);
    MUCRoomRecvHandler bridge;
    PostRecorder recorder;
    const QByteArray largePath = large.toUtf8();
    const ReceivedFileInfo image{
        .from = "138", .path = largePath.constData(), .hash = "h", .kind = 1, .room = "r1"};
    bridge.OnRoomFileReceived(&image);
    ASSERT_EQ(recorder.posts.size(), 1u);
    EXPECT_EQ(recorder.posts[0].userInfo.value("OrgiImgPath"), large);
    EXPECT_EQ(recorder.posts[0].userInfo.value("MessageText"), dir.filePath("largeP.jpg"));
}

// A grey PNG of `width` x `height`: small on disk, slow to decode.
QString writeGreyPng(const QTemporaryDir& dir, const QString& name, int width, int height) {
    // One byte per pixel in a single shade, so the file stays small while decoding still has to
    // process every pixel. The format follows the name's suffix.
    QImage grey(width, height, QImage::Format_Grayscale8);
    grey.fill(200);
    const QString path = dir.filePath(name);
    EXPECT_TRUE(grey.save(path));
    return path;
}

// Runs what other threads handed the main thread until `done` holds (at most 10 s).
bool drainUntil(const std::function<bool()>& done) {
    // The ten-second bound turns a preview that never finishes into a failed test instead of a
    // hang.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (!done() && std::chrono::steady_clock::now() < deadline) {
        // drain reports how many tasks it ran. When there were none, the thread yields so the
        // worker making the preview can get on.
        if (foundation::MainQueue::drain() == 0)
            std::this_thread::yield();
    }
    // done is checked once more after the loop, so a condition met by the last drain still counts,
    // and a timeout gives false.
    return done();
}

// What arrives as a picture's preview may be the whole picture: the chat is given a preview
// made from it. The original itself is reported as it came, after it. A picture whose
// preview takes longer than a frame to make is decoded off the main thread: the core's call
// returns at once, and every notice after it waits for it, whatever its kind. A file whose
// notice waits is confirmed by the store once stored, not by the core's receipt now.
TEST(MessageRecvHandlerTest, ALargePicturesPreviewIsShownThroughASmallOneMadeOffTheMainThread) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    writeGreyPng(dir, "huge.png", 4000, 3000);
    const struct {
        const char* picture;
        bool waits;
    } cases[] = {{"small.jpg", false}, {"huge.png", true}};
    // 1000x750 counts as quick to preview and posts at once. The 4000x3000 PNG written above is
    // slow and makes every notice wait.
    writeImage(dir, "small.jpg", 1000, 750);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.picture);
        const QByteArray path = dir.filePath(c.picture).toUtf8();
        MessageRecvHandler bridge;
        PostRecorder recorder;
        ReceivedFileInfo preview{.from = "1@s", .path = path.constData(), .hash = "h", .kind = 1};
        preview.os = 1;
        std::vector<int> confirmedLater;
        // The preview arrives first, then the original, then a voice clip. Each returns whether
        // its notice was held back to be confirmed by the store later.
        confirmedLater.push_back(bridge.OnFileReceivedUnconfirmed(&preview));
        ReceivedFileInfo original = preview;
        original.os = 0;
        confirmedLater.push_back(bridge.OnFileReceivedUnconfirmed(&original));
        const ReceivedFileInfo clip{.from = "1@s",
                                    .path = "/f/v.ogg",
                                    .hash = "v",
                                    .kind = 2,
                                    .downloadedPath = "/f/v.ogg"};
        confirmedLater.push_back(bridge.OnFileReceivedUnconfirmed(&clip));
        EXPECT_EQ(recorder.posts.empty(), c.waits);
        // All three calls give 1 when the notices wait, including the clip behind the picture, and
        // 0 when they went out at once.
        EXPECT_EQ(confirmedLater, std::vector<int>(3, c.waits ? 1 : 0));
        ASSERT_TRUE(drainUntil([&] { return recorder.posts.size() == 3; }));
        for (const auto& posted : recorder.posts)
            EXPECT_EQ(posted.userInfo.value("ConfirmFileWhenStored").toBool(), c.waits);
        const QString stem = QFileInfo(QString::fromUtf8(path)).completeBaseName();
        EXPECT_EQ(recorder.posts[0].userInfo.value("MessageText"), dir.filePath(stem + "P.jpg"));
        EXPECT_EQ(recorder.posts[0].userInfo.value("OrgiImgFile"), false);
        // Both sources, 1000 and 4000 pixels wide, give a preview 160 pixels wide.
        EXPECT_EQ(QImage(dir.filePath(stem + "P.jpg")).size().width(), 160);
        EXPECT_EQ(recorder.posts[1].userInfo.value("MessageText"), QString::fromUtf8(path));
        EXPECT_EQ(recorder.posts[1].userInfo.value("OrgiImgFile"), true);
        EXPECT_EQ(recorder.posts[2].userInfo.value("FileHash"), "v");
    }
}

// A room's large picture goes through the same queue as the chats' files: a chat's file after
// it waits for its preview.
TEST(MUCRoomRecvHandlerTest, AChatsFileWaitsForTheRoomPictureBeforeIt) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    writeGreyPng(dir, "room.png", 3000, 3000);
    // The one queue shared by both handlers is what makes the chat's clip wait behind the room's
    // picture.
    ReceivedFileQueue files;
    MUCRoomRecvHandler rooms(files);
    MessageRecvHandler chats(files);
    PostRecorder recorder;
    const QByteArray path = dir.filePath("room.png").toUtf8();
    const ReceivedFileInfo image{
        .from = "138", .path = path.constData(), .hash = "h", .kind = 1, .room = "r1"};
    rooms.OnRoomFileReceived(&image);
    const ReceivedFileInfo clip{.from = "1@s", .path = "/f/v.ogg", .hash = "v", .kind = 2};
    chats.OnFileReceived(&clip);
    // Nothing is posted yet: the room picture's preview is still being made, and the clip is
    // queued behind it.
    EXPECT_TRUE(recorder.posts.empty());
    ASSERT_TRUE(drainUntil([&] { return recorder.posts.size() == 2; }));
    EXPECT_EQ(recorder.posts[0].userInfo.value("MessageText"), dir.filePath("roomP.jpg"));
    EXPECT_EQ(recorder.posts[1].userInfo.value("FileHash"), "v");
}

// A logout or another account closes the store while a preview is being made: the notices
// waiting go out at once, into the store they came for, the picture shown as it is; the
// preview finished later goes nowhere, nor does one finished after the queue is gone.
TEST(ReceivedFileQueueTest, AClosingStoreTakesTheWaitingNoticesAtOnce) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString huge = writeGreyPng(dir, "huge.png", 3000, 2000);
    QStringList shown;
    const auto record = [&shown](const QString& path) { shown.append(path); };
    {
        ReceivedFileQueue files;
        // The first picture starts a slow preview, and the file and second picture queue behind
        // it, so nothing has been shown yet.
        files.addPicture(huge, record);
        files.addFile("/f/next.ogg", record);
        files.addPicture(huge, record);
        EXPECT_TRUE(shown.isEmpty());
        // The close flushes every waiting notice at once, in order, with each picture shown by its
        // own path. A file added afterwards goes out immediately.
        foundation::NotificationCenter::defaultCenter().post(StoreWillCloseNotification, nullptr);
        EXPECT_EQ(shown, QStringList({huge, "/f/next.ogg", huge}));
        EXPECT_EQ(files.waiting(), 0);
        files.addFile("/f/after.ogg", record);
        EXPECT_EQ(shown.size(), 4);
    }
    // Previews started before the close may reach the main queue after the queue is destroyed.
    // Draining shows they add nothing to shown.
    foundation::MainQueue::drain();
    EXPECT_EQ(shown.size(), 4);
}

// What the program's log got: category and text of each line.
std::vector<std::pair<QString, QString>>& loggedLines() {
    // A function-local static, because the captureless message handler cannot capture a vector and
    // reaches this one through the function.
    static std::vector<std::pair<QString, QString>> lines;
    return lines;
}

TEST(CoreLogBridgeTest, TheCoresOwnWarningsReachTheProgramsLogAndNothingElseDoes) {
    struct Case {
        const char* what;
        int level;
        int area;
        bool logged;
    };
    // Only warnings and errors from kLogAreaCore reach the program's log. A core debug line and
    // lines from other areas do not.
    const Case cases[] = {
        {"the core's warning", kLogWarning, kLogAreaCore, true},
        {"the core's error", kLogError, kLogAreaCore, true},
        {"the core's debug line", kLogDebug, kLogAreaCore, false},
        {"the library's warning", kLogWarning, 0x000004, false},
        {"a stanza", kLogDebug, 0x020000, false},
    };
    CoreLogBridge bridge;
    // The bridge reports kLogWarning as its lowest level.
    EXPECT_EQ(bridge.LowestLevel(), kLogWarning);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        loggedLines().clear();
        // The handler is installed just around OnLog and restored right after, so nothing outside
        // this call is captured and later tests keep the earlier handler.
        const QtMessageHandler before = qInstallMessageHandler(
            [](QtMsgType, const QMessageLogContext& context, const QString& text) {
                loggedLines().emplace_back(QString::fromUtf8(context.category), text);
            });
        bridge.OnLog(c.level, c.area, "the call port 13570 is held by another program");
        qInstallMessageHandler(before);
        // A logged line keeps the text unchanged under the category "mireval.core".
        const std::vector<std::pair<QString, QString>> expected =
            c.logged ? std::vector<std::pair<QString, QString>>{{"mireval.core",
                                                                 "the call port 13570 is held by "
                                                                 "another program"}}
                     : std::vector<std::pair<QString, QString>>{};
        EXPECT_EQ(loggedLines(), expected);
    }
}

}  // namespace
