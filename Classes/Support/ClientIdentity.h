#pragma once

#include "core/PresenceStatus.h"

// What the program tells the service of itself with every login and account request.

// The program's version text.
inline constexpr char kClientVersion[] = "2.1.0";
// The platform kind this desktop program tells the service.
inline constexpr int kPlatformKind = PlatformIos;
