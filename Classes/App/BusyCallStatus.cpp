/*
 * Holds the shared call state, idle (0) until a call screen writes it.
 */
#include "Classes/App/BusyCallStatus.h"

int BusyCallStatus = 0;
