#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

// Every test program gets a fresh documents folder and an offscreen window system.
int main(int argc, char** argv) {
    std::string home = "/tmp/mireval-test-XXXXXX";
    if (mkdtemp(home.data()) != nullptr) {
        setenv("MIREVAL_HOME", home.c_str(), 1);
    }
    setenv("QT_QPA_PLATFORM", "offscreen", 1);
    testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
