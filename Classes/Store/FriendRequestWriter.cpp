/*
 * Applies the user's friend-request decisions on DBManager's main-thread context. Read-only rows
 * from screens are turned back into writable rows, the usable ones are changed or deleted, and
 * each call saves at once. removeAll instead hands a match-all delete to the manager.
 */
#include "Classes/Store/FriendRequestWriter.h"

#include "Classes/Store/DBManager.h"
#include "Classes/Store/FriendRequestStatus.h"
#include "Classes/Store/StoreEntities.h"
#include "platform/coredata/ManagedObjectContext.h"

namespace {

// Filters what rowsForWriting returns: null entries, rows already deleted and rows of any other
// entity are skipped.
bool usable(const coredata::ManagedObjectPtr& request) {
    return request && !request->isDeleted() &&
           request->entityName() == QLatin1String(StoreEntity::FriendRequests);
}

}  // namespace

bool FriendRequestWriter::refuse(const coredata::ConstObjectPtr& request) {
    return setStatus({request}, FriendRequestRefused);
}

bool FriendRequestWriter::accept(const coredata::ConstObjectList& requests) {
    return setStatus(requests, FriendRequestAccepted);
}

bool FriendRequestWriter::remove(const coredata::ConstObjectList& requests) {
    coredata::ManagedObjectContext* context = store_.objectContext();
    if (context == nullptr)
        return false;
    for (const auto& request : store_.rowsForWriting(requests)) {
        if (usable(request))
            context->deleteObject(request);
    }
    return save();
}

bool FriendRequestWriter::removeAll() {
    std::optional<DBManager::Error> error;
    // An empty predicate matches every row; the error is dropped and only the boolean is returned.
    return store_.deleteObjectInEntityWithPredicate(StoreEntity::FriendRequests,
                                                    coredata::Predicate(), error);
}

bool FriendRequestWriter::setStatus(const coredata::ConstObjectList& requests, int status) {
    for (const auto& request : store_.rowsForWriting(requests)) {
        if (usable(request))
            request->setValue("Status", status);
    }
    return save();
}

bool FriendRequestWriter::save() {
    coredata::ManagedObjectContext* context = store_.objectContext();
    // False when no store can be opened; the save's error is not asked for.
    return context != nullptr && context->save(nullptr);
}
