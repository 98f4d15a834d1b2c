// The `mireval` program: the window with the phone's screens.
//   mireval [--first-frame] [--screenshot FILE]
// --first-frame prints "first-frame <CLOCK_MONOTONIC ns>" once the window has painted, then quits
// once the program is active (for start-up measurements and tests); --screenshot saves the
// window then as a PNG.
#include <QApplication>
#include <QEvent>
#include <QGuiApplication>
#include <QTimer>
#include <QWidget>

#include <cstdio>
#include <ctime>

#include "Classes/App/CoreLibraryClient.h"
#include "Classes/App/MirevalAppDelegate.h"
#include "core/ClientResult.h"
#include "core/CoreLibrary.h"
#include "core/files/SpeexCodec.h"
#include "core/files/VoiceFileNames.h"
#include "platform/foundation/PluginLibrary.h"
#include "platform/uikit/Application.h"
#include "platform/uikit/Font.h"
#include "platform/uikit/View.h"

namespace {

#ifdef MIREVAL_CORE_LIBRARY
constexpr const char* kCoreLibraryBuildPath = MIREVAL_CORE_LIBRARY;
#else
constexpr const char* kCoreLibraryBuildPath = "";
#endif

constexpr int kActivationWaitMs = 2000;

CoreLibraryClient programClient(CoreLibraryClient::fromLibrary(kCoreLibraryBuildPath));

// Reports the window's first paint once it is done, then saves the screenshot and quits.
class FirstFrameReporter : public QObject {
  public:
    explicit FirstFrameReporter(QString screenshot) : screenshot_(std::move(screenshot)) {}

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        // Any widget's paint: a window covered by opaque views gets no paint event of its own.
        if (event->type() == QEvent::Paint && !reported_ && watched->isWidgetType()) {
            reported_ = true;
            QWidget* window = static_cast<QWidget*>(watched)->window();
            QTimer::singleShot(0, window, [this, window] { report(window); });
        }
        return false;
    }

  private:
    void report(QWidget* window) {
        timespec now{};
        clock_gettime(CLOCK_MONOTONIC, &now);
        std::printf("first-frame %lld\n",
                    static_cast<long long>(now.tv_sec) * 1000000000LL + now.tv_nsec);
        std::fflush(stdout);
        int status = 0;
        if (!screenshot_.isEmpty() && !window->grab().save(screenshot_)) {
            std::fprintf(stderr, "mireval: cannot write %s\n", qPrintable(screenshot_));
            status = 1;
        }
        quitOnceActive(status);
    }

    // A display server may activate the window only after its first frame: the program quits
    // once it is active, as any start goes on, or after a while without.
    void quitOnceActive(int status) {
        const auto quit = [status] { uikit::Application::sharedApplication()->terminate(status); };
        if (QGuiApplication::applicationState() == Qt::ApplicationActive) {
            quit();
            return;
        }
        connect(qApp, &QGuiApplication::applicationStateChanged, this,
                [quit](Qt::ApplicationState state) {
                    if (state == Qt::ApplicationActive)
                        quit();
                });
        QTimer::singleShot(kActivationWaitMs, this, quit);
    }

    QString screenshot_;
    bool reported_ = false;
};

}  // namespace

// The program's protocol core is libmireval_core.so, loaded when first needed (the program links
// no core of its own): the client and the voice clip encoder reach it through these.
IXmppClient* ixmppClient = &programClient;

int EncodeVoiceClip(const char* folder, const char* wavPath, char* outPath, int length,
                    int* duration) {
    QString error;
    auto encode = reinterpret_cast<CoreLibrary::EncodeVoiceClipFunction>(
        foundation::PluginLibrary::resolve(CoreLibrary::FileName, kCoreLibraryBuildPath,
                                           CoreLibrary::EncodeVoiceClipEntry, &error));
    if (encode == nullptr) {
        std::fprintf(stderr, "mireval: cannot encode voice clips: %s\n", qPrintable(error));
        if (outPath != nullptr && length > 0)
            outPath[0] = '\0';
        return ResultEncodeFailed;
    }
    return encode(folder, wavPath, outPath, length, duration);
}

int ReadSpeexClipInfo(const char* clipPath, int* rate, int* channels, int* duration,
                      int maxSeconds) {
    QString error;
    auto read = reinterpret_cast<CoreLibrary::ReadClipFunction>(foundation::PluginLibrary::resolve(
        CoreLibrary::FileName, kCoreLibraryBuildPath, CoreLibrary::ReadClipEntry, &error));
    return read != nullptr ? read(clipPath, rate, channels, duration, maxSeconds) : 0;
}

int DecodeSpeexClipFile(const char* clipPath, unsigned char* output, int capacity, int* rate,
                        int* channels) {
    QString error;
    auto decode =
        reinterpret_cast<CoreLibrary::DecodeClipFunction>(foundation::PluginLibrary::resolve(
            CoreLibrary::FileName, kCoreLibraryBuildPath, CoreLibrary::DecodeClipEntry, &error));
    return decode != nullptr ? decode(clipPath, output, capacity, rate, channels) : 0;
}

int main(int argc, char** argv) {
    uikit::Font::useProgramFonts();
    QApplication qtApplication(argc, argv);
    QApplication::setApplicationName("mireval");
    QStringList arguments = QApplication::arguments();
    qsizetype screenshotAt = arguments.indexOf("--screenshot");
    QString screenshot = screenshotAt > 0 ? arguments.value(screenshotAt + 1) : QString();
    bool firstFrame = arguments.contains("--first-frame") || !screenshot.isEmpty();

    MirevalAppDelegate delegate;
    uikit::Application application(&delegate);
    FirstFrameReporter reporter(screenshot);
    if (firstFrame) {
        qtApplication.installEventFilter(&reporter);
    }
    return application.run();
}
