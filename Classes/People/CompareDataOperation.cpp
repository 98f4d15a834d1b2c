/*
 * Runs the merge the header describes. main() fixes a reference time, then clears and marks each
 * record of the new page from the store reads, appends it to the shown list, and drops later
 * repeats of a phone number. It then hands the result to the delegate while holding the delegate
 * lock. mark() reads the contact row first, and reads the registered address-book entry only when
 * the contact row gave no fresh profile.
 */
#include "Classes/People/CompareDataOperation.h"

#include "Classes/People/CompareDataOperationDelegate.h"
#include "Classes/Store/AddressBookRecord.h"
#include "Classes/Store/AddressBookRegisterStatus.h"
#include "Classes/Store/ContactRecord.h"

#include <QSet>

CompareDataOperation::CompareDataOperation(const QList<UserObjectInfo>& original,
                                           const QList<UserObjectInfo>& newArray,
                                           CompareDataOperationDelegate* delegate)
    : usersInfo_(newArray), alreadyQueryUsers_(original), delegate_(delegate) {}

CompareDataOperation::~CompareDataOperation() = default;

void CompareDataOperation::setDelegate(CompareDataOperationDelegate* delegate) {
    std::lock_guard lock(delegateMutex_);
    delegate_ = delegate;
}

void CompareDataOperation::mark(BackgroundReads& reads, UserObjectInfo& user) const {
    if (const auto found = reads.lastContactWithNumber(user.phoneNumber)) {
        const ContactRecord& contact = *found;
        const QDateTime& stored = contact.createTime;
        // Fresh only with a valid creation time less than FreshProfileSeconds (604800) before
        // now_: stored 3 days earlier gives 259200, so fresh; 8 days earlier gives 691200, so not.
        user.alreadyGetInfo = stored.isValid() && stored.secsTo(now_) < FreshProfileSeconds;
        user.userIsFriend = contact.isFriend;
        user.fullDisplay = contact.fullDisplayPhone;
        user.userIconPath = contact.iconPath;
        // The phone-book name wins over the nickname; when both are empty the page's own nickname
        // stays.
        if (!contact.phoneName.isEmpty())
            user.nickname = contact.phoneName;
        else if (!contact.nickName.isEmpty())
            user.nickname = contact.nickName;
    }
    // A fresh contact row is final; otherwise a registered entry may still supply the profile,
    // overriding the avatar and friend flag taken from a stale contact row.
    if (user.alreadyGetInfo)
        return;
    const auto registered = reads.lastAddressBookEntry(user.phoneNumber, AddressBookRegistered);
    if (!registered)
        return;
    const AddressBookRecord& entry = *registered;
    user.alreadyGetInfo = true;
    user.userIconPath = entry.iconPath;
    user.fullDisplay = true;
    user.userIsFriend = false;
    if (!entry.name.isEmpty())
        user.nickname = entry.name;
}

void CompareDataOperation::main() {
    // Fixed once per run so every record is judged against the same moment; a time given to setNow
    // beforehand is kept.
    if (!now_.isValid())
        now_ = QDateTime::currentDateTimeUtc();
    for (UserObjectInfo& user : usersInfo_) {
        // Cleared first so a flag arriving with the page cannot survive when there is no store or
        // no matching row.
        user.alreadyGetInfo = false;
        if (reads_)
            mark(*reads_, user);
        // Appended after the shown list, so for a repeated number the record already on screen is
        // the one removeDuplicates keeps.
        alreadyQueryUsers_.append(user);
    }
    removeDuplicates(alreadyQueryUsers_);
    // Held across the call so setDelegate from another thread cannot swap the delegate mid-call;
    // it waits until compareFinish returns.
    std::lock_guard lock(delegateMutex_);
    if (delegate_ != nullptr)
        delegate_->compareFinish(alreadyQueryUsers_);
}

// Keeps the first record per phoneNumber, in order: [A, B, A', C] becomes [A, B, C]; an empty list
// stays empty.
void CompareDataOperation::removeDuplicates(QList<UserObjectInfo>& users) {
    QSet<QString> seen;
    QList<UserObjectInfo> kept;
    kept.reserve(users.size());
    for (const UserObjectInfo& user : users)
        if (!seen.contains(user.phoneNumber)) {
            seen.insert(user.phoneNumber);
            kept.append(user);
        }
    users = std::move(kept);
}
