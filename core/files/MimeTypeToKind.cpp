/*
 * Turns a peer's MIME text into a file kind by prefix match against a small table.
 */
#include "core/files/MimeTypeToKind.h"

#include <strings.h>

#include <cstring>

int MimeTypeToKind(const std::string& mimeType) {
    static const struct {
        const char* text;
        int kind;
    } kKinds[] = {{"audio/speex", 2}, {"image", 1}, {"audio", 3}, {"video", 4}, {"zipmsg", 5}};
    for (const auto& entry : kKinds) {
        const size_t length = std::strlen(entry.text);
        if (strncasecmp(mimeType.c_str(), entry.text, length) != 0) {
            continue;
        }
        const char next = mimeType.c_str()[length];
        // The prefix must end the text or its type part: "imagery" gives 0.
        if (next == '\0' || next == '/' || next == ';') {
            return entry.kind;
        }
    }
    return 0;
}
