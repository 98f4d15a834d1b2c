#pragma once

namespace messageui {

// How the user left the message composer.
enum class MessageComposeResult {
    Cancelled = 0,
    Sent = 1,
    Failed = 2,
};

}  // namespace messageui
