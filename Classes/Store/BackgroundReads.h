#pragma once

#include <QString>

#include <memory>
#include <optional>

#include "Classes/Store/AddressBookRecord.h"
#include "Classes/Store/ContactRecord.h"
#include "Classes/Store/PrivateContext.h"

namespace coredata {
class ManagedObjectContext;
class PersistentStoreCoordinator;
}  // namespace coredata

// The store as work on another thread reads it: a context of its own on the store's coordinator,
// made by the first question on the thread that asks (a context stays on the thread that made
// it), and never saved. Answers are records (copies). Without a store every answer is none.
class BackgroundReads {
  public:
    explicit BackgroundReads(std::shared_ptr<coredata::PersistentStoreCoordinator> coordinator);
    ~BackgroundReads();
    BackgroundReads(BackgroundReads&&) noexcept;
    BackgroundReads& operator=(BackgroundReads&&) noexcept;

    // The last contact stored with that phone number.
    std::optional<ContactRecord> lastContactWithNumber(const QString& number);
    // The last address-book entry of that number in that AddressBookRegisterStatus.
    std::optional<AddressBookRecord> lastAddressBookEntry(const QString& number,
                                                          int registerStatus);

  private:
    PrivateContext context_;
};
