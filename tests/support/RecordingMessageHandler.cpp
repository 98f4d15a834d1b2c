/*
 * Builds chat event texts, with null arguments written as "-", and answers exact, prefix and
 * word-in-message queries over them in order.
 */
#include "tests/support/RecordingMessageHandler.h"

#include <algorithm>

namespace {

// A std::string cannot be built from a null pointer, so every optional argument passes through
// here.
std::string OrDash(const char* text) {
    return text != nullptr ? text : "-";
}

}  // namespace

bool RecordingMessageHandler::Has(const std::string& event) const {
    return Count(event) > 0;
}

// Count can tell one delivery from duplicates, where Has only tells zero from some.
size_t RecordingMessageHandler::Count(const std::string& event) const {
    return static_cast<size_t>(std::count(events.begin(), events.end(), event));
}

std::string RecordingMessageHandler::Find(const std::string& prefix) const {
    for (const std::string& event : events) {
        if (event.rfind(prefix, 0) == 0) {
            return event;
        }
    }
    return "";
}

// from is matched as a prefix, so "bob" also matches a sender "bobby@host". The text needs a space
// on each side. The stamp (or "-") that always follows supplies the space after the last word, so
// "message bob hi -" matches text "hi".
bool RecordingMessageHandler::HasMessage(const std::string& from, const std::string& text) const {
    return std::any_of(events.begin(), events.end(), [&](const std::string& event) {
        return event.rfind("message " + from, 0) == 0 &&
               event.find(" " + text + " ") != std::string::npos;
    });
}

void RecordingMessageHandler::OnMessage(const char* from, const char* text, const char* stamp) {
    events.push_back("message " + OrDash(from) + " " + OrDash(text) + " " + OrDash(stamp));
}

void RecordingMessageHandler::OnMessageTaken(const char* to, const char* text) {
    events.push_back("taken " + OrDash(to) + " " + OrDash(text));
}

void RecordingMessageHandler::OnMessageAcked(const char* to, const char* text) {
    events.push_back("acked " + OrDash(to) + " " + OrDash(text));
}

void RecordingMessageHandler::OnMessageSendFailed(const char* to, const char* text) {
    events.push_back("failed " + OrDash(to) + " " + OrDash(text));
}

void RecordingMessageHandler::OnMessageSignal(const char* from, int kind, const char* hash) {
    events.push_back("signal " + OrDash(from) + " " + std::to_string(kind) + " " + OrDash(hash));
}

void RecordingMessageHandler::OnVibrate(const char* from) {
    events.push_back("vibrate " + OrDash(from));
}
