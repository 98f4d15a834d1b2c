#pragma once

// The call state: 0 idle, 1 the incoming-call screen is up, 2 the outgoing-call screen is up.
// Written by the call screens, read by the application hub.
extern int BusyCallStatus;
