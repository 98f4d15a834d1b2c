/*
 * Made by makeTempFolder on construction; handed to removeFolder on destruction.
 */
#include "tests/support/TempFolder.h"

#include "tests/support/ChildProcess.h"

namespace mireval::test {

TempFolder::TempFolder(const std::string& prefix) : path_(makeTempFolder(prefix)) {}

TempFolder::~TempFolder() {
    removeFolder(path_);
}

}  // namespace mireval::test
