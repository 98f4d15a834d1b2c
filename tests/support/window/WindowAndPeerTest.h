#pragma once

#include <gtest/gtest.h>

#include <QString>

#include <functional>
#include <string>

#include "tests/support/LocalService.h"
#include "tests/support/TestPeer.h"
#include "tests/support/window/WindowDriver.h"

namespace mireval::test {

// The whole window against the local service, with a second user as a core of its own in this
// process: both accounts made, the peer logged in, the window logged in by its login screen.
class WindowAndPeerTest : public testing::Test {
  protected:
    // Makes both accounts with `password`, logs the peer in and the window in as `ownPhone`,
    // and waits until the window is online with its tab bar; a fatal failure otherwise.
    void logInBoth(const QString& ownPhone, const QString& peerPhone, const QString& password);

    // Runs the window's event loop and the peer's core until `condition` holds.
    bool waitFor(const std::function<bool()>& condition);

    // Names the window's screenshots "<prefix>-<the running test's name>-…" (the "/" of a
    // parameterised test's name made "-").
    void nameScreenshotsAfterTest(const QString& prefix);
    // Types `phone` into the conversation list's search and opens its chat from the hit.
    void openChatWith(const QString& phone);

    LocalService service;
    WindowDriver app{service};
    TestPeer peer;
};

}  // namespace mireval::test
