/*
 * Keeps a bounded set of profile lookups in flight. lookUp asks the core and records the phone
 * number with the time it was asked. answer clears that record and updates the matching person. A
 * single-shot timer drops records older than the time-out. askAgain_ runs when slots free up, so
 * the caller can call lookUp again for people still unknown.
 */
#include "Classes/People/ProfileLookups.h"

#include <algorithm>

#include "Classes/Bridges/NotificationNames.h"
#include "Classes/Support/SessionState.h"
#include "core/ClientResult.h"
#include "core/IXmppClient.h"

ProfileLookups::ProfileLookups(IXmppClient& client, const SessionState& session,
                               std::function<void()> askAgain)
    : client_(client), session_(session), askAgain_(std::move(askAgain)) {
    clock_.start();
    expiry_.setSingleShot(true);
    // The timer is the connection's context, so the lambda is disconnected when the timer is
    // destroyed with this object.
    QObject::connect(&expiry_, &QTimer::timeout, &expiry_, [this] { expire(); });
}

bool ProfileLookups::lookUp(const UserObjectInfo& user) {
    // A person who is known or already pending counts as handled, so the caller moves on without
    // using a slot.
    if (user.alreadyGetInfo || asked_.contains(user.phoneNumber))
        return true;
    if (asked_.size() >= MaxLookups)
        return false;
    const QByteArray jid =
        (user.phoneNumber + QStringLiteral("@") + session_.serverName()).toUtf8();
    // A lookup the core refuses takes no slot: the next pass asks again.
    if (client_.QueryUserInfo(jid.constData()) == ResultOk) {
        asked_.insert(user.phoneNumber, clock_.elapsed());
        // One timer serves all lookups; when it is already running, it is set for an older entry
        // that expires sooner.
        if (!expiry_.isActive())
            expiry_.start(timeoutMs_);
    }
    return true;
}

void ProfileLookups::setTimeout(int milliseconds) {
    timeoutMs_ = milliseconds;
    if (expiry_.isActive())
        expiry_.start(milliseconds);
}

void ProfileLookups::expire() {
    const qint64 now = clock_.elapsed();
    qint64 oldestLeft = now;
    for (auto lookup = asked_.begin(); lookup != asked_.end();) {
        if (now - lookup.value() >= timeoutMs_) {
            lookup = asked_.erase(lookup);
        } else {
            oldestLeft = std::min(oldestLeft, lookup.value());
            ++lookup;
        }
    }
    if (!asked_.isEmpty())
        expiry_.start(int(oldestLeft + timeoutMs_ - now));
    askAgain_();
}

void ProfileLookups::answer(const QVariantMap& info, QList<UserObjectInfo>& users,
                            const std::function<void(int index)>& show) {
    const QString phone = info.value(NoteKey::userjid).toString().section(u'@', 0, 0);
    // Answered either way: the slot is free again (a refusal is not asked for once more here).
    if (!asked_.remove(phone))
        return;
    for (int index = 0; index < users.size(); ++index) {
        if (users[index].phoneNumber != phone)
            continue;
        users[index].alreadyGetInfo = true;
        if (info.value(NoteKey::Result).toBool())
            users[index].userIconPath = info.value(NoteKey::IconPath).toString();
        show(index);
        break;
    }
    // Only when nothing is pending does the timer stop and askAgain_ run; earlier answers free
    // their slot without asking again.
    if (asked_.isEmpty()) {
        expiry_.stop();
        askAgain_();
    }
}
