#pragma once

#include <string>

// The default extension of a file kind: ".jpg" pictures (1), ".ogg" voice clips (2), ".zip"
// zipped messages (5), ".tmp" any other.
const char* KindExtension(int kind);

// The extension of a downloaded file's local name: the offered remote name's text from its last
// "." when that is one to eight letters or digits, else the kind's default. A name that could
// lead out of the folder ("x./../y", "a.b/c") or carries anything else gets the default.
std::string OfferedExtension(const char* remoteName, int kind);
