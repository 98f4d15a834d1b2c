#pragma once

// SHA-1 of the file at path as lower-case hex: the first min(length, 40) characters go into
// out (no terminator beyond what fits). 0, or 2 when the file cannot be opened.
int HashFileSha1(const char* path, char* out, int length);
