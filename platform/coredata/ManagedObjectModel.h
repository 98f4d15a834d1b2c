#pragma once

#include "platform/coredata/EntityDescription.h"

#include <string>
#include <vector>

namespace coredata {

// One numbered change of the store's schema: SQL statements applied in one transaction, after
// which the store's version (SQLite's user_version) is `version`.
struct SchemaStep {
    int version;
    std::vector<std::string> statements;
};

// The entities of a store and the schema steps that build its tables.
class ManagedObjectModel {
  public:
    void addEntity(EntityDescription entity);
    // Steps must be added in increasing version order.
    void addSchemaStep(SchemaStep step);

    const std::vector<EntityDescription>& entities() const { return entities_; }
    // The entity of that name, or null.
    const EntityDescription* entity(const QString& name) const;
    const std::vector<SchemaStep>& schemaSteps() const { return steps_; }
    // The version of the newest step (0 without steps).
    int schemaVersion() const;

  private:
    std::vector<EntityDescription> entities_;
    std::vector<SchemaStep> steps_;
};

}  // namespace coredata
