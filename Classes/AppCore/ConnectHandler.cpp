#include "Classes/AppCore/ConnectHandler.h"

#include "Classes/AppCore/BridgeText.h"
#include "Classes/AppCore/NotificationNames.h"
#include "platform/foundation/NotificationCenter.h"

#include <utility>

namespace {

void postConnectEvent(int type, QVariantMap extra = {}) {
    extra.insert(QStringLiteral("NotificationType"), type);
    foundation::NotificationCenter::defaultCenter().post(ConnectServerNotification, nullptr, extra);
}

}  // namespace

ConnectHandler::DelegateLease::DelegateLease(DelegateLease&& other) noexcept
    : handler_(std::exchange(other.handler_, nullptr)), id_(std::exchange(other.id_, 0)) {}

ConnectHandler::DelegateLease& ConnectHandler::DelegateLease::operator=(
    DelegateLease&& other) noexcept {
    if (this != &other) {
        release();
        handler_ = std::exchange(other.handler_, nullptr);
        id_ = std::exchange(other.id_, 0);
    }
    return *this;
}

ConnectHandler::DelegateLease::~DelegateLease() {
    release();
}

void ConnectHandler::DelegateLease::release() {
    if (handler_)
        handler_->giveBack(id_);
    handler_ = nullptr;
}

ConnectHandler::DelegateLease ConnectHandler::setDelegate(UserLoginDelegate& delegate) {
    delegate_ = &delegate;
    return DelegateLease(this, ++leaseId_);
}

void ConnectHandler::giveBack(std::uint64_t leaseId) {
    if (leaseId == leaseId_)
        delegate_ = nullptr;
}

template <typename Call>
void ConnectHandler::toDelegate(Call call) {
    if (delegate_)
        call(*delegate_);
}

void ConnectHandler::OnConnecting() {
    postConnectEvent(9);
}

void ConnectHandler::OnRegisterSucceeded() {
    toDelegate([](UserLoginDelegate& d) { d.registerSuccessed(); });
}

void ConnectHandler::OnRegisterFailed() {
    toDelegate([](UserLoginDelegate& d) { d.registerFailed(); });
}

void ConnectHandler::OnAlreadyRegistered() {
    toDelegate([](UserLoginDelegate& d) { d.alreadyRegistered(); });
}

void ConnectHandler::OnLoggedIn() {
    postConnectEvent(0);
}

void ConnectHandler::OnLoginFailed(int code) {
    toDelegate([code](UserLoginDelegate& d) { d.loginFailed(code); });
}

void ConnectHandler::OnSetPasswordSucceeded() {
    toDelegate([](UserLoginDelegate& d) { d.setPasswordSuccessed(); });
}

void ConnectHandler::OnSetPasswordFailed() {
    toDelegate([](UserLoginDelegate& d) { d.setPasswordFailed(); });
}

void ConnectHandler::OnPasswordSet() {
    toDelegate([](UserLoginDelegate& d) { d.passwordSetted(); });
}

void ConnectHandler::OnResetPassword(int flag) {
    toDelegate([flag](UserLoginDelegate& d) { d.resetPassword(flag != 0); });
}

void ConnectHandler::OnPassword(const char* password) {
    const QString text = bridge_text::copy(password);
    toDelegate([&text](UserLoginDelegate& d) { d.password(text); });
}

void ConnectHandler::OnInvalidUser() {
    toDelegate([](UserLoginDelegate& d) { d.invalidUser(); });
}

void ConnectHandler::OnConnectionError(int code) {
    postConnectEvent(1, {{QStringLiteral("ErrorNumber"), code}});
}

void ConnectHandler::OnRegisterError(int /*code*/) {}

void ConnectHandler::OnAuthCode(const char* code, int resetFlag, int invalidUserFlag) {
    const QString text = bridge_text::copy(code);
    toDelegate(
        [&](UserLoginDelegate& d) { d.authCode(text, resetFlag != 0, invalidUserFlag != 0); });
}

void ConnectHandler::OnAuthCodeError(int code) {
    toDelegate([code](UserLoginDelegate& d) { d.authCodeError(code); });
}

void ConnectHandler::OnServerList(const char* const* hosts, int count) {
    const QStringList list = bridge_text::copyList(hosts, count);
    if (!list.isEmpty() && serverListSink_)
        serverListSink_(list);
}

void ConnectHandler::OnVersionInfo(const char* version, int mustUpdate,
                                   const char* /*description*/) {
    if (!bridge_text::isFilled(version))
        return;
    postConnectEvent(7, {{QStringLiteral("MustUpdate"), mustUpdate != 0},
                         {QStringLiteral("Version"), bridge_text::copy(version)}});
}

void ConnectHandler::OnProfileIncomplete() {
    postConnectEvent(8);
}

void ConnectHandler::OnPrtValue(int /*value*/) {}
