// The reference window of startup_bench: an empty 320 x 480 Qt widgets window, linked with Qt
// Widgets alone, that prints "first-frame <CLOCK_MONOTONIC ns>" once it has painted, as
// `mireval --first-frame` does, then quits.
#include <QApplication>
#include <QTimer>
#include <QWidget>

#include <cstdio>
#include <ctime>

namespace {

long long monotonicNanoseconds() {
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return static_cast<long long>(now.tv_sec) * 1000000000LL + now.tv_nsec;
}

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

}  // namespace

int main(int argc, char** argv) {
    QApplication application(argc, argv);
    BareWindow window;
    window.setWindowTitle("bare");
    window.resize(320, 480);
    window.show();
    return QApplication::exec();
}
