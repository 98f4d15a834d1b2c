#include "Classes/AppCore/BusyCallStatus.h"

int BusyCallStatus = 0;
