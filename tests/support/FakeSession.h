#pragma once

#include <memory>
#include <string>
#include <vector>

#include "core/CXmppClient.h"
#include "tests/support/FakeConnection.h"

// A client object whose library clients talk to a FakeConnection (trusting its certificates):
// tests drive the whole core by feeding server stanzas and reading what was sent.
//
//     FakeSession session;
//     session.Connect();                        // session up, stream open, nothing authed
//     session.Feed("<iq type='result' .../>");  // handled now, as if received
//     EXPECT_THAT(session.TakeSent(), HasSubstr("<ping"));
class FakeSession {
  public:
    static constexpr const char* kDomain = "mireval.test";
    static constexpr const char* kUser = "13800000000";

    FakeSession();
    ~FakeSession();
    FakeSession(const FakeSession&) = delete;
    FakeSession& operator=(const FakeSession&) = delete;

    CXmppClient& client() { return *m_client; }
    // The transport of the newest library client (null before one was made and once the
    // library deleted it).
    FakeConnection* wire() const { return m_wire; }

    // Makes the session's library client for kUser@kDomain/mv without connecting it, with
    // the custom IQ router registered as a login does.
    void CreateSession();
    // CreateSession, connect, STARTTLS and TLS, and the server's opening stream element.
    void Connect();
    // Connect, then the session configured as after a login with the roster on; what that
    // sent is dropped.
    void ConnectConfigured();
    // Server input handed to the newest library client now.
    void Feed(const std::string& xml);
    // Everything any of its library clients sent since the last call (kept after release).
    std::string TakeSent();

  private:
    std::unique_ptr<CXmppClient> m_client;
    FakeConnection* m_wire = nullptr;
    std::shared_ptr<std::string> m_sent = std::make_shared<std::string>();
};

// The ids of the IQs in sent (text a FakeSession took), in order.
std::vector<std::string> SentIqIds(const std::string& sent);
// The id of the last IQ in sent that holds text ("" when there is none).
std::string IdOfLastSentIqWith(const std::string& sent, const std::string& text);
