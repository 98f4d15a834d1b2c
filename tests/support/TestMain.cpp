#include <gtest/gtest.h>

#include "tests/support/TestProcess.h"

// Every test program gets a fresh documents folder and an offscreen window system.
int main(int argc, char** argv) {
    mireval::test::TestProcess process;
    testing::InitGoogleTest(&argc, argv);
    return process.finish(RUN_ALL_TESTS());
}
