#pragma once

#include <functional>
#include <initializer_list>
#include <string>

#include "core/CXmppClient.h"
#include "tests/support/RecordingConnectionHandler.h"
#include "tests/support/RecordingMessageHandler.h"
#include "tests/support/SocialEventRecorder.h"

// One user of an end-to-end test: a client object with recorders for every event it reports.
class TestPeer {
  public:
    TestPeer();

    // Logs in (roster on) and waits until the session is up; false after 10 s. The certificate
    // of a local service of this process on the account's domain is trusted.
    bool LogIn(const std::string& jid, const std::string& password);

    CXmppClient client;
    RecordingConnectionHandler connection;
    RecordingMessageHandler messages;
    SocialEventRecorder social;
};

// Runs the tick of every peer until done() holds; false when seconds passed first.
bool PumpUntil(std::initializer_list<TestPeer*> peers, const std::function<bool()>& done,
               double seconds = 10);
