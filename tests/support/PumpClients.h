#pragma once

#include <functional>
#include <vector>

#include "core/IXmppClient.h"

// Runs OnTimer on every client until done() holds or seconds passed; false on time-out.
bool PumpClientsUntil(const std::vector<IXmppClient*>& clients, const std::function<bool()>& done,
                      double seconds = 10);

// Runs the tick of every client, and the send pump of those in senders, until done() or
// seconds passed.
bool PumpClientsUntil(const std::vector<IXmppClient*>& clients,
                      const std::vector<IXmppClient*>& senders, const std::function<bool()>& done,
                      double seconds = 10);
