#pragma once

#include <string>

namespace mireval::test {

// The commands a test appends to a file for a peer in another process, read line by line as
// they arrive.
class CommandReader {
  public:
    explicit CommandReader(const char* path);
    ~CommandReader();
    CommandReader(const CommandReader&) = delete;
    CommandReader& operator=(const CommandReader&) = delete;

    // Whether the file could be opened.
    bool usable() const { return fd_ >= 0; }
    // The next whole line when one was appended; false otherwise (never waits).
    bool next(std::string& line);

  private:
    int fd_;
    std::string buffer_;
};

}  // namespace mireval::test
