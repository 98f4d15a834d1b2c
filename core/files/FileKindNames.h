#pragma once

#include <ctime>
#include <string>

// The MIME string a file of this kind is offered with: 1 "image", 2 "audio/speex", 3 "audio",
// 4 "video", 5 "zipmsg", any other "file".
const char* KindMimeType(int kind);
// The extension a file of this kind gets when its name has no usable one: 1 ".jpg", 2 ".ogg",
// 5 ".zip", any other ".tmp".
const char* KindDefaultExtension(int kind);
// The extension of name (its text from the last "." after the last "/") when it is short and
// plain: a "." and 1 to 8 ASCII letters or digits. Else the kind's default extension.
std::string SafeExtension(const std::string& name, int kind);
// The name an upload is stored under on the server: the time in lower-case hexadecimal and
// the safe extension of the local path (at most 17 characters, never a path).
std::string RemoteUploadName(std::time_t now, const std::string& path, int kind);
