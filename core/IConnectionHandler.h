#pragma once

// Connection, login and account events, implemented by the application. Called on the main
// thread; the core never owns the object.
class IConnectionHandler {
  public:
    // The transport connected, before the stream header goes out.
    virtual void OnConnecting() = 0;
    // Registration answered OK.
    virtual void OnRegisterSucceeded() = 0;
    // Registration unanswered for more than 29 s.
    virtual void OnRegisterFailed() = 0;
    // The account exists.
    virtual void OnAlreadyRegistered() = 0;
    // Session established.
    virtual void OnLoggedIn() = 0;
    // Login refused (reserved: the core does not call it).
    virtual void OnLoginFailed(int code) = 0;
    virtual void OnSetPasswordSucceeded() = 0;
    // Password request unanswered.
    virtual void OnSetPasswordFailed() = 0;
    // Registration flow finished with the password stored.
    virtual void OnPasswordSet() = 0;
    // The server asks for a password reset (flag: forgotten-password mark).
    virtual void OnResetPassword(int flag) = 0;
    // The server hands out the account password (with a refusal, or with a login by SMS code).
    virtual void OnPassword(const char* password) = 0;
    // The server says the user is invalid.
    virtual void OnInvalidUser() = 0;
    // Connection or login error: the library's codes and the core's own (ConnectionError.h).
    virtual void OnConnectionError(int code) = 0;
    // Registration error (26: no answer).
    virtual void OnRegisterError(int code) = 0;
    // Every result of the library's in-band registration.
    virtual void Reserved14(int result) {}
    // The auth-code exchange was answered.
    virtual void OnAuthCode(const char* code, int resetFlag, int invalidUserFlag) = 0;
    // The auth-code request failed (ConnectionNoAnswer: no answer in time).
    virtual void OnAuthCodeError(int code) = 0;
    // Answer to the server-list query.
    virtual void OnServerList(const char* const* hosts, int count) = 0;
    virtual void Reserved18(int value) {}
    virtual void Reserved19(int value) {}
    // Newest client version; mustUpdate is 1 when the server sets f="1".
    virtual void OnVersionInfo(const char* version, int mustUpdate, const char* description) = 0;
    // The login answer says the profile lacks a nickname or signature.
    virtual void OnProfileIncomplete() = 0;
    // Integer attribute of the login answer.
    virtual void OnPrtValue(int value) = 0;
    // The server handed this device a key at a login of `user`: the device keeps it and shows
    // it at that account's next logins (IXmppClient::kDeviceKeySetting; the core has it already).
    virtual void OnDeviceKey(const char* user, const char* key) {}

  protected:
    ~IConnectionHandler() = default;
};
