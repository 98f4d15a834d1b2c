#pragma once

namespace network {

// The state of the session's connection, as the window's titles show it.
enum Status { GettingUserData = 1, Connecting = 2, Online = 3, Offline = 4 };

}  // namespace network
