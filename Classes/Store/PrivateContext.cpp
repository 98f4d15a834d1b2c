/*
 * Holds a coordinator and builds the context from it lazily. get() makes one only when none exists
 * and the coordinator has a store, and keeps it only if it is usable, so a failed attempt is
 * retried at the next call. reset() drops the context but keeps the coordinator.
 */
#include "Classes/Store/PrivateContext.h"

#include "platform/coredata/ManagedObjectContext.h"
#include "platform/coredata/PersistentStoreCoordinator.h"

PrivateContext::PrivateContext() = default;
PrivateContext::~PrivateContext() = default;
PrivateContext::PrivateContext(PrivateContext&&) noexcept = default;
PrivateContext& PrivateContext::operator=(PrivateContext&&) noexcept = default;

void PrivateContext::setCoordinator(
    std::shared_ptr<coredata::PersistentStoreCoordinator> coordinator) {
    coordinator_ = std::move(coordinator);
}

coredata::ManagedObjectContext* PrivateContext::get() {
    if (context_ == nullptr && coordinator_ != nullptr && coordinator_->hasStore()) {
        auto context = std::make_unique<coredata::ManagedObjectContext>(coordinator_);
        if (context->isUsable())
            context_ = std::move(context);
    }
    return context_.get();
}

void PrivateContext::reset() {
    context_.reset();
}
