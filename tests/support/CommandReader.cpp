/*
 * Reads newline-terminated commands that another process appends to a file, handing them out one
 * whole line at a time.
 */
#include "tests/support/CommandReader.h"

#include <fcntl.h>
#include <unistd.h>

namespace mireval::test {

CommandReader::CommandReader(const char* path) : fd_(open(path, O_RDONLY)) {}

CommandReader::~CommandReader() {
    if (fd_ >= 0) {
        close(fd_);
    }
}

// Reads at most one 4096-byte chunk per call; a partial line stays in buffer_ until its newline
// arrives.
bool CommandReader::next(std::string& line) {
    char chunk[4096];
    const ssize_t got = read(fd_, chunk, sizeof chunk);
    if (got > 0) {
        buffer_.append(chunk, static_cast<size_t>(got));
    }
    const size_t end = buffer_.find('\n');
    if (end == std::string::npos) {
        return false;
    }
    line = buffer_.substr(0, end);
    buffer_.erase(0, end + 1);
    return true;
}

}  // namespace mireval::test
