#include "Classes/People/CompareDataOperation.h"

#include "Classes/People/CompareDataOperationDelegate.h"
#include "Classes/Store/AddressBookRecord.h"
#include "Classes/Store/AddressBookRegisterStatus.h"
#include "Classes/Store/ContactRecord.h"
#include "Classes/Store/StoreEntities.h"
#include "platform/coredata/FetchRequest.h"
#include "platform/coredata/ManagedObject.h"
#include "platform/coredata/ManagedObjectContext.h"
#include "platform/coredata/PersistentStoreCoordinator.h"

#include <QSet>

namespace {

coredata::ObjectList fetch(coredata::ManagedObjectContext& context, const QString& entity,
                           const QString& format, const QVariantList& arguments) {
    coredata::FetchRequest request;
    request.entityName = entity;
    request.predicate = coredata::Predicate::format(format, arguments);
    coredata::Error error;
    return context.executeFetchRequest(request, &error).value_or(coredata::ObjectList{});
}

}  // namespace

CompareDataOperation::CompareDataOperation(const QList<UserObjectInfo>& original,
                                           const QList<UserObjectInfo>& newArray,
                                           CompareDataOperationDelegate* delegate)
    : usersInfo_(newArray), alreadyQueryUsers_(original), delegate_(delegate) {}

CompareDataOperation::~CompareDataOperation() = default;

void CompareDataOperation::setDelegate(CompareDataOperationDelegate* delegate) {
    std::lock_guard lock(delegateMutex_);
    delegate_ = delegate;
}

void CompareDataOperation::mark(coredata::ManagedObjectContext& context,
                                UserObjectInfo& user) const {
    const coredata::ObjectList contacts = fetch(
        context, StoreEntity::Contacts, QStringLiteral("PhoneNumber==%@"), {user.phoneNumber});
    if (!contacts.empty()) {
        const ContactRecord contact = ContactRecord::of(*contacts.back());
        const QDateTime& stored = contact.createTime;
        user.alreadyGetInfo = stored.isValid() && stored.secsTo(now_) < FreshProfileSeconds;
        user.userIsFriend = contact.isFriend;
        user.fullDisplay = contact.fullDisplayPhone;
        user.userIconPath = contact.iconPath;
        if (!contact.phoneName.isEmpty())
            user.nickname = contact.phoneName;
        else if (!contact.nickName.isEmpty())
            user.nickname = contact.nickName;
    }
    if (user.alreadyGetInfo)
        return;
    const coredata::ObjectList entries =
        fetch(context, StoreEntity::AddressBookNumbers,
              QStringLiteral("(PhoneNumber==%@)AND(RegisterStatus==%@)"),
              {user.phoneNumber, int(AddressBookRegistered)});
    if (entries.empty())
        return;
    const AddressBookRecord entry = AddressBookRecord::of(*entries.back());
    user.alreadyGetInfo = true;
    user.userIconPath = entry.iconPath;
    user.fullDisplay = true;
    user.userIsFriend = false;
    if (!entry.name.isEmpty())
        user.nickname = entry.name;
}

void CompareDataOperation::main() {
    if (!now_.isValid())
        now_ = QDateTime::currentDateTimeUtc();
    std::unique_ptr<coredata::ManagedObjectContext> context;
    if (coordinator_ != nullptr && coordinator_->hasStore()) {
        context = std::make_unique<coredata::ManagedObjectContext>(coordinator_);
        if (!context->isUsable())
            context.reset();
    }
    for (UserObjectInfo& user : usersInfo_) {
        user.alreadyGetInfo = false;
        if (context != nullptr)
            mark(*context, user);
        alreadyQueryUsers_.append(user);
    }
    removeDuplicates(alreadyQueryUsers_);
    std::lock_guard lock(delegateMutex_);
    if (delegate_ != nullptr)
        delegate_->compareFinish(alreadyQueryUsers_);
}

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
