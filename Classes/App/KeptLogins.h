#pragma once

#include <QList>
#include <QPair>
#include <QString>

// What this device keeps of the logins the server accepted: each number's password and the SMS
// code that logged it in (in the keychain), and the numbers that ever logged in here.
class KeptLogins {
  public:
    // What logs `phone` in by itself: its password, else the SMS code that logged it in; empty
    // when the number never logged in here.
    static QString secretFor(const QString& phone);
    // Whether `phone` ever logged in here (also after a logout forgot its password).
    static bool loggedInHere(const QString& phone);
    // `phone` logged in here.
    static void noteLoggedIn(const QString& phone);
    static void keepPassword(const QString& phone, const QString& password);
    static void keepAuthCode(const QString& phone, const QString& code);
    // A secret typed as the password: a code logs in once, so it is kept as the code, never as
    // the password.
    static void keepTyped(const QString& phone, const QString& secret);
    // Forgets `refused` wherever it is kept for `phone`.
    static void forgetRefused(const QString& phone, const QString& refused);
    // Forgets the password and the code of `phone`: the next login asks for them.
    static void forget(const QString& phone);
    // The key the service handed this device at a login of `phone` (in the keychain): shown at
    // its next logins, so that strangers' wrong tries never lock this device out. A logout keeps
    // it: it is no password.
    static void keepDeviceKey(const QString& phone, const QString& key);
    // The keys kept for the numbers that logged in here: (number, key).
    static QList<QPair<QString, QString>> deviceKeys();
};
