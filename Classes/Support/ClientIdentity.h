#pragma once

// What the program tells the service of itself with every login and account request.

// The program's version text.
inline constexpr char kClientVersion[] = "2.1.0";
// The platform kind of this desktop program.
inline constexpr int kPlatformKind = 2;
