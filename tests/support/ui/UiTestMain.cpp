#include <gtest/gtest.h>

#include <QApplication>

#include <cstdlib>
#include <string>

#include "platform/uikit/Animation.h"
#include "platform/uikit/Font.h"

// The window tests: a fresh documents folder, an offscreen window system, one application
// object for the whole program with the program's fonts, and animations that finish at once.
int main(int argc, char** argv) {
    std::string home = "/tmp/mireval-test-XXXXXX";
    if (mkdtemp(home.data()) != nullptr) {
        setenv("MIREVAL_HOME", home.c_str(), 1);
    }
    setenv("QT_QPA_PLATFORM", "offscreen", 1);
    testing::InitGoogleTest(&argc, argv);
    uikit::Font::useProgramFonts();
    QApplication application(argc, argv);
    uikit::Animation::setInstant(true);
    return RUN_ALL_TESTS();
}
