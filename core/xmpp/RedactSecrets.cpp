#include "core/xmpp/RedactSecrets.h"

namespace {

constexpr const char* kHidden = "(hidden)";

// Replaces the content of every element that starts with open (up to its '>') and ends with
// close, when the start tag also holds marker (empty: always).
void HideContent(std::string& line, const std::string& open, const std::string& close,
                 const std::string& marker) {
    size_t from = 0;
    while ((from = line.find(open, from)) != std::string::npos) {
        const size_t tagEnd = line.find('>', from);
        if (tagEnd == std::string::npos) {
            return;
        }
        const bool marked =
            marker.empty() || line.substr(from, tagEnd - from).find(marker) != std::string::npos;
        const size_t end = line.find(close, tagEnd);
        if (!marked || line[tagEnd - 1] == '/' || end == std::string::npos) {
            from = tagEnd;
            continue;
        }
        line.replace(tagEnd + 1, end - tagEnd - 1, kHidden);
        from = tagEnd + 1;
    }
}

}  // namespace

std::string RedactSecrets(const std::string& line) {
    std::string redacted = line;
    HideContent(redacted, "<auth ", "</auth>", "PLAIN");
    HideContent(redacted, "<password", "</password>", "");
    return redacted;
}
