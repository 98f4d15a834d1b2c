#pragma once

#include <string>

// Whether text is a SHA-1 written as 40 hexadecimal digits (either case).
bool IsSha1Hex(const std::string& text);

// Whether the file at path exists and its SHA-1 equals the hexadecimal `sha1` (either case).
bool FileHasSha1(const std::string& path, const std::string& sha1);
