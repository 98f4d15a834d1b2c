#pragma once

// What the session fuzz targets share: a client object whose library clients talk to a
// FakeConnection, and a session of it opened the way a login leaves it.

#include "core/CXmppClient.h"
#include "tests/support/FakeConnection.h"

namespace fuzz {

constexpr const char* kDomain = "mireval.test";

// The transport of the newest library client (null before one was made).
inline FakeConnection*& Wire() {
    static FakeConnection* wire = nullptr;
    return wire;
}

// A client object for kDomain whose every library client gets a new FakeConnection.
inline CXmppClient* NewClient() {
    auto* made = new CXmppClient();
    made->SetConnectionFactory([](gloox::ConnectionDataHandler* handler) {
        Wire() = new FakeConnection(handler);
        return Wire();
    });
    made->SetAccount(kDomain, "13800000000");
    made->SetTrustedCertificate(FakeConnection::TrustedAuthority());
    return made;
}

// Replaces the session with a new one routing the custom IQs, not yet connected.
inline void InstallSession(CXmppClient& client) {
    client.ReleaseSession();
    client.InstallSession(client.NewLibraryClient(gloox::JID("13800000000@mireval.test/mv"), "pw"));
    client.RouteCustomIqs(*client.Session());
}

// Connects the installed session and opens the server's stream (after STARTTLS and TLS).
inline void ConnectSession(CXmppClient& client) {
    client.Session()->connect(false);
    Wire()->deliver(FakeConnection::ServerStreamHeader(kDomain));
}

}  // namespace fuzz
