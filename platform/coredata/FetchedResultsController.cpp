#include "platform/coredata/FetchedResultsController.h"

#include "platform/coredata/ManagedObjectContext.h"
#include "platform/foundation/NotificationCenter.h"

#include <unordered_set>

namespace coredata {

FetchedResultsController::FetchedResultsController(ManagedObjectContext& context,
                                                   FetchRequest request, QString sectionNameKey)
    : context_(context), request_(std::move(request)), sectionNameKey_(std::move(sectionNameKey)) {
    observerToken_ = foundation::NotificationCenter::defaultCenter().addObserver(
        ManagedObjectContext::DidSaveNotification, &context_,
        [this](const foundation::Notification& notice) {
            contextDidSave(notice.userInfo.value(ManagedObjectContext::UpdatedObjectsKey).toList());
        });
}

FetchedResultsController::~FetchedResultsController() {
    foundation::NotificationCenter::defaultCenter().removeObserver(observerToken_);
}

bool FetchedResultsController::performFetch(Error* error) {
    auto results = context_.executeFetchRequest(request_, error);
    if (!results) {
        return false;
    }
    objects_ = std::move(*results);
    buildSections();
    return true;
}

QString FetchedResultsController::sectionNameOf(const ManagedObjectPtr& object) const {
    return sectionNameKey_.isEmpty() ? QString() : object->value(sectionNameKey_).toString();
}

void FetchedResultsController::buildSections() {
    sections_.clear();
    for (const ManagedObjectPtr& object : objects_) {
        const QString name = sectionNameOf(object);
        if (sections_.empty() || sections_.back().name != name) {
            sections_.push_back(Section{name, {}});
        }
        sections_.back().objects.push_back(object);
    }
}

ManagedObjectPtr FetchedResultsController::objectAtIndexPath(const IndexPath& path) const {
    if (path.section < 0 || path.section >= static_cast<int>(sections_.size())) {
        return nullptr;
    }
    const ObjectList& rows = sections_[path.section].objects;
    return path.row >= 0 && path.row < static_cast<int>(rows.size()) ? rows[path.row] : nullptr;
}

std::optional<FetchedResultsController::IndexPath> FetchedResultsController::indexPathForObject(
    const ManagedObjectPtr& object) const {
    for (size_t section = 0; section < sections_.size(); ++section) {
        const ObjectList& rows = sections_[section].objects;
        for (size_t row = 0; row < rows.size(); ++row) {
            if (rows[row] == object) {
                return IndexPath{static_cast<int>(section), static_cast<int>(row)};
            }
        }
    }
    return std::nullopt;
}

void FetchedResultsController::contextDidSave(const QVariantList& updated) {
    const ObjectList oldObjects = objects_;
    std::vector<std::optional<IndexPath>> oldPaths;
    std::vector<QString> oldSectionNames;
    for (const ManagedObjectPtr& object : oldObjects) {
        oldPaths.push_back(indexPathForObject(object));
        oldSectionNames.push_back(sections_[oldPaths.back()->section].name);
    }
    if (!performFetch()) {
        return;
    }
    std::unordered_set<const ManagedObject*> updatedSet;
    for (const QVariant& handle : updated) {
        updatedSet.insert(handle.value<ManagedObjectPtr>().get());
    }
    struct Change {
        ManagedObjectPtr object;
        ChangeType type;
        std::optional<IndexPath> oldPath;
        std::optional<IndexPath> newPath;
    };
    std::vector<Change> changes;
    std::unordered_set<const ManagedObject*> stillThere;
    for (const ManagedObjectPtr& object : oldObjects) {
        if (indexPathForObject(object)) {
            stillThere.insert(object.get());
        }
    }
    // A survivor has moved when its section or its place among the survivors changed; rows
    // that only shift because others came or went are not moves.
    std::vector<const ManagedObject*> newOrder;
    for (const ManagedObjectPtr& object : objects_) {
        if (stillThere.count(object.get()) != 0) {
            newOrder.push_back(object.get());
        }
    }
    size_t survivor = 0;
    for (size_t i = 0; i < oldObjects.size(); ++i) {
        const auto newPath = indexPathForObject(oldObjects[i]);
        if (!newPath) {
            changes.push_back({oldObjects[i], ChangeType::Delete, oldPaths[i], std::nullopt});
            continue;
        }
        const size_t position = survivor++;
        const bool moved = sections_[newPath->section].name != oldSectionNames[i] ||
                           newOrder[position] != oldObjects[i].get();
        if (moved) {
            changes.push_back({oldObjects[i], ChangeType::Move, oldPaths[i], newPath});
        } else if (updatedSet.count(oldObjects[i].get()) != 0) {
            changes.push_back({oldObjects[i], ChangeType::Update, oldPaths[i], newPath});
        }
    }
    for (const ManagedObjectPtr& object : objects_) {
        if (stillThere.count(object.get()) == 0) {
            changes.push_back(
                {object, ChangeType::Insert, std::nullopt, indexPathForObject(object)});
        }
    }
    if (changes.empty()) {
        return;
    }
    if (callbacks_.willChangeContent) {
        callbacks_.willChangeContent();
    }
    if (callbacks_.didChangeObject) {
        for (const Change& change : changes) {
            callbacks_.didChangeObject(change.object, change.type, change.oldPath, change.newPath);
        }
    }
    if (callbacks_.didChangeContent) {
        callbacks_.didChangeContent();
    }
}

}  // namespace coredata
