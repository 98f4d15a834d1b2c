// Plays the input as a script of client operations and server answers (see SessionScript)
// against a fresh logged-in session of the client object: every answer handler, with the
// request it answers outstanding, must survive whatever the server answers.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "core/CXmppClient.h"
#include "tests/fuzz/FuzzFolder.h"
#include "tests/fuzz/SessionScript.h"
#include "tests/fuzz/TouchingHandlers.h"
#include "tests/support/FakeSession.h"
#include "tests/support/ManualClock.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static fuzz::TouchingConnectionHandler connection;
    static fuzz::TouchingMessageHandler messages;
    static fuzz::TouchingRosterHandler roster;
    static fuzz::TouchingUserinfoHandler profiles;
    static fuzz::TouchingRoomHandler rooms;
    static fuzz::TouchingJingleHandler calls;
    const std::string& folder = fuzz::RunFolder();
    fuzz::EmptyFolder(folder);
    fuzz::SessionScript::WriteUploadFiles(folder);

    ManualClock clock;
    FakeSession session;
    CXmppClient& client = session.client();
    client.SetClock(&clock);
    client.SetConnectionHandler(&connection);
    client.SetMessageHandler(&messages);
    client.SetRosterHandler(&roster);
    client.SetUserinfoHandler(&profiles);
    client.SetMUCRoomHandler(&rooms);
    client.SetJingleHandler(&calls);
    client.SetFileFolder(folder.c_str());
    client.SetUserInfoFolder(folder.c_str());
    client.SetTimeout(IXmppClient::kCallPortSetting, "0");
    fuzz::SessionScript::LogIn(session);
    fuzz::SessionScript(session, clock, folder)
        .Run(std::string_view(reinterpret_cast<const char*>(data), size));
    return 0;
}
