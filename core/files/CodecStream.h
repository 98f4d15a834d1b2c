#pragma once

#include <cstdio>

// The source or sink of one codec conversion: a memory block when `memory` (or
// `readOnlyMemory`) is set, else a file. `size` bounds what is read (and, for memory,
// written); `position` counts the bytes already moved.
struct CodecStream {
    FILE* file = nullptr;
    const unsigned char* readOnlyMemory = nullptr;
    unsigned char* memory = nullptr;
    int size = 0;
    int position = 0;

    // A source reading at most `limit` bytes of an open file.
    static CodecStream FromFile(FILE* file, int limit);
    // A sink writing to an open file without a bound.
    static CodecStream ToFile(FILE* file);
    static CodecStream FromMemory(const void* data, int length);
    static CodecStream ToMemory(void* buffer, int capacity);

    // Copies up to `wanted` bytes into `out`; returns how many (0 at the end).
    int Read(void* out, int wanted);
    // Stores up to `length` bytes; a memory sink keeps only what fits. Returns bytes stored.
    int Write(const void* data, int length);
    // Bytes the source holds in all, read or not.
    int Length() const { return size; }
};
