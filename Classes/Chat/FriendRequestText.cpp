#include "Classes/Chat/FriendRequestText.h"

#include "platform/foundation/Bundle.h"

namespace {

constexpr qsizetype kShownDigits = 4;

const char* keyFor(int status, bool withNickName) {
    switch (status) {
        case FriendRequestPending:
            return withNickName ? "RequestAsFriend" : "LastNumberRequest";
        case FriendRequestRefused:
            return withNickName ? "YouIgnoredRequest" : "YouIgnoredLastNumberRequest";
        case FriendRequestAccepted:
        case FriendRequestAddedWithoutRequest:
            return withNickName ? "YouAddedToAfriend" : "YouAddedLastNumberToAfriend";
        default:
            return nullptr;
    }
}

}  // namespace

// The digits are taken from the user part, not from fixed positions of the address, so that a
// short number (a service account, a number from abroad) shows its own end and not a piece of
// the domain, nor nothing at all.
QString FriendRequestText::nameOf(const QString& nickName, const QString& requesterJid) {
    if (!nickName.isEmpty())
        return nickName;
    const QString user = requesterJid.section(QLatin1Char('@'), 0, 0);
    return user.right(kShownDigits);
}

FriendRequestText::FriendRequestText(int status, const QString& nickName,
                                     const QString& requesterJid, const QString& message) {
    const char* key = keyFor(status, !nickName.isEmpty());
    if (!key)
        return;
    const QString name = nameOf(nickName, requesterJid);
    const QString format = foundation::localized(key);
    const qsizetype at = format.indexOf(QLatin1String("%@"));
    text_ = QString(format).replace(QLatin1String("%@"), name);
    nameRange_ = at < 0 ? TextRange{0, 0} : TextRange{at, name.size()};
    const QString said = message.trimmed();
    if (!said.isEmpty())
        text_ += QStringLiteral("\n“") + said + QStringLiteral("”");
}
