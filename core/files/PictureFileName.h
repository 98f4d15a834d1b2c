#pragma once

#include <string>

// The local file of a picture named after `text` (a user's local part, a photo hash) in
// `folder`, which ends in a path separator: "<folder><kind>-<text>.jpg" when the text is 1 to
// 64 letters, digits and "_", else "<folder><kind>-sha1-<its SHA-1>.jpg". No two texts of one
// kind share a file, and no text reaches outside the folder.
std::string PictureFileName(const std::string& folder, const char* kind, const std::string& text);
