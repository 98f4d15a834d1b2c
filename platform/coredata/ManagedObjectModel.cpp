/*
 * Keeps a model's entities and schema steps in the order they are added. Lookups scan linearly,
 * and the schema version is the last step's version.
 */
#include "platform/coredata/ManagedObjectModel.h"

namespace coredata {

void ManagedObjectModel::addEntity(EntityDescription entity) {
    entities_.push_back(std::move(entity));
}

void ManagedObjectModel::addSchemaStep(SchemaStep step) {
    steps_.push_back(std::move(step));
}

const EntityDescription* ManagedObjectModel::entity(const QString& name) const {
    for (const auto& entity : entities_) {
        // With duplicate names, the first entity added wins.
        if (entity.name() == name) {
            return &entity;
        }
    }
    return nullptr;
}

int ManagedObjectModel::schemaVersion() const {
    return steps_.empty() ? 0 : steps_.back().version;
}

}  // namespace coredata
