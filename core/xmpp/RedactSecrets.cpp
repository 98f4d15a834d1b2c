#include "core/xmpp/RedactSecrets.h"

#include <algorithm>
#include <cctype>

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

// Where the value of attribute starts inside the start tag [from, end), or npos.
size_t FindAttributeValue(const std::string& line, size_t from, size_t end,
                          const std::string& attribute) {
    const std::string assignment = attribute + "=";
    for (size_t at = line.find(assignment, from); at != std::string::npos && at < end;
         at = line.find(assignment, at + 1)) {
        const size_t quote = at + assignment.size();
        const bool named = std::isspace(static_cast<unsigned char>(line[at - 1])) != 0;
        if (named && quote < end && (line[quote] == '\'' || line[quote] == '"')) {
            return quote + 1;
        }
    }
    return std::string::npos;
}

// Replaces the value of attribute in every start tag that starts with open (up to its '>', or
// the end of the line) and also holds marker (empty: always).
void HideAttribute(std::string& line, const std::string& open, const std::string& attribute,
                   const std::string& marker) {
    for (size_t from = line.find(open); from != std::string::npos; from = line.find(open, from)) {
        size_t tagEnd = std::min(line.find('>', from), line.size());
        const bool marked =
            marker.empty() || line.substr(from, tagEnd - from).find(marker) != std::string::npos;
        const size_t value =
            marked ? FindAttributeValue(line, from, tagEnd, attribute) : std::string::npos;
        if (value != std::string::npos) {
            const size_t valueEnd = std::min(line.find(line[value - 1], value), tagEnd);
            line.replace(value, valueEnd - value, kHidden);
            tagEnd = std::min(line.find('>', from), line.size());
        }
        from = tagEnd;
    }
}

}  // namespace

std::string RedactSecrets(const std::string& line) {
    std::string redacted = line;
    HideContent(redacted, "<auth ", "</auth>", "PLAIN");
    HideContent(redacted, "<password", "</password>", "");
    // What the server hands out: the SMS code (its auth-code answer, in an IQ or in the stream
    // header) and passwords (the pwd of its account answers).
    HideAttribute(redacted, "<a ", "c", "x:g:a");
    HideAttribute(redacted, "<stream:stream ", "c", "");
    HideAttribute(redacted, "<", "pwd", "");
    // The key the server hands a device, and that the device shows at its logins.
    HideAttribute(redacted, "<", "dk", "");
    return redacted;
}
