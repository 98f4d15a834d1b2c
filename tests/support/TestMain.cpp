#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>

// Every test program gets a fresh documents folder and an offscreen window system.
int main(int argc, char** argv) {
    std::string home = "/tmp/mireval-test-XXXXXX";
    const bool made = mkdtemp(home.data()) != nullptr;
    if (made) {
        setenv("MIREVAL_HOME", home.c_str(), 1);
    }
    setenv("QT_QPA_PLATFORM", "offscreen", 1);
    testing::InitGoogleTest(&argc, argv);
    const int result = RUN_ALL_TESTS();
    // A folder is made for every test process: it stays only where a test failed, to be looked
    // at.
    if (made && result == 0) {
        std::error_code ignored;
        std::filesystem::remove_all(home, ignored);
    }
    return result;
}
