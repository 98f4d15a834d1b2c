#pragma once

#include <string>

namespace mireval::test {

// A fresh folder under /tmp, named after a prefix, that goes with everything in it when this
// object goes: a test's logs and command files leave nothing behind on the machine.
class TempFolder {
  public:
    explicit TempFolder(const std::string& prefix);
    ~TempFolder();
    TempFolder(const TempFolder&) = delete;
    TempFolder& operator=(const TempFolder&) = delete;

    const std::string& path() const { return path_; }

  private:
    std::string path_;
};

}  // namespace mireval::test
