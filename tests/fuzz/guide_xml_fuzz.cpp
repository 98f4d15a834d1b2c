// The guide's page description (splashInfo.xml) as the guide screen reads it: the pages, their
// texts and pictures, built into the guide's scrolling view offscreen. Whatever the description
// holds, the guide must be built or be empty, never crash.
#include <QApplication>
#include <QString>

#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "Classes/Account/SplashScorllView.h"
#include "Classes/Account/SplashViewController.h"
#include "platform/foundation/Bundle.h"
#include "tests/fuzz/FuzzFolder.h"

// fontconfig, which lays out the texts, keeps its caches until the process ends.
extern "C" const char* __lsan_default_suppressions() {
    return "leak:libfontconfig.so\n";
}

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
    setenv("MIREVAL_HOME", fuzz::RunFolder().c_str(), 1);
    setenv("QT_QPA_PLATFORM", "offscreen", 1);
    static QApplication application(*argc, *argv);
    foundation::Bundle::mainBundle().setResourcePath(MIREVAL_BINARY_DIR "/resources");
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const QString xml =
        QString::fromUtf8(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
    delete new SplashScorllView(QRectF(0, 0, 320, 480), SplashViewController::pagesOf(xml),
                                nullptr);
    return 0;
}
