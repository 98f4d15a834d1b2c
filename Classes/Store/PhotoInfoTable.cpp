/*
 * Describes the PhotoInfos entity: four string attributes, two integer ones, and a factory that
 * makes rows as PhotoInfoTable objects, which the static casts in OwnProfileWriter rely on.
 */
#include "Classes/Store/PhotoInfoTable.h"

coredata::EntityDescription PhotoInfoTable::entityDescription() {
    // These names must match the keys used by PhotoInfoTable's accessors and by PhotoRecord::of.
    return coredata::EntityDescription(EntityName,
                                       {
                                           {"userJid", coredata::AttributeType::String},
                                           {"photoHash", coredata::AttributeType::String},
                                           {"photoPath", coredata::AttributeType::String},
                                           {"photoPathHD", coredata::AttributeType::String},
                                           {"photoIndex", coredata::AttributeType::Integer},
                                           {"photoFileSize", coredata::AttributeType::Integer},
                                       },
                                       [] { return std::make_shared<PhotoInfoTable>(); });
}
