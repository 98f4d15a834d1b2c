#pragma once

#include <QDateTime>
#include <QList>

#include <memory>
#include <mutex>
#include <optional>

#include "Classes/Bridges/UserObjectInfo.h"
#include "Classes/Store/BackgroundReads.h"

class CompareDataOperationDelegate;

// Merges a newly received page of found users into the list on screen, on the thread that runs
// it (an operation queue's): each new record is marked from the local store (friend, number
// shown in full, avatar, name, and whether the profile known here is fresh), appended, and then
// every person is kept once, at the place of their first appearance.
//
//     auto merge = std::make_shared<CompareDataOperation>(shown, page, screen);
//     merge->setStoreReads(queries.backgroundReads());
//     queue.addOperation([merge] { merge->main(); });
class CompareDataOperation {
  public:
    // A contact row stored within this many seconds counts as a fresh profile.
    static constexpr qint64 FreshProfileSeconds = 7 * 24 * 3600;

    CompareDataOperation(const QList<UserObjectInfo>& original,
                         const QList<UserObjectInfo>& newArray,
                         CompareDataOperationDelegate* delegate);
    ~CompareDataOperation();
    CompareDataOperation(const CompareDataOperation&) = delete;
    CompareDataOperation& operator=(const CompareDataOperation&) = delete;

    // What the merge reads the store through (on the thread that runs it).
    void setStoreReads(BackgroundReads reads) { reads_.emplace(std::move(reads)); }
    // From any thread; a screen that goes away clears it so that no result reaches it.
    void setDelegate(CompareDataOperationDelegate* delegate);
    // The moment freshness is measured from (now unless set).
    void setNow(const QDateTime& now) { now_ = now; }

    // Marks and merges, then tells the delegate. Without a usable store the page is merged
    // unmarked.
    void main();
    // The merged list once main() ran.
    const QList<UserObjectInfo>& alreadyQueryUsers() const { return alreadyQueryUsers_; }

    // Removes every record whose person appears earlier in `users`.
    static void removeDuplicates(QList<UserObjectInfo>& users);

  private:
    void mark(BackgroundReads& reads, UserObjectInfo& user) const;

    std::optional<BackgroundReads> reads_;
    QList<UserObjectInfo> usersInfo_;
    QList<UserObjectInfo> alreadyQueryUsers_;
    QDateTime now_;
    std::mutex delegateMutex_;
    CompareDataOperationDelegate* delegate_;
};
