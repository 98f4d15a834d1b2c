#pragma once

#include <memory>

namespace coredata {
class ManagedObjectContext;
class PersistentStoreCoordinator;
}  // namespace coredata

// A run's own context on the store's coordinator, for work that writes the store off the main
// thread: made on first use, on the thread that uses it (a context stays on the thread that made
// it), and let go of when the run ends.
class PrivateContext {
  public:
    PrivateContext();
    ~PrivateContext();
    PrivateContext(const PrivateContext&) = delete;
    PrivateContext& operator=(const PrivateContext&) = delete;
    PrivateContext(PrivateContext&&) noexcept;
    PrivateContext& operator=(PrivateContext&&) noexcept;

    void setCoordinator(std::shared_ptr<coredata::PersistentStoreCoordinator> coordinator);
    // The context; null without a store or when the store cannot be read (asked again at the
    // next use).
    coredata::ManagedObjectContext* get();
    // Lets go of the context; the next use makes a new one.
    void reset();

  private:
    std::shared_ptr<coredata::PersistentStoreCoordinator> coordinator_;
    std::unique_ptr<coredata::ManagedObjectContext> context_;
};
