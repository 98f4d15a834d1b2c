#include <gtest/gtest.h>

#include <QApplication>

#include <cstdlib>
#include <filesystem>
#include <filesystem>
#include <string>

#include "platform/uikit/Animation.h"
#include "platform/uikit/Font.h"

// The window tests: a fresh documents folder, an offscreen window system, one application
// object for the whole program with the program's fonts, and animations that finish at once.
int main(int argc, char** argv) {
    std::string home = "/tmp/mireval-test-XXXXXX";
    const bool made = mkdtemp(home.data()) != nullptr;
    if (made) {
        setenv("MIREVAL_HOME", home.c_str(), 1);
    }
    setenv("QT_QPA_PLATFORM", "offscreen", 1);
    testing::InitGoogleTest(&argc, argv);
    uikit::Font::useProgramFonts();
    QApplication application(argc, argv);
    uikit::Animation::setInstant(true);
    const int result = RUN_ALL_TESTS();
    // A folder is made for every test process: it stays only where a test failed, to be looked
    // at.
    if (made && result == 0) {
        std::error_code ignored;
        std::filesystem::remove_all(home, ignored);
    }
    return result;
}
