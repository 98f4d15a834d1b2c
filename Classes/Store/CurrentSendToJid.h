#pragma once

#include <QString>

// The address of the conversation or room on screen; empty when none. Set by the chat and room
// screens, cleared at logout.
extern QString currentSendToJid;
