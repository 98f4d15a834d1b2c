/*
 * Applies the two edits a contact screen makes on a contact row. Both methods map the shown row to
 * the main context's writable object and refuse one that is missing, deleted or not a contact.
 * Each edit is saved at once.
 */
#include "Classes/Store/ContactsWriter.h"

#include "Classes/Store/DBManager.h"
#include "Classes/Store/StoreEntities.h"
#include "platform/coredata/ManagedObjectContext.h"

bool ContactsWriter::showFullNumber(const coredata::ConstObjectPtr& shown) {
    const coredata::ManagedObjectPtr contact = store_.rowForWriting(shown);
    if (!contact || contact->isDeleted() ||
        contact->entityName() != QLatin1String(StoreEntity::Contacts))
        return false;
    // When the flag is already set, the method returns true without writing or saving.
    if (contact->value("FullDisplayPhone").toBool())
        return true;
    contact->setValue("FullDisplayPhone", true);
    coredata::ManagedObjectContext* context = store_.objectContext();
    return context != nullptr && context->save(nullptr);
}

bool ContactsWriter::remove(const coredata::ConstObjectPtr& shown) {
    const coredata::ManagedObjectPtr contact = store_.rowForWriting(shown);
    if (!contact || contact->isDeleted() ||
        contact->entityName() != QLatin1String(StoreEntity::Contacts))
        return false;
    // A missing context gives false before anything is deleted.
    coredata::ManagedObjectContext* context = store_.objectContext();
    if (context == nullptr)
        return false;
    context->deleteObject(contact);
    return context->save(nullptr);
}
