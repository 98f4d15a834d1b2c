#pragma once

#include "platform/coredata/ManagedObjectModel.h"

#include <memory>

// The application's data model: the eight entities of the local database and the numbered
// schema steps that build their tables.
class MirevalDataModel {
  public:
    // A new model; entity descriptions stay valid as long as the model lives.
    static std::shared_ptr<const coredata::ManagedObjectModel> build();
};
