/*
 * Keeps a fetch request's result as a list of entries (object plus computed SortKey) ordered by
 * compare, split into sections at each change of section name, and updates it from the context's
 * notifications. objectsDidChange gathers the touched rows of the request's entity and records
 * where each stood. placeTouched removes and reinserts those that still match, or fetches again
 * for a windowed request. New positions are then read, markMoves decides which rows that stayed
 * count as moved, and report sends section and row changes to the callbacks. keys_ maps each
 * listed object to its key, so positions are found by binary search; the fetchedObjects and
 * sections caches are dropped whenever section starts are rebuilt.
 */
#include "platform/coredata/FetchedResultsController.h"

#include "platform/coredata/ManagedObjectContext.h"
#include "platform/coredata/PredicateCompiler.h"
#include "platform/foundation/NotificationCenter.h"

#include <QSet>

#include <algorithm>
#include <cstring>
#include <map>

namespace coredata {

// A row the change touched: where it stood before and where it stands now.
struct FetchedResultsController::Touched {
    ConstObjectPtr object;
    bool updated = false;  // reported as updated by the save or merge
    // Present only when the row was listed before the change; its absence is what makes report
    // treat a listed row as an insert.
    std::optional<SortKey> oldKey;
    size_t oldPosition = 0;
    std::optional<IndexPath> oldPath;
    // Present only when the row is listed after the change; its absence makes report treat a
    // previously listed row as a delete.
    std::optional<size_t> newPosition;
    std::optional<IndexPath> newPath;
    bool moved = false;
    // The save wrote none of the attributes the list reads: a listed row keeps its place and a
    // row not listed stays out, without being matched again.
    bool unaffected = false;
};

FetchedResultsController::FetchedResultsController(ManagedObjectContext& context,
                                                   FetchRequest request, QString sectionNameKey)
    : context_(context), request_(std::move(request)), sectionNameKey_(std::move(sectionNameKey)) {
    auto& center = foundation::NotificationCenter::defaultCenter();
    for (const QString& name : {ManagedObjectContext::DidSaveNotification,
                                ManagedObjectContext::ObjectsDidChangeNotification}) {
        // Both observers capture this; the destructor removes them by token.
        observerTokens_.push_back(center.addObserver(
            name, &context_,
            [this](const foundation::Notification& notice) { objectsDidChange(notice.userInfo); }));
    }
}

FetchedResultsController::~FetchedResultsController() {
    for (const quint64 token : observerTokens_) {
        foundation::NotificationCenter::defaultCenter().removeObserver(token);
    }
}

bool FetchedResultsController::performFetch(Error* error) {
    // On failure the error is passed back and the current entries stay as they were.
    auto results = context_.executeFetchRequest(request_, error);
    if (!results) {
        return false;
    }
    setEntries(*results);
    return true;
}

// Keeps the fetch's order as given; positionOf and insertionPoint binary-search entries_ with
// compare, so that order must agree with compare.
void FetchedResultsController::setEntries(const ObjectList& objects) {
    entries_.clear();
    keys_.clear();
    entries_.reserve(objects.size());
    for (const ManagedObjectPtr& object : objects) {
        SortKey key = keyOf(*object);
        keys_.emplace(object.get(), key);
        entries_.push_back(std::make_unique<Entry>(Entry{object, std::move(key)}));
    }
    rebuildSectionStarts();
}

FetchedResultsController::SortKey FetchedResultsController::keyOf(const ManagedObject& object) {
    SortKey key;
    for (const SortDescriptor& sort : request_.sortDescriptors) {
        const AttributeDescription* attribute = object.entity().attribute(sort.key);
        const QVariant stored = attribute != nullptr ? PredicateCompiler::storageValue(
                                                           attribute->type, object.value(sort.key))
                                                     : QVariant();
        SortValue value;
        // Kinds are 0 for no value (a null or unknown attribute), 1 for numbers and 2 for text;
        // compare orders kinds first. Storage values of any other valid type fall to the integer
        // branch through toLongLong.
        if (stored.typeId() == QMetaType::QString) {
            value.kind = 2;
            // Text is kept as UTF-8 bytes and compared bytewise.
            value.text = stored.toString().toUtf8();
        } else if (stored.typeId() == QMetaType::Double) {
            value.kind = 1;
            value.isInteger = false;
            value.real = stored.toDouble();
        } else if (stored.isValid()) {
            value.kind = 1;
            value.integer = stored.toLongLong();
        }
        key.values.push_back(std::move(value));
    }
    // The row id is the final tiebreak, so two distinct rows never compare equal.
    key.rowId = object.objectID();
    // Without a section key every row gets the empty name, and the list has one section.
    key.section = sectionNameKey_.isEmpty() ? QString() : object.value(sectionNameKey_).toString();
    // Section names are numbered so that finding where sections start compares numbers only.
    auto id = sectionIds_.constFind(key.section);
    if (id == sectionIds_.cend()) {
        // Ids are handed out in the order names are first seen and are not cleared by setEntries.
        id = sectionIds_.insert(key.section, int(sectionIds_.size()));
    }
    key.sectionId = *id;
    return key;
}

namespace {

template <class T>
int threeWay(const T& a, const T& b) {
    return a < b ? -1 : (b < a ? 1 : 0);
}

}  // namespace

int FetchedResultsController::compare(const SortKey& a, const SortKey& b) const {
    // Assumes both keys carry one value for each sort descriptor, as keyOf builds them.
    for (size_t i = 0; i < a.values.size(); ++i) {
        const SortValue& x = a.values[i];
        const SortValue& y = b.values[i];
        int order = threeWay(x.kind, y.kind);
        if (order == 0 && x.kind == 1) {
            // Two integers compare exactly; if either is real, both compare as doubles, so 3 sorts
            // after 2.5.
            order = x.isInteger && y.isInteger ? threeWay(x.integer, y.integer)
                                               : threeWay(x.isInteger ? double(x.integer) : x.real,
                                                          y.isInteger ? double(y.integer) : y.real);
        } else if (order == 0 && x.kind == 2) {
            const size_t common = static_cast<size_t>(std::min(x.text.size(), y.text.size()));
            order = std::memcmp(x.text.constData(), y.text.constData(), common);
            // Bytewise on the common prefix, then shorter first: "ab" sorts before "abc".
            order = order != 0 ? (order < 0 ? -1 : 1) : threeWay(x.text.size(), y.text.size());
        }
        if (order != 0) {
            return request_.sortDescriptors[i].ascending ? order : -order;
        }
    }
    const bool ascending =
        request_.sortDescriptors.empty() || request_.sortDescriptors.back().ascending;
    // Ties fall to row id, ascending unless the last descriptor is descending, following
    // FetchRequest's store-order rule.
    return ascending ? threeWay(a.rowId, b.rowId) : threeWay(b.rowId, a.rowId);
}

std::optional<size_t> FetchedResultsController::positionOf(const ManagedObject* object,
                                                           const SortKey& key) const {
    // lower_bound finds the first entry not below the stored key; the loop then walks any run of
    // equal keys to find this exact object. nullopt means the object is not at the place its key
    // gives.
    auto at = std::lower_bound(
        entries_.begin(), entries_.end(), key,
        [this](const EntryPtr& e, const SortKey& k) { return compare(e->key, k) < 0; });
    for (; at != entries_.end() && compare((*at)->key, key) == 0; ++at) {
        if ((*at)->object.get() == object) {
            return static_cast<size_t>(at - entries_.begin());
        }
    }
    return std::nullopt;
}

size_t FetchedResultsController::insertionPoint(const SortKey& key) const {
    // upper_bound puts a new key after any equal entries.
    auto at = std::upper_bound(
        entries_.begin(), entries_.end(), key,
        [this](const SortKey& k, const EntryPtr& e) { return compare(k, e->key) < 0; });
    return static_cast<size_t>(at - entries_.begin());
}

void FetchedResultsController::rebuildSectionStarts() {
    sectionStarts_.clear();
    for (size_t i = 0; i < entries_.size(); ++i) {
        // Consecutive entries with the same section id form one section, so a name that appears in
        // two separate runs gives two sections.
        if (i == 0 || entries_[i]->key.sectionId != entries_[i - 1]->key.sectionId) {
            sectionStarts_.push_back(i);
        }
    }
    objects_.reset();
    sections_.reset();
}

FetchedResultsController::IndexPath FetchedResultsController::pathAt(size_t position) const {
    // The section is the last start at or before position: with starts {0, 3, 7}, position 5 finds
    // 7 at index 2, giving section 1, row 2. This needs at least one start, so position must be a
    // listed entry.
    const auto next = std::upper_bound(sectionStarts_.begin(), sectionStarts_.end(), position);
    const auto section = static_cast<int>(next - sectionStarts_.begin()) - 1;
    return IndexPath{section, static_cast<int>(position - sectionStarts_[size_t(section)])};
}

const ConstObjectList& FetchedResultsController::fetchedObjects() const {
    // Built on first request after each rebuild, and shared until rebuildSectionStarts resets it.
    if (!objects_) {
        objects_.emplace();
        objects_->reserve(entries_.size());
        for (const EntryPtr& entry : entries_) {
            objects_->push_back(entry->object);
        }
    }
    return *objects_;
}

const std::vector<FetchedResultsController::Section>& FetchedResultsController::sections() const {
    if (!sections_) {
        sections_.emplace();
        for (size_t s = 0; s < sectionStarts_.size(); ++s) {
            // Each section runs from its start to the next start, the last one to the end of
            // entries_.
            const size_t end =
                s + 1 < sectionStarts_.size() ? sectionStarts_[s + 1] : entries_.size();
            Section section{entries_[sectionStarts_[s]]->key.section, {}};
            for (size_t i = sectionStarts_[s]; i < end; ++i) {
                section.objects.push_back(entries_[i]->object);
            }
            sections_->push_back(std::move(section));
        }
    }
    return *sections_;
}

ConstObjectPtr FetchedResultsController::objectAtIndexPath(const IndexPath& path) const {
    if (path.section < 0 || path.section >= static_cast<int>(sectionStarts_.size()) ||
        path.row < 0) {
        return nullptr;
    }
    const size_t section = static_cast<size_t>(path.section);
    const size_t end =
        section + 1 < sectionStarts_.size() ? sectionStarts_[section + 1] : entries_.size();
    const size_t position = sectionStarts_[section] + static_cast<size_t>(path.row);
    // A row beyond the end of its section gives null rather than spilling into the next section.
    return position < end ? entries_[position]->object : nullptr;
}

std::optional<FetchedResultsController::IndexPath> FetchedResultsController::indexPathForObject(
    const ConstObjectPtr& object) const {
    const auto key = keys_.find(object.get());
    if (key == keys_.end()) {
        return std::nullopt;
    }
    const auto position = positionOf(object.get(), key->second);
    return position ? std::optional(pathAt(*position)) : std::nullopt;
}

void FetchedResultsController::objectsDidChange(const QVariantMap& userInfo) {
    // Read through const lists: a loop over a temporary itself would copy every handle.
    const QVariantList lists[] = {userInfo.value(ManagedObjectContext::InsertedObjectsKey).toList(),
                                  userInfo.value(ManagedObjectContext::UpdatedObjectsKey).toList(),
                                  userInfo.value(ManagedObjectContext::DeletedObjectsKey).toList()};
    // Counted only so the touched list and its index reserve once, when the first row of the
    // entity turns up.
    size_t handleCount = 0;
    for (const QVariantList& handles : lists) {
        handleCount += static_cast<size_t>(handles.size());
    }
    const std::optional<WrittenRows> written = writtenRows(userInfo);
    std::vector<Touched> touched;
    std::unordered_map<const ManagedObject*, size_t> index;
    for (const QVariantList& handles : lists) {
        // The updated list is recognised by its address in lists.
        const bool updated = &handles == &lists[1];
        for (const QVariant& handle : handles) {
            // Looked at in place: only the rows of the list's entity are copied out.
            const auto* object = handle.metaType() == QMetaType::fromType<ConstObjectPtr>()
                                     ? static_cast<const ConstObjectPtr*>(handle.constData())
                                     : nullptr;
            if (object == nullptr || *object == nullptr ||
                (*object)->entityName() != request_.entityName) {
                continue;
            }
            // Only rows from the updated list can be unaffected, and only when writtenRows
            // returned a list.
            const bool unaffected = updated && written && isUnaffected(**object, *written);
            // Not listed, and the save wrote nothing that could let it in: passed over without
            // a copy (a burst of texts updates many rows that a list of friends does not hold).
            if (unaffected && keys_.count(object->get()) == 0) {
                continue;
            }
            if (touched.empty()) {
                touched.reserve(handleCount);
                index.reserve(handleCount);
            }
            // A row that appears in several lists keeps its first record; for example, a row both
            // inserted and updated stays with updated false.
            if (index.emplace(object->get(), touched.size()).second) {
                touched.push_back(Touched{*object, updated, {}, 0, {}, {}, {}, false, unaffected});
            }
        }
    }
    if (touched.empty()) {
        return;
    }
    // Old section names are kept so report can tell which sections disappeared or appeared.
    std::vector<QString> oldSections;
    for (const size_t start : sectionStarts_) {
        oldSections.push_back(entries_[start]->key.section);
    }
    // In a windowed request every listed row is touched, so its old and new positions are both
    // recorded.
    if (request_.fetchLimit > 0 || request_.fetchOffset > 0) {
        // A window of the results can gain and lose rows the save never touched.
        for (const EntryPtr& entry : entries_) {
            if (index.emplace(entry->object.get(), touched.size()).second) {
                touched.push_back(Touched{entry->object, false, {}, 0, {}, {}, {}, false});
            }
        }
    }
    for (Touched& t : touched) {
        const auto key = keys_.find(t.object.get());
        if (key != keys_.end()) {
            // Old places are read before anything moves, from the keys stored before the change.
            t.oldPosition = positionOf(t.object.get(), key->second).value_or(0);
            t.oldKey = key->second;
            t.oldPath = pathAt(t.oldPosition);
        }
    }
    // Fails only when the windowed fetch fails; then the entries are unchanged and nothing is
    // reported.
    if (!placeTouched(touched)) {
        return;
    }
    // New positions are read only after all placements, since each insertion shifts the rows after
    // it.
    for (Touched& t : touched) {
        const auto key = keys_.find(t.object.get());
        if (key != keys_.end()) {
            t.newPosition = positionOf(t.object.get(), key->second);
            t.newPath = pathAt(*t.newPosition);
        }
    }
    markMoves(touched);
    report(touched, oldSections);
}

// The attributes whose values decide whether a row is listed and where, by their place in the
// entity: those the predicate reads, the sort keys and the section key; none when the predicate
// does not compile.
const std::optional<std::vector<bool>>& FetchedResultsController::keysRead() {
    // Built once and cached, including the result that no attribute set is known.
    if (!keysRead_) {
        const auto& coordinator = context_.persistentStoreCoordinator();
        const EntityDescription* entity =
            coordinator != nullptr ? coordinator->model()->entity(request_.entityName) : nullptr;
        const auto condition =
            entity != nullptr ? PredicateCompiler::compile(request_.predicate, *entity, nullptr)
                              : std::nullopt;
        if (!condition) {
            keysRead_.emplace(std::nullopt);
            return *keysRead_;
        }
        std::vector<QString> names = condition->attributes;
        for (const SortDescriptor& sort : request_.sortDescriptors) {
            names.push_back(sort.key);
        }
        if (!sectionNameKey_.isEmpty()) {
            names.push_back(sectionNameKey_);
        }
        // One flag per attribute position; names the entity does not have are ignored.
        std::vector<bool> keys(entity->attributes().size(), false);
        for (const QString& name : names) {
            if (const int index = entity->attributeIndex(name); index >= 0) {
                keys[size_t(index)] = true;
            }
        }
        keysRead_.emplace(std::move(keys));
    }
    return *keysRead_;
}

// A row that a save updated without writing any attribute the list reads is listed, and where,
// as it was: a listed one is reported as updated, one not listed stays out, neither is matched
// again. Only a save says which attributes it wrote; after a merge every touched row is
// matched again.
std::optional<FetchedResultsController::WrittenRows> FetchedResultsController::writtenRows(
    const QVariantMap& userInfo) {
    const QVariant changes = userInfo.value(ManagedObjectContext::ChangesKey);
    // No list for a merge (no save changes), for a windowed request, or when keysRead is empty;
    // every touched row is then matched again.
    if (changes.metaType() != QMetaType::fromType<SaveChanges>() ||
        (request_.fetchLimit > 0 || request_.fetchOffset > 0) || !keysRead()) {
        return std::nullopt;
    }
    WrittenRows written;
    for (const RowChange& row : static_cast<const SaveChanges*>(changes.constData())->updated) {
        if (row.entityName == request_.entityName) {
            written.emplace_back(row.rowId, &row);
        }
    }
    // Sorted by row id so isUnaffected can binary-search it.
    std::sort(written.begin(), written.end(),
              [](const auto& a, const auto& b) { return a.first < b.first; });
    return written;
}

bool FetchedResultsController::isUnaffected(const ManagedObject& object,
                                            const WrittenRows& written) const {
    // A deleted row, or a row of another context, is always matched again.
    if (object.isDeleted() || object.managedObjectContext() != &context_) {
        return false;
    }
    const auto row = std::lower_bound(written.begin(), written.end(), object.objectID(),
                                      [](const std::pair<qint64, const RowChange*>& entry,
                                         qint64 id) { return entry.first < id; });
    if (row == written.end() || row->first != object.objectID()) {
        return false;
    }
    const std::vector<bool>& keys = **keysRead_;
    const std::vector<size_t>& wrote = row->second->written;
    // Unaffected only if no written index is one the list reads, and an index beyond the entity's
    // attributes counts as read. For example, a list that filters on name and sorts on date stays
    // unaffected by a save that wrote only a third attribute.
    return std::none_of(wrote.begin(), wrote.end(),
                        [&](size_t index) { return index >= keys.size() || keys[index]; });
}

// Takes the touched rows out and puts those that match now back in their places (or, for a
// window of the results, fetches again); false when the fetch fails.
bool FetchedResultsController::placeTouched(std::vector<Touched>& touched) {
    if (request_.fetchLimit > 0 || request_.fetchOffset > 0) {
        auto results = context_.executeFetchRequest(request_, nullptr);
        if (!results) {
            return false;
        }
        std::unordered_set<const ManagedObject*> known;
        for (const Touched& t : touched) {
            known.insert(t.object.get());
        }
        for (const ManagedObjectPtr& object : *results) {
            // Rows that are new to the window join touched with no old key, so report treats them
            // as inserts; rows that left the window keep their old key and get no new position, so
            // they are reported as deletes.
            if (known.insert(object.get()).second) {
                touched.push_back(Touched{object, false, {}, 0, {}, {}, {}, false});
            }
        }
        setEntries(*results);
        return true;
    }
    std::vector<size_t> positions;
    ConstObjectList candidates;
    for (const Touched& t : touched) {
        // Unaffected rows keep their entry and key, and so keep their place.
        if (t.unaffected) {
            continue;
        }
        if (t.oldKey) {
            positions.push_back(t.oldPosition);
            keys_.erase(t.object.get());
        }
        // Only live rows of this context are matched again; others are simply removed.
        if (!t.object->isDeleted() && t.object->managedObjectContext() == &context_) {
            candidates.push_back(t.object);
        }
    }
    if (positions.empty() && candidates.empty()) {
        return true;  // every touched row keeps its place
    }
    // Erased from the highest position down so that earlier erasures do not shift later ones:
    // removing 2 first would move an old 5 to 4.
    std::sort(positions.rbegin(), positions.rend());
    for (const size_t position : positions) {
        entries_.erase(entries_.begin() + static_cast<std::ptrdiff_t>(position));
    }
    // A failed match counts as no matches, so every candidate drops out of the list.
    const auto matching = context_.objectsMatching(request_, candidates, nullptr);
    for (const ConstObjectPtr& object : matching.value_or(ConstObjectList{})) {
        SortKey key = keyOf(*object);
        const size_t at = insertionPoint(key);
        keys_.emplace(object.get(), key);
        entries_.insert(entries_.begin() + static_cast<std::ptrdiff_t>(at),
                        std::make_unique<Entry>(Entry{object, std::move(key)}));
    }
    // Section starts and caches are rebuilt once, after all removals and insertions.
    rebuildSectionStarts();
    return true;
}

// A touched row that is still listed has moved when its section changed or when it no longer
// stands between the same untouched rows; among several that stayed between the same two,
// the fewest are called moved (those outside the longest run still in their old order).
void FetchedResultsController::markMoves(std::vector<Touched>& touched) const {
    std::vector<Touched*> listed;
    std::unordered_set<size_t> touchedPositions;
    for (Touched& t : touched) {
        if (t.newPosition) {
            listed.push_back(&t);
            touchedPositions.insert(*t.newPosition);
        }
    }
    std::sort(listed.begin(), listed.end(),
              [](const Touched* a, const Touched* b) { return *a->newPosition < *b->newPosition; });
    // The nearest untouched rows before and after each touched one (-1: none).
    std::unordered_map<size_t, long> before;
    std::unordered_map<size_t, long> after;
    for (const Touched* t : listed) {
        const size_t p = *t->newPosition;
        // Because listed is in ascending position order, a touched neighbour at p-1 has already
        // been resolved. With untouched 2 and touched 3 and 4, both before[3] and before[4] are 2.
        before[p] =
            p == 0 ? -1 : (touchedPositions.count(p - 1) != 0 ? before[p - 1] : long(p) - 1);
    }
    for (auto t = listed.rbegin(); t != listed.rend(); ++t) {
        const size_t p = *(*t)->newPosition;
        // Mirrors the pass above from the end, giving the nearest untouched row after.
        after[p] = p + 1 >= entries_.size()
                       ? -1
                       : (touchedPositions.count(p + 1) != 0 ? after[p + 1] : long(p) + 1);
    }
    std::map<long, std::vector<Touched*>> inPlaceByGap;
    for (Touched* t : listed) {
        if (!t->oldKey) {
            continue;
        }
        const size_t p = *t->newPosition;
        const bool sameSection = t->oldKey->sectionId == entries_[p]->key.sectionId;
        const long prev = before[p];
        const long next = after[p];
        // The row's old key is compared with the current keys of the untouched neighbours; it must
        // lie strictly between them.
        const bool between = (prev < 0 || compare(entries_[size_t(prev)]->key, *t->oldKey) < 0) &&
                             (next < 0 || compare(*t->oldKey, entries_[size_t(next)]->key) < 0);
        if (sameSection && between) {
            // Rows that share the same untouched predecessor sit in the same gap and are ranked
            // against each other below.
            inPlaceByGap[prev].push_back(t);
        } else {
            t->moved = true;
        }
    }
    for (auto& gap : inPlaceByGap) {
        std::vector<Touched*>& group = gap.second;
        // Longest subsequence (in new order) whose old keys still rise; the rest moved.
        std::vector<size_t> tails;  // indexes into group
        std::vector<long> parent(group.size(), -1);
        for (size_t i = 0; i < group.size(); ++i) {
            // tails[k] holds the group index that ends the lowest-ending rising run of length k+1,
            // and parent links each row to the one before it. For old keys B, A, C in new order,
            // tails ends as [A, C], so A and C are kept and B is marked moved.
            auto at = std::lower_bound(tails.begin(), tails.end(), i, [&](size_t a, size_t b) {
                return compare(*group[a]->oldKey, *group[b]->oldKey) < 0;
            });
            if (at != tails.begin()) {
                parent[i] = long(*(at - 1));
            }
            if (at == tails.end()) {
                tails.push_back(i);
            } else {
                *at = i;
            }
        }
        std::vector<bool> kept(group.size(), false);
        for (long i = tails.empty() ? -1 : long(tails.back()); i >= 0; i = parent[size_t(i)]) {
            kept[size_t(i)] = true;
        }
        for (size_t i = 0; i < group.size(); ++i) {
            // Rows in the gap that are outside the kept run are marked moved; those inside it are
            // not.
            group[i]->moved = !kept[i];
        }
    }
}

void FetchedResultsController::report(const std::vector<Touched>& touched,
                                      const std::vector<QString>& oldSections) {
    struct Change {
        const Touched* row;
        ChangeType type;
    };
    std::vector<Change> changes;
    std::vector<const Touched*> wasListed;
    for (const Touched& t : touched) {
        if (t.oldKey) {
            wasListed.push_back(&t);
        }
    }
    // Deletes, moves and updates come in old-position order, then inserts in new-position order.
    std::sort(wasListed.begin(), wasListed.end(),
              [](const Touched* a, const Touched* b) { return a->oldPosition < b->oldPosition; });
    for (const Touched* t : wasListed) {
        // A row that is no longer listed is a delete; otherwise a move takes precedence over an
        // update, so a row that was moved and updated reports only the move.
        if (!t->newPosition) {
            changes.push_back({t, ChangeType::Delete});
        } else if (t->moved) {
            changes.push_back({t, ChangeType::Move});
        } else if (t->updated) {
            changes.push_back({t, ChangeType::Update});
        }
    }
    std::vector<const Touched*> inserted;
    for (const Touched& t : touched) {
        if (!t.oldKey && t.newPosition) {
            inserted.push_back(&t);
        }
    }
    std::sort(inserted.begin(), inserted.end(),
              [](const Touched* a, const Touched* b) { return *a->newPosition < *b->newPosition; });
    for (const Touched* t : inserted) {
        changes.push_back({t, ChangeType::Insert});
    }
    std::vector<QString> newSections;
    for (const size_t start : sectionStarts_) {
        newSections.push_back(entries_[start]->key.section);
    }
    const QSet<QString> oldNames(oldSections.begin(), oldSections.end());
    const QSet<QString> newNames(newSections.begin(), newSections.end());
    std::vector<std::pair<int, ChangeType>> sectionChanges;
    for (size_t i = 0; i < oldSections.size(); ++i) {
        // Sections are matched by name: vanished names are reported at their old index, new names
        // at their new index.
        if (!newNames.contains(oldSections[i])) {
            sectionChanges.emplace_back(int(i), ChangeType::Delete);
        }
    }
    for (size_t i = 0; i < newSections.size(); ++i) {
        if (!oldNames.contains(newSections[i])) {
            sectionChanges.emplace_back(int(i), ChangeType::Insert);
        }
    }
    // When nothing visible changed, no callback runs, not even willChangeContent.
    if (changes.empty() && sectionChanges.empty()) {
        return;
    }
    if (callbacks_.willChangeContent) {
        callbacks_.willChangeContent();
    }
    // Section changes go out before row changes, all between willChangeContent and
    // didChangeContent.
    if (callbacks_.didChangeSection) {
        for (const auto& [section, type] : sectionChanges) {
            const auto& names = type == ChangeType::Delete ? oldSections : newSections;
            callbacks_.didChangeSection(names[size_t(section)], section, type);
        }
    }
    if (callbacks_.didChangeObject) {
        for (const Change& change : changes) {
            const bool before = change.type != ChangeType::Insert;
            const bool after = change.type != ChangeType::Delete;
            // Inserts carry no old path and deletes no new path; moves and updates carry both.
            callbacks_.didChangeObject(change.row->object, change.type,
                                       before ? change.row->oldPath : std::nullopt,
                                       after ? change.row->newPath : std::nullopt);
        }
    }
    if (callbacks_.didChangeContent) {
        callbacks_.didChangeContent();
    }
}

}  // namespace coredata
