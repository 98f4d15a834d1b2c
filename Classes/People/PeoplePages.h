#pragma once

#include <QList>
#include <QVariantList>

#include <deque>
#include <functional>
#include <memory>
#include <vector>

#include "Classes/Store/StoreQueries.h"
#include "Classes/Bridges/UserObjectInfo.h"
#include "Classes/People/CompareDataOperationDelegate.h"

class CompareDataOperation;
namespace foundation {
class OperationQueue;
}

// The people a screen lists, filled page by page from the online-people search: each page is
// merged in the background (marked from the store, every person once), one merge at a time,
// and the result lands on the main thread. A new listing drops the merges of the one before.
class PeoplePages : public CompareDataOperationDelegate {
  public:
    // `merged` runs on the main thread each time a page joined the list.
    PeoplePages(StoreQueries store, std::function<void()> merged);
    ~PeoplePages() override;
    PeoplePages(const PeoplePages&) = delete;
    PeoplePages& operator=(const PeoplePages&) = delete;

    QList<UserObjectInfo>& users() { return users_; }
    const QList<UserObjectInfo>& users() const { return users_; }
    // Records received for the current listing: where the next page starts.
    int received() const { return received_; }
    // Merges queued or running.
    int pendingMerges() const;

    // The merges still queued or running will be dropped when they finish.
    void dropPendingMerges() { ++listing_; }
    // Starts a new listing: empty, nothing received, pending merges dropped.
    void restart();
    // Counts the page as received and queues its merge; false when it held nobody.
    bool addPage(const QVariantList& page);

    // On the merge's thread.
    void compareFinish(const QList<UserObjectInfo>& merged) override;

  private:
    void handleCompareFinishUpdate(const QList<UserObjectInfo>& merged);

    StoreQueries store_;
    std::function<void()> merged_;
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
    QList<UserObjectInfo> users_;
    int received_ = 0;
    // Which listing each queued merge belongs to, in queue order (merges run one at a time).
    int listing_ = 0;
    std::deque<int> mergeListings_;
    std::vector<std::shared_ptr<CompareDataOperation>> merges_;
    std::unique_ptr<foundation::OperationQueue> operationQueue_;
};
