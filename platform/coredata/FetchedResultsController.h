#pragma once

#include "platform/coredata/Error.h"
#include "platform/coredata/FetchRequest.h"
#include "platform/coredata/ManagedObject.h"

#include <QByteArray>
#include <QHash>
#include <QString>

#include <functional>
#include <memory>
#include <optional>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

namespace coredata {

struct RowChange;

class ManagedObjectContext;

// The result of a fetch kept up to date for a list on screen: grouped into sections by the
// value of one attribute (the request's first sort key should be that attribute). After every
// save of its context, and every merge into it, it places the rows that save touched (and only
// those) and reports each section that appeared or disappeared and each row that was inserted,
// deleted, moved or updated. A row is reported as moved only when its order among the rows the
// save did not touch changed, or its section did. A request with a fetch limit or offset is
// fetched again in full instead.
class FetchedResultsController {
  public:
    enum class ChangeType { Insert = 1, Delete = 2, Move = 3, Update = 4 };
    struct IndexPath {
        int section = 0;
        int row = 0;
        bool operator==(const IndexPath&) const = default;
    };
    struct Section {
        QString name;
        ConstObjectList objects;
    };
    // Called around and for each change after a save; any of them may be empty. Paths of
    // deletions and the old paths of moves are those before the change, the others after it.
    struct Callbacks {
        std::function<void()> willChangeContent;
        std::function<void(const ConstObjectPtr& object, ChangeType type,
                           std::optional<IndexPath> oldPath, std::optional<IndexPath> newPath)>
            didChangeObject;
        std::function<void()> didChangeContent;
        // A section appeared (Insert, its new index) or disappeared (Delete, its old index).
        std::function<void(const QString& name, int sectionIndex, ChangeType type)>
            didChangeSection;
    };

    // `sectionNameKey` empty: one section without a name.
    FetchedResultsController(ManagedObjectContext& context, FetchRequest request,
                             QString sectionNameKey = {});
    ~FetchedResultsController();
    FetchedResultsController(const FetchedResultsController&) = delete;
    FetchedResultsController& operator=(const FetchedResultsController&) = delete;

    void setCallbacks(Callbacks callbacks) { callbacks_ = std::move(callbacks); }
    // Runs the fetch; false and `error` when it fails.
    bool performFetch(Error* error = nullptr);

    const ConstObjectList& fetchedObjects() const;
    const std::vector<Section>& sections() const;
    // The object at a path; null outside the results.
    ConstObjectPtr objectAtIndexPath(const IndexPath& path) const;
    // Where an object stands; none when it is not among the results.
    std::optional<IndexPath> indexPathForObject(const ConstObjectPtr& object) const;

  private:
    // One sort value in the order SQLite gives it: empty, then numbers, then text by bytes.
    struct SortValue {
        int kind = 0;  // 0 empty, 1 number, 2 text
        bool isInteger = true;
        qint64 integer = 0;
        double real = 0;
        QByteArray text;
    };
    struct SortKey {
        std::vector<SortValue> values;
        qint64 rowId = 0;
        QString section;
        int sectionId = 0;
    };
    struct Entry {
        ConstObjectPtr object;
        SortKey key;
    };
    using EntryPtr = std::unique_ptr<Entry>;  // cheap to shift in a long list
    struct Touched;

    void objectsDidChange(const QVariantMap& userInfo);
    SortKey keyOf(const ManagedObject& object);
    int compare(const SortKey& a, const SortKey& b) const;
    std::optional<size_t> positionOf(const ManagedObject* object, const SortKey& key) const;
    size_t insertionPoint(const SortKey& key) const;
    void rebuildSectionStarts();
    IndexPath pathAt(size_t position) const;
    void setEntries(const ObjectList& objects);
    const std::optional<std::vector<bool>>& keysRead();
    // The rows of the list's entity that a save updated, by row id, each with the columns it
    // wrote; none when the notice does not say, or a window of the results is listed.
    using WrittenRows = std::vector<std::pair<qint64, const RowChange*>>;
    std::optional<WrittenRows> writtenRows(const QVariantMap& userInfo);
    // Whether the save wrote none of the attributes that decide whether and where `object` is
    // listed.
    bool isUnaffected(const ManagedObject& object, const WrittenRows& written) const;
    bool placeTouched(std::vector<Touched>& touched);
    void markMoves(std::vector<Touched>& touched) const;
    void report(const std::vector<Touched>& touched, const std::vector<QString>& oldSections);

    ManagedObjectContext& context_;
    FetchRequest request_;
    QString sectionNameKey_;
    Callbacks callbacks_;
    std::vector<EntryPtr> entries_;  // in the request's order
    QHash<QString, int> sectionIds_;
    std::unordered_map<const ManagedObject*, SortKey> keys_;
    std::vector<size_t> sectionStarts_;
    mutable std::optional<ConstObjectList> objects_;
    mutable std::optional<std::vector<Section>> sections_;
    std::vector<quint64> observerTokens_;
    std::optional<std::optional<std::vector<bool>>> keysRead_;  // worked out at the first change
};

}  // namespace coredata
