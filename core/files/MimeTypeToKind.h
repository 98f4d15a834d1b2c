#pragma once

#include <string>

// The file kind of a MIME text as peers send it, compared without regard to case: "audio/speex"
// 2, "image" 1, "audio" 3, "video" 4, "zipmsg" 5, anything else 0.
int MimeTypeToKind(const std::string& mimeType);
