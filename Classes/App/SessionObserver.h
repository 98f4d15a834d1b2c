#pragma once

#include <QString>

#include <functional>
#include <memory>

#include "platform/coredata/ManagedObject.h"

// What the session tells the window. The session never shows a screen, an alert or a panel
// itself: the window decides what each of these looks like.
class SessionObserver {
  public:
    // `count` incoming messages were stored together, the last from `from` (a contact or a
    // room): the arrival signal and the unread count.
    virtual void messagesArrived(const QString& from, int count) = 0;
    // The conversation list's row of a room changed (a room was added).
    virtual void roomChanged(const coredata::ConstObjectPtr& room) = 0;
    // A system text as it is to be stored; empty to drop it (an update notice is told to the
    // user instead).
    virtual QString systemText(const QString& text) = 0;
    // The session ended because the store took no more messages.
    virtual void messagesNotSaved() = 0;
    // The store's folder takes writes again after messagesNotSaved: the store was closed with
    // nothing of the failed saves in it, and the account's screens and login start again on it.
    virtual void storeWritableAgain() = 0;
    // The store holds `total` unread messages (counted again on a screen's request).
    virtual void unreadCounted(int total) = 0;
    // The whole message history was removed (the rooms stay, and the system account's row).
    virtual void historyCleaned() = 0;
    // The own profile published a new nickname.
    virtual void ownNicknameChanged(const QString& nickname) = 0;
    // The session ended and forgot the account: the way in is due.
    virtual void loggedOut() = 0;

    // Why a login went no further.
    enum class LoginRefusal {
        WrongPassword,      // the number or the password is wrong
        LoggedInElsewhere,  // the account logged in on another device
        AuthCodeVoid,       // the SMS code can be used no more: a new one is needed
        AuthCodeWrong,      // the SMS code typed was refused
        ServerNotTrusted,   // the server could not be trusted with the login (reason given)
    };
    // A login screen's login went out (`hasNickname` false: the account has none yet).
    virtual void passwordLoginSent(bool hasNickname) = 0;
    // A login attempt went out, and its host is being looked up.
    virtual void loginStarted() = 0;
    // There is no network to log in through; the session stays offline.
    virtual void noNetwork() = 0;
    // The core did not send the login.
    virtual void loginNotSent() = 0;
    // The server accepted the login and the session fetches the account's data.
    virtual void gettingUserData() = 0;
    // The login succeeded: the account's screens are due. `sessionReady` follows once the session
    // asked for what it fetches at each login.
    virtual void loggedIn() = 0;
    virtual void sessionReady() = 0;
    // The connection failed (its refusal, if any, follows).
    virtual void connectionFailed() = 0;
    virtual void loginRefused(LoginRefusal refusal, const QString& reason) = 0;
    // The account's store cannot be opened: the session ended before taking any text; `resume`
    // logs in again once it opens.
    virtual void storeNotOpened(std::function<void()> resume) = 0;
    // The server says the own profile is incomplete.
    virtual void profileIncomplete() = 0;
    // The service announced a newer version (`mandatory`: this one no longer works with it).
    virtual void versionAnnounced(const QString& version, bool mandatory) = 0;
    // The SMS code was sent to the phone (the user types it), could not be asked for (`text`
    // says why), or there was no network to ask through.
    virtual void authCodeSent() = 0;
    virtual void authCodeFailed(const QString& text) = 0;
    virtual void authCodeNeedsNetwork() = 0;

  protected:
    ~SessionObserver() = default;
};
