#pragma once

#include <gloox/tag.h>

#include "core/OfflineFileInfo.h"

// The record of a file offered by `tag` (a chat offer or an entry of the offline list) as sent
// by `sender`: hash, name, time and "mime-type" as kind, size, group, count and index (0 when
// missing). The texts point into tag and sender.
OfflineFileInfo ReadOfferedFile(const gloox::Tag& tag, const char* sender);
