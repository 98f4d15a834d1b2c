#pragma once

#include <string>

// The file kind of a MIME text as peers send it: the first of "audio/speex" 2, "image" 1,
// "audio" 3, "video" 4, "zipmsg" 5 that begins it, without regard to case, as the whole text
// or followed by a subtype or parameters ("image/jpeg" 1, "audio/ogg" 3); anything else 0.
int MimeTypeToKind(const std::string& mimeType);
