/*
 * Query and pump helpers over the events that the header's inline callbacks record; no lock guards
 * this list.
 */
#include "tests/support/RecordingConnectionHandler.h"

#include <algorithm>

#include "tests/support/PumpClients.h"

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
    // The predicate handed to PumpClientsUntil checks Has, so wanted must equal a whole event,
    // such as "error 16", and a prefix is not enough.
    return PumpClientsUntil(
        {&client}, [&] { return Has(wanted); }, seconds);
}
