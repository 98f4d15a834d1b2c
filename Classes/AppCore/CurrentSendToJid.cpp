#include "Classes/AppCore/CurrentSendToJid.h"

QString currentSendToJid;
