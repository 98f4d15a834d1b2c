#pragma once

#include "Classes/Bridges/DelegateSlot.h"
#include "Classes/Bridges/UserLoginDelegate.h"
#include "core/IConnectionHandler.h"

#include <QStringList>

#include <functional>
#include <utility>

// Turns the core's connection events into ConnectServerNotification posts ("NotificationType",
// "ErrorNumber", "MustUpdate", "Version"; the SMS-code answers as AuthCodeArrived "AuthCode" and
// AuthCodeFailed "ErrorCode", for the hub's own request) and its account events into calls on the
// screen that holds the delegate lease. Holds no other state.
class ConnectHandler : public IConnectionHandler {
  public:
    // "NotificationType" of ConnectServerNotification.
    enum ConnectNotifType {
        LoggedIn = 0,
        ConnectionFailed = 1,  // with "ErrorNumber"
        AuthCodeArrived = 2,   // with "AuthCode"
        AuthCodeFailed = 3,    // with "ErrorCode"
        VersionAnnounced = 7,  // with "MustUpdate" and "Version"
        ProfileIncomplete = 8,
        Connecting = 9,
    };

    // A screen's hold on the delegate place; letting it go ends the calls, unless another
    // screen has taken the place since.
    using DelegateLease = DelegateSlot<UserLoginDelegate>::Lease;

    // Where a server-list answer goes: the hosts in the order received (never empty).
    using ServerListSink = std::function<void(const QStringList& hosts)>;
    // Who keeps a password the server handed out (beside the screen in charge, which is told).
    using PasswordSink = std::function<void(const QString& password)>;
    // Who keeps the key the server handed this device at a login of `phone`.
    using DeviceKeySink = std::function<void(const QString& phone, const QString& key)>;

    // Makes `delegate` the receiver of account events until the lease is given back.
    [[nodiscard]] DelegateLease setDelegate(UserLoginDelegate& delegate) {
        return delegate_.take(delegate);
    }
    // The current receiver, or null.
    UserLoginDelegate* delegate() const { return delegate_.get(); }
    // Sets who keeps the server list; none drops the answers.
    void setServerListSink(ServerListSink sink) { serverListSink_ = std::move(sink); }
    // Sets who keeps a handed-out password; none drops it.
    void setPasswordSink(PasswordSink sink) { passwordSink_ = std::move(sink); }
    // Sets who keeps a device key; none drops it.
    void setDeviceKeySink(DeviceKeySink sink) { deviceKeySink_ = std::move(sink); }

    void OnConnecting() override;
    void OnRegisterSucceeded() override;
    void OnRegisterFailed() override;
    void OnAlreadyRegistered() override;
    void OnLoggedIn() override;
    void OnLoginFailed(int code) override;
    void OnSetPasswordSucceeded() override;
    void OnSetPasswordFailed() override;
    void OnPasswordSet() override;
    void OnResetPassword(int flag) override;
    void OnPassword(const char* password) override;
    void OnInvalidUser() override;
    void OnConnectionError(int code) override;
    void OnRegisterError(int code) override;
    void OnAuthCode(const char* code, int resetFlag, int invalidUserFlag) override;
    void OnAuthCodeError(int code) override;
    void OnServerList(const char* const* hosts, int count) override;
    void OnVersionInfo(const char* version, int mustUpdate, const char* description) override;
    void OnProfileIncomplete() override;
    void OnPrtValue(int value) override;
    void OnDeviceKey(const char* user, const char* key) override;

  private:
    DelegateSlot<UserLoginDelegate> delegate_;
    ServerListSink serverListSink_;
    PasswordSink passwordSink_;
    DeviceKeySink deviceKeySink_;
};
