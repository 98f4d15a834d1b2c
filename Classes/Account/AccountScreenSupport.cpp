/*
 * Helpers the password screens share: alerts, sending a password login through the host's client,
 * passing that login to the host, and showing or hiding password text.
 */
#include "Classes/Account/AccountScreenSupport.h"

#include "Classes/Support/ClientIdentity.h"
#include "Classes/Account/AccountHost.h"
#include "core/IXmppClient.h"
#include "platform/uikit/AlertView.h"
#include "platform/uikit/Button.h"
#include "platform/uikit/TextField.h"

namespace accountscreen {

uikit::AlertView* showAlert(const QString& title, const QString& message,
                            const QString& cancelButton, const QStringList& otherButtons,
                            uikit::AlertViewDelegate* delegate, int tag) {
    auto* alert = new uikit::AlertView(title, message, delegate, cancelButton, otherButtons);
    alert->setTag(tag);
    alert->show();
    return alert;
}

int sendPasswordLogin(AccountHost& host, const QString& phone, const QString& server,
                      const QString& password) {
    const QByteArray jid = (phone + QLatin1Char('@') + server).toUtf8();
    const QByteArray secret = password.toUtf8();
    const QByteArray device = host.platformString().toUtf8();
    return host.client().Login(jid.constData(), secret.constData(), kPlatformKind,
                               device.constData(), kClientVersion, 1);
}

void reportLogin(AccountHost& host, const QString& phone, const QString& password, int result) {
    // The password is handed over before the login is reported, so it is already in place when the
    // host acts on the login.
    host.setPendingPassword(phone, password);
    host.userLoginWithPhoneNumber(phone, result);
}

bool toggleShownPassword(const QList<uikit::TextField*>& fields, uikit::Button* button) {
    // The first field decides for all of them: a hidden first field, or no fields at all, means
    // show, and with an empty list the button still turns to "隐藏".
    const bool show = fields.isEmpty() || fields.first()->isSecureTextEntry();
    for (uikit::TextField* field : fields) {
        field->setEnabled(false);
        field->setSecureTextEntry(!show);
        field->setEnabled(true);
    }
    button->setTitle(show ? QStringLiteral("隐藏") : QStringLiteral("显示"));
    return show;
}

}  // namespace accountscreen
