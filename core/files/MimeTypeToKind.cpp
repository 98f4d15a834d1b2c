#include "core/files/MimeTypeToKind.h"

#include <strings.h>

int MimeTypeToKind(const std::string& mimeType) {
    static const struct {
        const char* text;
        int kind;
    } kKinds[] = {{"audio/speex", 2}, {"image", 1}, {"audio", 3}, {"video", 4}, {"zipmsg", 5}};
    for (const auto& entry : kKinds) {
        if (strcasecmp(mimeType.c_str(), entry.text) == 0) {
            return entry.kind;
        }
    }
    return 0;
}
