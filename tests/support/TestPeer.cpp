/*
 * Wires a CXmppClient to its recorders, and logs it in or pumps it for end-to-end tests.
 */
#include "tests/support/TestPeer.h"

#include <vector>

#include "tests/support/LocalService.h"
#include "tests/support/PumpClients.h"

TestPeer::TestPeer() {
    client.SetConnectionHandler(&connection);
    client.SetMessageHandler(&messages);
    client.SetRosterHandler(&social);
    client.SetUserinfoHandler(&social);
}

bool TestPeer::LogIn(const std::string& jid, const std::string& password) {
    // Cleared so that the wait for "logged-in" sees only this login's events.
    connection.events.clear();
    const std::string certificate =
        mireval::test::LocalService::certificateOf(jid.substr(jid.rfind('@') + 1));
    if (!certificate.empty()) {
        client.SetTrustedCertificate(certificate);
    }
    return client.Login(jid.c_str(), password.c_str(), 2, "device-1", "2.3", 1) == 0 &&
           connection.PumpUntil(client, "logged-in");
}

bool PumpUntil(std::initializer_list<TestPeer*> peers, const std::function<bool()>& done,
               double seconds) {
    std::vector<IXmppClient*> clients;
    for (TestPeer* peer : peers) {
        clients.push_back(&peer->client);
    }
    return PumpClientsUntil(clients, done, seconds);
}
