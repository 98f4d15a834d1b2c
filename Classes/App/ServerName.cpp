#include "Classes/App/ServerName.h"

#include "core/ClientResult.h"
#include "core/IXmppClient.h"

#include <vector>

namespace {

// Domain parts are at most 1023 bytes; with the terminator the name always fits in this many.
constexpr int LargestBuffer = 1024;

}  // namespace

QString ServerName::of(IXmppClient& client) {
    // Most names fit the first buffer; a longer one is refused whole (never cut), so the
    // buffer grows until the name and its terminator fit.
    for (int length = 64; length <= LargestBuffer; length *= 2) {
        std::vector<char> buffer(static_cast<size_t>(length), '\0');
        const int result = client.GetServerName(buffer.data(), length);
        if (result == ResultOk) {
            return QString::fromUtf8(buffer.data());
        }
        if (result != ResultBadArgument) {
            return QString();
        }
    }
    return QString();
}
