/*
 * Defines the one global that holds the address of the on-screen conversation.
 */
#include "Classes/Store/CurrentSendToJid.h"

QString currentSendToJid;
