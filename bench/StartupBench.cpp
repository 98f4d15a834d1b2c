// Time from process start to the first painted frame: `mireval` beside a bare Qt widgets window
// (this program run with --bare) started the same way. Goal: mireval's median under 1.5 times the
// bare window's.
//   startup_bench [runs]        (offscreen unless a display is set)
#include <QApplication>
#include <QProcess>
#include <QTemporaryDir>
#include <QTimer>
#include <QWidget>

#include <algorithm>
#include <cstdio>
#include <ctime>
#include <vector>

namespace {

long long monotonicNanoseconds() {
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return static_cast<long long>(now.tv_sec) * 1000000000LL + now.tv_nsec;
}

// The reference: an empty 320 x 480 widgets window that reports its first paint as mireval does.
class BareWindow : public QWidget {
  protected:
    void paintEvent(QPaintEvent*) override {
        if (!reported_) {
            reported_ = true;
            QTimer::singleShot(0, [] {
                std::printf("first-frame %lld\n", monotonicNanoseconds());
                std::fflush(stdout);
                QCoreApplication::quit();
            });
        }
    }

  private:
    bool reported_ = false;
};

int runBare(int argc, char** argv) {
    QApplication application(argc, argv);
    BareWindow window;
    window.setWindowTitle("bare");
    window.resize(320, 480);
    window.show();
    return QApplication::exec();
}

// Starts `program`, returns milliseconds from just before the start to its first frame; < 0 when
// it failed.
double timeToFirstFrame(const QString& program, const QStringList& arguments) {
    QProcess process;
    long long started = monotonicNanoseconds();
    process.start(program, arguments);
    if (!process.waitForFinished(60000) || process.exitCode() != 0) {
        return -1;
    }
    QByteArray output = process.readAllStandardOutput();
    qsizetype at = output.indexOf("first-frame ");
    if (at < 0) {
        return -1;
    }
    long long frame = output.mid(at + 12).trimmed().split('\n').first().toLongLong();
    return static_cast<double>(frame - started) / 1e6;
}

void report(const char* name, std::vector<double> times) {
    std::sort(times.begin(), times.end());
    std::printf("%-8s median %7.1f ms  min %7.1f ms  max %7.1f ms  (%zu runs)\n", name,
                times[times.size() / 2], times.front(), times.back(), times.size());
}

}  // namespace

int main(int argc, char** argv) {
    if (argc > 1 && std::string(argv[1]) == "--bare") {
        return runBare(argc, argv);
    }
    int runs = argc > 1 ? std::max(1, std::atoi(argv[1])) : 20;
    if (qEnvironmentVariableIsEmpty("DISPLAY") && qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY")) {
        qputenv("QT_QPA_PLATFORM", "offscreen");
    }
    QTemporaryDir home;
    qputenv("MIREVAL_HOME", home.path().toLocal8Bit());
    std::vector<double> bare;
    std::vector<double> mireval;
    for (int i = 0; i < runs; ++i) {  // alternating, so both see the same machine load
        double bareTime = timeToFirstFrame(QString::fromLocal8Bit(argv[0]), {"--bare"});
        double mirevalTime = timeToFirstFrame(MIREVAL_PROGRAM, {"--first-frame"});
        if (bareTime < 0 || mirevalTime < 0) {
            std::fprintf(stderr, "startup_bench: a run failed\n");
            return 1;
        }
        bare.push_back(bareTime);
        mireval.push_back(mirevalTime);
    }
    report("bare Qt", bare);
    report("mireval", mireval);
    std::sort(bare.begin(), bare.end());
    std::sort(mireval.begin(), mireval.end());
    double ratio = mireval[mireval.size() / 2] / bare[bare.size() / 2];
    std::printf("mireval / bare (medians): %.2f (goal: under 1.5)\n", ratio);
    return 0;
}
