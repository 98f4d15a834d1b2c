/*
 * Routes each connection callback to a ConnectServerNotification post tagged with its type, or to
 * the screen holding the delegate lease. Some callbacks go to both, and some to a sink. Texts are
 * copied before use, and calls meant for an absent delegate or sink are dropped.
 */
#include "Classes/Bridges/ConnectHandler.h"

#include "Classes/Bridges/BridgeSupport.h"
#include "Classes/Bridges/NotificationNames.h"

namespace {

// Takes the extra keys by value and adds the type to them. For example, connection error 5 posts
// NotificationType 1 with ErrorNumber 5.
void postConnectEvent(ConnectHandler::ConnectNotifType type, QVariantMap extra = {}) {
    extra.insert(NoteKey::NotificationType, type);
    bridge::post(ConnectServerNotification, extra);
}

}  // namespace

void ConnectHandler::OnConnecting() {
    postConnectEvent(Connecting);
}

void ConnectHandler::OnRegisterSucceeded() {
    delegate_.notify([](UserLoginDelegate& d) { d.registerSuccessed(); });
}

void ConnectHandler::OnRegisterFailed() {
    delegate_.notify([](UserLoginDelegate& d) { d.registerFailed(); });
}

void ConnectHandler::OnAlreadyRegistered() {
    delegate_.notify([](UserLoginDelegate& d) { d.alreadyRegistered(); });
}

void ConnectHandler::OnLoggedIn() {
    postConnectEvent(LoggedIn);
}

void ConnectHandler::OnLoginFailed(int code) {
    delegate_.notify([code](UserLoginDelegate& d) { d.loginFailed(code); });
}

void ConnectHandler::OnSetPasswordSucceeded() {
    delegate_.notify([](UserLoginDelegate& d) { d.setPasswordSuccessed(); });
}

void ConnectHandler::OnSetPasswordFailed() {
    delegate_.notify([](UserLoginDelegate& d) { d.setPasswordFailed(); });
}

void ConnectHandler::OnPasswordSet() {
    delegate_.notify([](UserLoginDelegate& d) { d.passwordSetted(); });
}

void ConnectHandler::OnResetPassword(int flag) {
    // Any non-zero flag counts as true.
    delegate_.notify([flag](UserLoginDelegate& d) { d.resetPassword(flag != 0); });
}

void ConnectHandler::OnPassword(const char* password) {
    // The copy is made once and shared by the delegate and the sink. Both are told, even when the
    // password is empty or missing.
    const QString text = bridge::copy(password);
    delegate_.notify([&text](UserLoginDelegate& d) { d.password(text); });
    if (passwordSink_)
        passwordSink_(text);
}

void ConnectHandler::OnInvalidUser() {
    delegate_.notify([](UserLoginDelegate& d) { d.invalidUser(); });
}

void ConnectHandler::OnConnectionError(int code) {
    postConnectEvent(ConnectionFailed, {{NoteKey::ErrorNumber, code}});
}

void ConnectHandler::OnRegisterError(int code) {
    delegate_.notify([code](UserLoginDelegate& d) { d.registerError(code); });
}

void ConnectHandler::OnAuthCode(const char* code, int resetFlag, int invalidUserFlag) {
    const QString text = bridge::copy(code);
    // The by-reference capture holds because notify runs the call before returning. The same code
    // then also goes out as an AuthCodeArrived post.
    delegate_.notify(
        [&](UserLoginDelegate& d) { d.authCode(text, resetFlag != 0, invalidUserFlag != 0); });
    postConnectEvent(AuthCodeArrived, {{NoteKey::AuthCode, text}});
}

void ConnectHandler::OnAuthCodeError(int code) {
    delegate_.notify([code](UserLoginDelegate& d) { d.authCodeError(code); });
    postConnectEvent(AuthCodeFailed, {{NoteKey::ErrorCode, code}});
}

void ConnectHandler::OnServerList(const char* const* hosts, int count) {
    const QStringList list = bridge::copyList(hosts, count);
    // A missing host list, or a count of zero or less, yields an empty list, and an empty list is
    // not passed on.
    if (!list.isEmpty() && serverListSink_)
        serverListSink_(list);
}

void ConnectHandler::OnVersionInfo(const char* version, int mustUpdate,
                                   const char* /*description*/) {
    // Announcements without a version are dropped, and the description is never used. A non-zero
    // mustUpdate becomes true.
    if (!bridge::isFilled(version))
        return;
    postConnectEvent(VersionAnnounced, {{NoteKey::MustUpdate, mustUpdate != 0},
                                        {NoteKey::Version, bridge::copy(version)}});
}

void ConnectHandler::OnProfileIncomplete() {
    postConnectEvent(ProfileIncomplete);
}

// The value is accepted and ignored.
void ConnectHandler::OnPrtValue(int /*value*/) {}

void ConnectHandler::OnDeviceKey(const char* user, const char* key) {
    // The sink is called only when both the user and the key are non-empty texts.
    if (deviceKeySink_ && bridge::isFilled(user) && bridge::isFilled(key))
        deviceKeySink_(bridge::copy(user), bridge::copy(key));
}
