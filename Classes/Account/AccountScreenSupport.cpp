#include "Classes/Account/AccountScreenSupport.h"

#include "Classes/App/MirevalAppDelegate.h"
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

int sendPasswordLogin(const QString& phone, const QString& server, const QString& password) {
    MirevalAppDelegate* hub = MirevalAppDelegate::shared();
    const QByteArray jid = (phone + QLatin1Char('@') + server).toUtf8();
    const QByteArray secret = password.toUtf8();
    const QByteArray device = hub != nullptr ? hub->platformString().toUtf8() : QByteArray();
    return ixmppClient->Login(jid.constData(), secret.constData(), kPlatformKind,
                              device.constData(), kClientVersion, 1);
}

void reportLogin(const QString& phone, const QString& password, int result) {
    MirevalAppDelegate* hub = MirevalAppDelegate::shared();
    if (hub == nullptr)
        return;
    hub->setPendingPassword(phone, password);
    hub->userLoginWithPhoneNumber(phone, result);
}

bool toggleShownPassword(const QList<uikit::TextField*>& fields, uikit::Button* button) {
    const bool show = fields.isEmpty() || fields.first()->isSecureTextEntry();
    for (uikit::TextField* field : fields) {
        field->setEnabled(false);
        field->setSecureTextEntry(!show);
        field->setEnabled(true);
    }
    button->setTitle(show ? QStringLiteral("隐藏") : QStringLiteral("显示"));
    return show;
}

QString hubServer() {
    MirevalAppDelegate* hub = MirevalAppDelegate::shared();
    return hub != nullptr ? hub->currentIP() : QString();
}

}  // namespace accountscreen
