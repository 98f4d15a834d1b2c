#pragma once

#include <QString>
#include <QStringList>

#include <QList>

class AccountHost;

namespace uikit {
class AlertView;
class AlertViewDelegate;
class Button;
class TextField;
}  // namespace uikit

// What the password login, recovery and password screens share.
namespace accountscreen {

// Shows an alert over the key window; `tag` and `delegate` only for alerts that are answered.
uikit::AlertView* showAlert(const QString& title, const QString& message,
                            const QString& cancelButton, const QStringList& otherButtons = {},
                            uikit::AlertViewDelegate* delegate = nullptr, int tag = 0);

// Sends the password login of `phone` at `server` ("phone@server"); the core's result.
int sendPasswordLogin(AccountHost& host, const QString& phone, const QString& server,
                      const QString& password);

// Hands a login that went out to the hub: the password to keep once the server accepts it,
// then the login itself (`result` 1: the account has no nickname yet).
void reportLogin(AccountHost& host, const QString& phone, const QString& password, int result);

// Swaps `fields` between clear and hidden text (each disabled around the change) and titles
// `button` "隐藏" while shown, "显示" while hidden; true when the text is shown now.
bool toggleShownPassword(const QList<uikit::TextField*>& fields, uikit::Button* button);

}  // namespace accountscreen
