/*
 * Answers questions from a context that context_ keeps for this object. Each question runs an
 * unsorted fetch with a predicate and copies the last match into a record. A missing context, a
 * failed fetch or no match all give none.
 */
#include "Classes/Store/BackgroundReads.h"

#include "Classes/Store/StoreEntities.h"
#include "platform/coredata/FetchRequest.h"
#include "platform/coredata/ManagedObjectContext.h"

namespace {

// "Last" means last in fetch order, since no sort is given.
coredata::ConstObjectPtr lastOf(coredata::ManagedObjectContext* context, const char* entity,
                                const coredata::Predicate& predicate) {
    if (context == nullptr)
        return nullptr;
    coredata::Error error;
    const auto rows = context->executeFetchRequest(
        coredata::FetchRequest{QString::fromLatin1(entity), predicate, {}}, &error);
    return rows && !rows->empty() ? rows->back() : nullptr;
}

}  // namespace

// The coordinator is handed to the PrivateContext, which builds the context from it.
BackgroundReads::BackgroundReads(std::shared_ptr<coredata::PersistentStoreCoordinator> coordinator) {
    context_.setCoordinator(std::move(coordinator));
}

BackgroundReads::~BackgroundReads() = default;
BackgroundReads::BackgroundReads(BackgroundReads&&) noexcept = default;
BackgroundReads& BackgroundReads::operator=(BackgroundReads&&) noexcept = default;

std::optional<ContactRecord> BackgroundReads::lastContactWithNumber(const QString& number) {
    const auto row = lastOf(context_.get(), StoreEntity::Contacts,
                            coredata::Predicate::format("PhoneNumber==%@", {number}));
    return row ? std::optional(ContactRecord::of(*row)) : std::nullopt;
}

std::optional<AddressBookRecord> BackgroundReads::lastAddressBookEntry(const QString& number,
                                                                       int registerStatus) {
    // Both conditions must hold; registerStatus is compared as an integer.
    const auto row = lastOf(context_.get(), StoreEntity::AddressBookNumbers,
                            coredata::Predicate::format("(PhoneNumber==%@)AND(RegisterStatus==%@)",
                                                        {number, registerStatus}));
    return row ? std::optional(AddressBookRecord::of(*row)) : std::nullopt;
}
