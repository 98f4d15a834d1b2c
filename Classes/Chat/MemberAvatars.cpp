/*
 * Caches members' avatar images by phone number. avatarOfNumber serves a cached entry unless the
 * entry's picture file has changed since it was read; otherwise it reads the contact and decodes
 * the picture within the per-turn budget. Store notifications drop the affected entries, and
 * `changed` then asks the screen to fetch them again. When the budget runs out, changeLater makes
 * one deferred `changed` call, so the rows ask again on a later turn.
 */
#include "Classes/Chat/MemberAvatars.h"

#include <QFileInfo>
#include <QTimer>

#include "Classes/Chat/ChatScreenCore.h"
#include "Classes/Store/ContactRecord.h"
#include "Classes/Store/StoreEntities.h"
#include "platform/coredata/ManagedObject.h"
#include "platform/coredata/ManagedObjectContext.h"
#include "platform/foundation/NotificationCenter.h"

MemberAvatars::MemberAvatars(StoreQueries queries, std::function<void()> changed)
    : queries_(queries), changed_(std::move(changed)) {
    auto& center = foundation::NotificationCenter::defaultCenter();
    // Only notifications whose sender is the main context are observed. Passing `this` as the
    // token lets the destructor remove both observers together.
    const void* mainContext = queries_.mainContext();
    // Saves of the main context, and those of other contexts as the main context takes them in.
    for (const QString& name : {coredata::ManagedObjectContext::DidSaveNotification,
                                coredata::ManagedObjectContext::ObjectsDidChangeNotification})
        center.addObserver(
            name, mainContext,
            [this](const foundation::Notification& notice) { contactsChanged(notice); }, this);
}

MemberAvatars::~MemberAvatars() {
    foundation::NotificationCenter::defaultCenter().removeObserversOf(this);
}

uikit::Image MemberAvatars::avatarOfNumber(const QString& number) {
    auto found = kept_.find(number);
    // A cached entry is used only while its file's size and modification time still match those
    // recorded when it was read.
    if (found == kept_.end() || fileChanged(*found)) {
        const std::optional<ContactRecord> contact = queries_.contactWithNumber(number);
        const QString path = contact ? contact->iconPath : QString();
        // An empty path needs no decoding and gives the default avatar, so only real picture files
        // use up the budget.
        if (!path.isEmpty() && !budget_.mayDecodeNow()) {
            changeLater();
            // Nothing is cached here, so the next call tries again. This also applies to an entry
            // whose file changed: it shows the default avatar until it is decoded again.
            return ChatScreenCore::avatarFromFile(QString());
        }
        // insert replaces any stale entry for the number.
        found = kept_.insert(number, read(path));
    }
    return found->image;
}

void MemberAvatars::changeLater() {
    if (changePending_)
        return;
    changePending_ = true;
    // The weak pointer expires when alive_ dies with this object, so a callback that runs after
    // destruction does nothing.
    QTimer::singleShot(0, [this, alive = std::weak_ptr<int>(alive_)] {
        if (alive.expired())
            return;
        // The flag is cleared before `changed` runs, so a `changed` that asks for avatars again
        // can schedule another round.
        changePending_ = false;
        if (changed_)
            changed_();
    });
}

MemberAvatars::Kept MemberAvatars::read(const QString& path) {
    // A size of -1 means that no file was there (or there was no path).
    Kept kept{path, {}, -1, ChatScreenCore::avatarFromFile(path)};
    if (!path.isEmpty()) {
        const QFileInfo file(path);
        kept.modified = file.lastModified();
        kept.size = file.exists() ? file.size() : -1;
    }
    return kept;
}

bool MemberAvatars::fileChanged(const Kept& kept) {
    if (kept.path.isEmpty())
        return false;
    const QFileInfo file(kept.path);
    // A file that was missing and is still missing compares -1 == -1 with equal (invalid) times,
    // so it counts as unchanged. A file that appears later differs in size, so it counts as
    // changed.
    return (file.exists() ? file.size() : -1) != kept.size || file.lastModified() != kept.modified;
}

void MemberAvatars::contactsChanged(const foundation::Notification& notice) {
    bool dropped = false;
    for (const QString& key : {coredata::ManagedObjectContext::InsertedObjectsKey,
                               coredata::ManagedObjectContext::UpdatedObjectsKey,
                               coredata::ManagedObjectContext::DeletedObjectsKey}) {
        // Each key holds a list of object rows. Rows of entities other than Contacts, and contacts
        // whose numbers are not cached, are skipped.
        for (const QVariant& value : notice.userInfo.value(key).toList()) {
            const auto row = value.value<coredata::ConstObjectPtr>();
            if (!row || row->entityName() != QLatin1String(StoreEntity::Contacts))
                continue;
            const ContactRecord contact = ContactRecord::of(*row);
            const auto found = kept_.constFind(contact.phoneNumber);
            if (found == kept_.constEnd())
                continue;
            // A text's unread count changes the row too: only a new picture (or none) counts.
            const bool gone = key == coredata::ManagedObjectContext::DeletedObjectsKey;
            if (gone || contact.iconPath != found->path || fileChanged(*found)) {
                kept_.erase(found);
                dropped = true;
            }
        }
    }
    // `changed` runs once for each notification, however many entries were dropped.
    if (dropped && changed_)
        changed_();
}
