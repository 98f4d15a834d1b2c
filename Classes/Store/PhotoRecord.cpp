/*
 * Copies a photo row into a PhotoRecord. File size and index stay raw QVariants instead of being
 * converted, so a reader can tell an unset value.
 */
#include "Classes/Store/PhotoRecord.h"

#include "platform/coredata/ManagedObject.h"

PhotoRecord PhotoRecord::of(const coredata::ManagedObject& row) {
    return {.userJid = row.value("userJid").toString(),
            .hash = row.value("photoHash").toString(),
            .path = row.value("photoPath").toString(),
            .fullSizePath = row.value("photoPathHD").toString(),
            .fileSize = row.value("photoFileSize"),
            .index = row.value("photoIndex")};
}
