#include "Classes/People/PeoplePages.h"

#include "Classes/People/CompareDataOperation.h"
#include "platform/foundation/MainQueue.h"
#include "platform/foundation/OperationQueue.h"

PeoplePages::PeoplePages(StoreQueries store, std::function<void()> merged)
    : store_(store), merged_(std::move(merged)) {}

PeoplePages::~PeoplePages() {
    *alive_ = false;
    for (const auto& merge : merges_)
        merge->setDelegate(nullptr);
    // Waits for a merge still running; the ones not started are dropped.
    operationQueue_.reset();
}

int PeoplePages::pendingMerges() const {
    return operationQueue_ ? operationQueue_->operationCount() : 0;
}

void PeoplePages::restart() {
    received_ = 0;
    users_.clear();
    ++listing_;
}

bool PeoplePages::addPage(const QVariantList& page) {
    received_ += int(page.size());
    QList<UserObjectInfo> users;
    for (const QVariant& user : page)
        if (user.canConvert<UserObjectInfo>())
            users.append(user.value<UserObjectInfo>());
    if (users.isEmpty())
        return false;
    if (!operationQueue_)
        operationQueue_ = std::make_unique<foundation::OperationQueue>();
    auto merge = std::make_shared<CompareDataOperation>(users_, users, this);
    merge->setStoreReads(store_.backgroundReads());
    std::erase_if(merges_, [](const auto& done) { return done.use_count() == 1; });
    merges_.push_back(merge);
    mergeListings_.push_back(listing_);
    operationQueue_->addOperation([merge] { merge->main(); });
    return true;
}

void PeoplePages::compareFinish(const QList<UserObjectInfo>& merged) {
    foundation::MainQueue::post([alive = std::weak_ptr<bool>(alive_), this, merged] {
        if (const auto living = alive.lock(); living && *living)
            handleCompareFinishUpdate(merged);
    });
}

void PeoplePages::handleCompareFinishUpdate(const QList<UserObjectInfo>& merged) {
    if (mergeListings_.empty())
        return;
    const int listing = mergeListings_.front();
    mergeListings_.pop_front();
    if (listing != listing_)
        return;
    // A merge began from the list as it was when its page came; pages that came meanwhile are
    // already in the list, so the result is added to it rather than put in its place.
    QList<UserObjectInfo> combined = users_;
    combined.append(merged);
    CompareDataOperation::removeDuplicates(combined);
    users_ = combined;
    if (merged_)
        merged_();
}
