#pragma once

#include "Classes/Profile/UserPhotoInfo.h"

#include <memory>
#include <vector>

// A user's album in its order: element 0 is the avatar, at most eight elements. A profile
// screen and its header share one album, so a change either makes is seen by both.
using UserPhotoAlbum = std::vector<UserPhotoInfoPtr>;
using UserPhotoAlbumPtr = std::shared_ptr<UserPhotoAlbum>;
