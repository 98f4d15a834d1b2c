#include "tests/support/RecordingConnectionHandler.h"

#include <algorithm>
#include <chrono>
#include <thread>

bool RecordingConnectionHandler::Has(const std::string& event) const {
    return std::find(events.begin(), events.end(), event) != events.end();
}

std::string RecordingConnectionHandler::Describe() const {
    std::string text = "events:";
    for (const auto& event : events) {
        text += " [" + event + "]";
    }
    return text;
}

bool RecordingConnectionHandler::PumpUntil(IXmppClient& client, const std::string& wanted,
                                           double seconds) {
    const auto deadline = std::chrono::steady_clock::now() +
                          std::chrono::duration_cast<std::chrono::steady_clock::duration>(
                              std::chrono::duration<double>(seconds));
    while (!Has(wanted)) {
        if (std::chrono::steady_clock::now() > deadline) {
            return false;
        }
        client.OnTimer();
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return true;
}
