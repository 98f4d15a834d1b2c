/*
 * Checks how ConnectHandler and RosterRecvHandler turn core callbacks that take C strings into
 * notifications on the default center or into calls on a login delegate. Table cases run through
 * expectPosts, each under a fresh PostRecorder, and demand either no post or exactly one with the
 * expected name, a null object and an exactly equal userInfo. Account events go to a
 * UserLoginDelegate set through a DelegateLease, and ending an older lease leaves a newer delegate
 * in place. Several tests overwrite input buffers after a call to show the texts were copied.
 */
#include "Classes/AppCore/ConnectHandler.h"
#include "Classes/AppCore/NotificationNames.h"
#include "Classes/AppCore/RosterRecvHandler.h"
#include "platform/foundation/NotificationCenter.h"

#include <QStringList>

#include <cstring>
#include <functional>
#include <optional>
#include <vector>

#include <gtest/gtest.h>

namespace {

// Records every notification posted while it lives.
class PostRecorder {
  public:
    PostRecorder() {
        token_ = foundation::NotificationCenter::defaultCenter().addObserver(
            QString(), nullptr, [this](const foundation::Notification& n) { posts.push_back(n); });
    }
    // Unsubscribes on destruction, so the center never calls the lambda that captured this after
    // the recorder is gone.
    ~PostRecorder() { foundation::NotificationCenter::defaultCenter().removeObserver(token_); }
    std::vector<foundation::Notification> posts;

  private:
    foundation::NotificationCenter::Token token_ = 0;
};

// One table row: what names the case in failure output, call triggers the bridge, and name with
// userInfo describe the single post expected.
struct BridgeCase {
    const char* what;
    std::function<void()> call;
    std::optional<QString> name;  // none: nothing is posted
    // Compared for whole-map equality, so an extra or missing key fails the case as surely as a
    // wrong value.
    QVariantMap userInfo;
};

void expectPosts(const std::vector<BridgeCase>& cases) {
    for (const BridgeCase& c : cases) {
        SCOPED_TRACE(c.what);
        // A new recorder per case keeps posts from earlier cases out of this one's count.
        PostRecorder recorder;
        c.call();
        if (!c.name) {
            EXPECT_TRUE(recorder.posts.empty());
            continue;
        }
        // An ASSERT failure returns from expectPosts, so a wrong count also skips every later case
        // in the table.
        ASSERT_EQ(recorder.posts.size(), 1u);
        EXPECT_EQ(recorder.posts[0].name, *c.name);
        EXPECT_EQ(recorder.posts[0].object, nullptr);
        EXPECT_EQ(recorder.posts[0].userInfo, c.userInfo);
    }
}

QVariant list(const QStringList& texts) {
    return texts;
}

// NotificationType codes expected: 9 connecting, 0 logged in, 1 error with ErrorNumber, 7 version,
// 8 profile incomplete. MustUpdate follows the second argument, e.g. 1 gives true and 0 false, and
// the notes text never reaches userInfo. An empty or null version, a register error, a prt value
// and a server list post nothing.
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
    void alreadyRegistered() override { calls << "alreadyRegistered"; }
    void loginFailed(int code) override { calls << QStringLiteral("loginFailed %1").arg(code); }
    void setPasswordSuccessed() override { calls << "setPasswordSuccessed"; }
    void setPasswordFailed() override { calls << "setPasswordFailed"; }
    void passwordSetted() override { calls << "passwordSetted"; }
    // Qt formats the bool as 1 or 0, so OnResetPassword(2) being recorded as "resetPassword 1"
    // means a nonzero value counts as true.
    void resetPassword(bool reset) override {
        calls << QStringLiteral("resetPassword %1").arg(reset);
    }
    void password(const QString& text) override { calls << "password " + text; }
    void invalidUser() override { calls << "invalidUser"; }
    void authCode(const QString& code, bool resetted, bool invalid) override {
        calls << QStringLiteral("authCode %1 %2 %3").arg(code).arg(resetted).arg(invalid);
    }
    void authCodeError(int code) override { calls << QStringLiteral("authCodeError %1").arg(code); }
    QStringList calls;
};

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
    // Overwritten right after the call; the expected "password secret" shows the delegate got the
    // original text.
    std::memset(password, 'x', std::strlen(password));
    bridge.OnInvalidUser();
    // The two int flags arrive as the bools resetted and invalid, recorded as "authCode 4711 0 1".
    bridge.OnAuthCode(code, 0, 1);
    std::memset(code, 'x', std::strlen(code));
    bridge.OnAuthCodeError(21);
}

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
                           "authCode 4711 0 1", "authCodeError 21"}));
    // Account events go to the delegate only and post no notification.
    EXPECT_TRUE(recorder.posts.empty());
}

TEST(ConnectHandlerTest, ADelegateThatWentAwayIsNotCalled) {
    ConnectHandler bridge;
    RecordingLoginScreen gone;
    { const ConnectHandler::DelegateLease lease = bridge.setDelegate(gone); }
    EXPECT_EQ(bridge.delegate(), nullptr);
    callEveryAccountEvent(bridge);  // nobody to tell: dropped
    EXPECT_TRUE(gone.calls.isEmpty());
}

TEST(ConnectHandlerTest, AnEarlierScreenGoingAwayLeavesTheLaterOneInPlace) {
    ConnectHandler bridge;
    RecordingLoginScreen login;
    RecordingLoginScreen password;
    // Held in an optional so the login lease can end early with reset while the password lease is
    // still alive.
    auto loginLease = std::make_optional(bridge.setDelegate(login));
    ConnectHandler::DelegateLease passwordLease = bridge.setDelegate(password);
    // Ending the older lease leaves the newer delegate in place, so only password sees the next
    // event.
    loginLease.reset();
    bridge.OnInvalidUser();
    EXPECT_TRUE(login.calls.isEmpty());
    EXPECT_EQ(password.calls, QStringList{"invalidUser"});

    // Moving hands the lease over, so releasing the source below changes nothing and only moved
    // still controls the delegate.
    ConnectHandler::DelegateLease moved = std::move(passwordLease);
    passwordLease.release();  // the moved-from lease holds nothing
    EXPECT_EQ(bridge.delegate(), &password);
    moved.release();
    EXPECT_EQ(bridge.delegate(), nullptr);
}

TEST(ConnectHandlerTest, ServerListAnswerReachesItsKeeperInOrder) {
    ConnectHandler bridge;
    std::vector<QStringList> answers;
    bridge.setServerListSink([&](const QStringList& hosts) { answers.push_back(hosts); });
    char first[] = "a.example.net";
    const char* hosts[] = {first, "b.example.net"};
    bridge.OnServerList(hosts, 2);
    // Overwritten after the first call, yet the recorded answer still reads a.example.net, so the
    // host texts were copied.
    std::memset(first, 'x', std::strlen(first));
    // A count of 0 or -1, or a null array even with count 3, yields no answer, leaving exactly
    // one.
    bridge.OnServerList(hosts, 0);
    bridge.OnServerList(hosts, -1);
    bridge.OnServerList(nullptr, 3);
    ASSERT_EQ(answers.size(), 1u);
    EXPECT_EQ(answers[0], QStringList({"a.example.net", "b.example.net"}));
}

// NotifType runs from 0 to 9 over roster, friend request, presence, added, add failed, removed,
// remove failed, black list, black-list add failed and black-list remove failed. A null name
// becomes an empty string, e.g. names {"Ann", nullptr} give {"Ann", ""}. An empty nickname, a null
// message or an empty model leaves its key out, while a null version still yields an empty
// CurrentVersion. A null or empty jid, or a black-list add failure with count 0, posts nothing.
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

// The same array serves as jids and names; the buffer is overwritten after the call, and the
// posted jid list must still hold the original text.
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

}  // namespace
