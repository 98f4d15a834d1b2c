/*
 * Wraps a FILE or a memory block as a byte stream with a size limit and a position. Read and Write
 * advance the position by what they actually moved.
 */
#include "core/files/CodecStream.h"

#include <algorithm>
#include <climits>
#include <cstring>

CodecStream CodecStream::FromFile(FILE* file, int limit) {
    CodecStream stream;
    stream.file = file;
    stream.size = limit;
    return stream;
}

CodecStream CodecStream::ToFile(FILE* file) {
    CodecStream stream;
    stream.file = file;
    // Write to a file ignores size, so INT_MAX here serves as no limit for Read.
    stream.size = INT_MAX;
    return stream;
}

CodecStream CodecStream::FromMemory(const void* data, int length) {
    CodecStream stream;
    stream.readOnlyMemory = static_cast<const unsigned char*>(data);
    stream.size = length;
    return stream;
}

CodecStream CodecStream::ToMemory(void* buffer, int capacity) {
    CodecStream stream;
    stream.memory = static_cast<unsigned char*>(buffer);
    stream.size = capacity;
    return stream;
}

int CodecStream::Read(void* out, int wanted) {
    // Reads stop at size. With size 10, position 8 and wanted 5, two bytes are copied, and a
    // position at or past size gives 0.
    const int count = std::max(0, std::min(wanted, size - position));
    if (count == 0) {
        return 0;
    }
    // Writable memory wins over read-only memory, so a ToMemory stream reads back what was written
    // into it.
    const unsigned char* source = memory != nullptr ? memory : readOnlyMemory;
    if (source != nullptr) {
        std::memcpy(out, source + position, static_cast<size_t>(count));
        position += count;
        return count;
    }
    if (file == nullptr) {
        return 0;
    }
    const int got = static_cast<int>(std::fread(out, 1, static_cast<size_t>(count), file));
    position += got;
    return got;
}

int CodecStream::Write(const void* data, int length) {
    if (length <= 0) {
        return 0;
    }
    if (memory != nullptr) {
        // Writes to memory are cut at capacity and report the shorter count, while file writes
        // below are not capped.
        const int count = std::max(0, std::min(length, size - position));
        std::memcpy(memory + position, data, static_cast<size_t>(count));
        position += count;
        return count;
    }
    if (file == nullptr) {
        return 0;
    }
    const int put = static_cast<int>(std::fwrite(data, 1, static_cast<size_t>(length), file));
    position += put;
    return put;
}
