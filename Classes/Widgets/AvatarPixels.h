#pragma once

#include <QSize>

// The most pixels a person's picture is decoded at where the screens show it as an avatar
// (rows, profiles, the call screen): twice the largest they show one at. A picture that came
// from a peer is never decoded whole for it.
inline constexpr QSize kAvatarPixels{160, 160};
