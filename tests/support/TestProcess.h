#pragma once

#include <string>

#include "tests/support/LoopbackAddress.h"

namespace mireval::test {

// What every test program sets up before its tests and tidies after them: a fresh documents
// folder, removed when all the tests passed (a failed run's stays, to be looked at); an
// offscreen window system; and, unless one is given, a service address where nothing listens,
// so that a test talking to the default service never reaches a service running on this
// machine (the program's own default is 127.0.0.1).
class TestProcess {
  public:
    TestProcess();
    TestProcess(const TestProcess&) = delete;
    TestProcess& operator=(const TestProcess&) = delete;

    // The tests' result; the documents folder goes when it is 0.
    int finish(int result);

  private:
    std::string home_;
    LoopbackAddress closedService_;
};

}  // namespace mireval::test
