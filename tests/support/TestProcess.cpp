/*
 * Prepares the environment each test program runs in, and removes the documents folder after a
 * passing run.
 */
#include "tests/support/TestProcess.h"

#include <cstdlib>
#include <filesystem>

namespace mireval::test {

TestProcess::TestProcess() {
    std::string home = "/tmp/mireval-test-XXXXXX";
    // mkdtemp fills in the XXXXXX in place. On failure home_ stays empty, MIREVAL_HOME is left
    // unset and finish removes nothing.
    if (mkdtemp(home.data()) != nullptr) {
        home_ = home;
        setenv("MIREVAL_HOME", home_.c_str(), 1);
    }
    setenv("QT_QPA_PLATFORM", "offscreen", 1);
    // Reserved for this process and never served: connecting to it is refused.
    closedService_ = LoopbackAddress::reserve();
    if (closedService_.valid()) {
        // Overwrite flag 0: a server address already set in the environment is kept.
        setenv("MIREVAL_SERVER", closedService_.text().c_str(), 0);
    }
}

int TestProcess::finish(int result) {
    if (!home_.empty() && result == 0) {
        std::error_code ignored;
        std::filesystem::remove_all(home_, ignored);
    }
    return result;
}

}  // namespace mireval::test
