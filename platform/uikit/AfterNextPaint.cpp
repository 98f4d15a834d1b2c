#include "platform/uikit/AfterNextPaint.h"

#include <QCoreApplication>
#include <QEvent>
#include <QMetaObject>
#include <QPointer>
#include <QTimer>

#include "platform/uikit/View.h"

namespace uikit {

namespace {

// Watches the program's paints until one is of the view or inside it (a view covered by opaque
// subviews gets no paint of its own), then queues the work behind that frame. Owned by the view.
class PaintWatch : public QObject {
  public:
    PaintWatch(View& view, std::function<void()> work)
        : QObject(&view), view_(&view), work_(std::move(work)) {
        QCoreApplication::instance()->installEventFilter(this);
        QTimer::singleShot(afternextpaint::kWaitMs, this, [this] { run(); });
    }

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::Paint && !queued_ && watched->isWidgetType() &&
            (watched == view_ || view_->isAncestorOf(static_cast<QWidget*>(watched)))) {
            queued_ = true;
            QCoreApplication::instance()->removeEventFilter(this);
            // Queued from inside the paint: it runs once the frame is flushed.
            QMetaObject::invokeMethod(
                this, [this] { run(); }, Qt::QueuedConnection);
        }
        return false;
    }

  private:
    void run() {
        QCoreApplication::instance()->removeEventFilter(this);
        const std::function<void()> work = std::exchange(work_, nullptr);
        deleteLater();
        if (work)
            work();
    }

    QPointer<View> view_;
    std::function<void()> work_;
    bool queued_ = false;
};

}  // namespace

void runAfterNextPaint(View& view, std::function<void()> work) {
    new PaintWatch(view, std::move(work));
}

}  // namespace uikit
