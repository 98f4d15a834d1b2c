#pragma once

#include <ctime>
#include <string>

// Creates a new empty file named `stem` + `extension`, or, when that name is taken,
// `stem` + "_1" + `extension`, "_2" and so on, so that no two callers (threads included)
// ever get the same name. Sets `path` and returns true, or false when no file can be created.
bool ReserveUniqueFile(const std::string& stem, const char* extension, std::string* path);

// Reserves the name of a new voice clip: the media folder, the time in seconds in lower-case
// hexadecimal, ".ogg" (with a suffix before ".ogg" when that clip already exists).
bool MakeVoiceClipName(const char* folder, std::time_t now, std::string* path);

// Encodes the WAV recording `wavPath` into a new clip in `folder` (named as MakeVoiceClipName
// names it, at the current time) and copies the clip's path with its terminator into `outPath`.
// Safe on any thread: it reads nothing but its arguments and reserves names atomically. Returns
// 0; 3 without a recording, an output buffer or room in it for the path (no clip is then left
// behind); 4 when the folder is empty; 10 when encoding fails (`outPath` is then empty).
int EncodeVoiceClip(const char* folder, const char* wavPath, char* outPath, int length,
                    int* duration);
