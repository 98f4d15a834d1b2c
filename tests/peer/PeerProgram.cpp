// A second user for the window's end-to-end tests: one protocol core in a process of its own,
// driven by commands that the test appends to a file and reporting on its standard output, so
// that the program under test and its peer share nothing but the service.
//
//     mireval_test_peer JID PASSWORD CERTIFICATE COMMAND-FILE
//
// CERTIFICATE is the PEM certificate of the service, which the core trusts.
// Commands, one a line: "text TO TEXT", "texts TO COUNT PREFIX" (COUNT texts "PREFIX 1" ...
// "PREFIX COUNT"), "file TO KIND PATH" (the file at PATH as a file of KIND, ChatMessageType),
// "friend TO", "room-create", "invite ROOM JID", "room-text ROOM TEXT", "quit".
// Output, one line each and flushed: "ready" once logged in, "created-name ROOM" after room-create,
// "failed COMMAND (CODE)" when the core refuses one, and every event the core reports in the
// recorders' words ("message FROM TEXT STAMP", "taken TO TEXT", "acked TO TEXT", "request JID NICK
// MESSAGE", "created ROOM", ...).
#include <chrono>
#include <cstdio>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "tests/support/CommandReader.h"
#include "tests/support/RecordingRoomHandler.h"
#include "tests/support/TestPeer.h"

namespace {

void say(const std::string& line) {
    std::printf("%s\n", line.c_str());
    std::fflush(stdout);
}

// Prints the events a recorder gained since the last call.
void reportNew(const std::vector<std::string>& events, size_t& reported) {
    for (; reported < events.size(); ++reported)
        say(events[reported]);
}

// The rest of a command line after the words already read.
std::string tail(std::istringstream& in) {
    std::string rest;
    std::getline(in >> std::ws, rest);
    return rest;
}

struct Peer {
    TestPeer user;
    RecordingRoomHandler rooms;
    size_t messagesReported = 0;
    size_t socialReported = 0;
    size_t roomsReported = 0;

    Peer() { user.client.SetMUCRoomHandler(&rooms); }

    void report() {
        reportNew(user.messages.events, messagesReported);
        reportNew(user.social.events, socialReported);
        reportNew(rooms.events, roomsReported);
    }

    // Runs one command; false on "quit".
    bool run(const std::string& line) {
        std::istringstream in(line);
        std::string command;
        in >> command;
        int result = 0;
        if (command == "quit") {
            return false;
        } else if (command == "text") {
            std::string to;
            in >> to;
            result = user.client.SendChatText(to.c_str(), tail(in).c_str());
        } else if (command == "texts") {
            std::string to;
            int count = 0;
            in >> to >> count;
            const std::string prefix = tail(in);
            for (int n = 1; n <= count && result == 0; ++n)
                result = user.client.SendChatText(to.c_str(),
                                                  (prefix + " " + std::to_string(n)).c_str());
        } else if (command == "file") {
            std::string to;
            int kind = 0;
            in >> to >> kind;
            result = user.client.SendFile(to.c_str(), tail(in).c_str(), kind, nullptr);
        } else if (command == "friend") {
            std::string to;
            in >> to;
            result = user.client.AddFriend(to.c_str(), nullptr, 0);
        } else if (command == "room-create") {
            char room[64] = {};
            result = user.client.CreateRoom(room, sizeof room);
            if (result == 0)
                say(std::string("created-name ") + room);
        } else if (command == "invite") {
            std::string room, jid;
            in >> room >> jid;
            result = user.client.InviteToRoom(room.c_str(), jid.c_str());
        } else if (command == "room-text") {
            std::string room;
            in >> room;
            result = user.client.SendRoomText(room.c_str(), tail(in).c_str());
        } else {
            result = -1;
        }
        if (result != 0)
            say("failed " + line + " (" + std::to_string(result) + ")");
        return true;
    }
};

}  // namespace

int main(int argc, char** argv) {
    if (argc != 5) {
        std::fprintf(stderr, "usage: %s JID PASSWORD CERTIFICATE COMMAND-FILE\n", argv[0]);
        return 2;
    }
    mireval::test::CommandReader commands(argv[4]);
    if (!commands.usable()) {
        std::perror(argv[4]);
        return 2;
    }
    Peer peer;
    peer.user.client.SetTrustedCertificate(argv[3]);
    if (!peer.user.LogIn(argv[1], argv[2])) {
        say("login-failed");
        return 1;
    }
    say("ready");
    for (;;) {
        std::string line;
        if (commands.next(line)) {
            if (!peer.run(line))
                break;
            continue;
        }
        peer.user.client.OnTimer();
        peer.user.client.PumpOutgoing();
        peer.report();
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    peer.user.client.Logout();
    return 0;
}
