#pragma once

#include "platform/coredata/Error.h"
#include "platform/coredata/FetchRequest.h"
#include "platform/coredata/ManagedObject.h"

#include <QString>

#include <functional>
#include <optional>
#include <vector>

namespace coredata {

class ManagedObjectContext;

// The result of a fetch kept up to date for a list on screen: grouped into sections by the
// value of one attribute (the request's first sort key should be that attribute), and
// compared with a fresh fetch after every save of its context, reporting each row that was
// inserted, deleted, moved or updated.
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
        ObjectList objects;
    };
    // Called around and for each change after a save; any of them may be empty.
    struct Callbacks {
        std::function<void()> willChangeContent;
        std::function<void(const ManagedObjectPtr& object, ChangeType type,
                           std::optional<IndexPath> oldPath, std::optional<IndexPath> newPath)>
            didChangeObject;
        std::function<void()> didChangeContent;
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

    const ObjectList& fetchedObjects() const { return objects_; }
    const std::vector<Section>& sections() const { return sections_; }
    // The object at a path; null outside the results.
    ManagedObjectPtr objectAtIndexPath(const IndexPath& path) const;
    // Where an object stands; none when it is not among the results.
    std::optional<IndexPath> indexPathForObject(const ManagedObjectPtr& object) const;

  private:
    void contextDidSave(const QVariantList& updated);
    void buildSections();
    QString sectionNameOf(const ManagedObjectPtr& object) const;

    ManagedObjectContext& context_;
    FetchRequest request_;
    QString sectionNameKey_;
    Callbacks callbacks_;
    ObjectList objects_;
    std::vector<Section> sections_;
    quint64 observerToken_ = 0;
};

}  // namespace coredata
