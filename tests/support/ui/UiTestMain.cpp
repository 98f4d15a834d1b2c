#include <gtest/gtest.h>

#include <QApplication>

#include "platform/uikit/Animation.h"
#include "platform/uikit/Font.h"
#include "tests/support/TestProcess.h"

// The window tests: a fresh documents folder, an offscreen window system, one application
// object for the whole program with the program's fonts, and animations that finish at once.
int main(int argc, char** argv) {
    mireval::test::TestProcess process;
    testing::InitGoogleTest(&argc, argv);
    uikit::Font::useProgramFonts();
    QApplication application(argc, argv);
    uikit::Animation::setInstant(true);
    return process.finish(RUN_ALL_TESTS());
}
