/*
 * Fills an OfflineFileInfo from an offer tag's attributes, turning the MIME text into a kind and
 * the numeric attributes into integers.
 */
#include "core/files/ReadOfferedFile.h"

#include "core/LeadingDecimal.h"
#include "core/files/MimeTypeToKind.h"

OfflineFileInfo ReadOfferedFile(const gloox::Tag& tag, const char* sender) {
    OfflineFileInfo file;
    file.from = sender;
    file.hash = tag.findAttribute("hash").c_str();
    file.name = tag.findAttribute("name").c_str();
    file.time = tag.findAttribute("time").c_str();
    // A MIME text the table does not know, or none, gives kind 0.
    file.kind = MimeTypeToKind(tag.findAttribute("mime-type"));
    file.size = LeadingDecimal(tag.findAttribute("size"));
    file.groupId = LeadingDecimal(tag.findAttribute("group"));
    file.groupCount = LeadingDecimal(tag.findAttribute("count"));
    file.groupIndex = LeadingDecimal(tag.findAttribute("index"));
    return file;
}
