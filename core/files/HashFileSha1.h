#pragma once

// SHA-1 of the file at path as 40 lower-case hex characters and a terminator in out. 0; 3 when
// out cannot hold the 41 bytes; 2 when the file cannot be opened.
int HashFileSha1(const char* path, char* out, int length);
