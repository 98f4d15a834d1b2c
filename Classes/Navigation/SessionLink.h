#pragma once

#include <QString>

#include <utility>

#include "Classes/Support/SessionState.h"

class QueryConditions;

// What screens ask of the session: its state (SessionState), a new login when the client was
// not connected, and the account-wide steps a screen starts.
class SessionLink : public virtual SessionState {
  public:
    // Reconnects through the next server unless an attempt is under way.
    virtual void loginAgain() = 0;
    // The province and city of the own profile.
    virtual std::pair<QString, QString> ownCity() const = 0;
    // Keeps `conditions` as the account's people search conditions.
    virtual void keepSearchConditions(const QueryConditions& conditions) = 0;
    // A city or topic room was joined here (a new login joins it again).
    virtual void roomJoinedHere(const QString& roomJid) = 0;
    // Counts the unread messages again for the badge.
    virtual void updateBadgeNumber() = 0;
    // Asks the service whether `number` is registered, or asks its user for friendship, for the
    // asker `from` (RosterWriter::QueryFrom); the session follows the answer up.
    virtual void queryUserIsRegist(const QString& number, int from) = 0;
    virtual void addAsFriends(const QString& number, int from) = 0;
    // The own profile published `nickname` (the conversation list shows it).
    virtual void ownNicknamePublished(const QString& nickname) = 0;
    // The own profile screen came on screen (true) or left it (false).
    virtual void ownProfileOnScreen(bool onScreen) = 0;

    // Ends the session, once the event under way is over (the screen that asks goes with the tab
    // bar as the login screen replaces it).
    virtual void logoutLater() = 0;
    // Removes every message, its files and the conversations from the list; false when the
    // messages could not be removed.
    virtual bool cleanHistory() = 0;
    // Keeps `password` as the own account's password (the server accepted it).
    virtual void keepPassword(const QString& password) = 0;
    // The newer version the service announced ("" when none or not known).
    virtual QString newVersion() const = 0;

  protected:
    ~SessionLink() = default;
};
