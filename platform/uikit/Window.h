#pragma once

#include "platform/uikit/View.h"

#include <QPointer>

#include <functional>
#include <vector>

namespace uikit {

// The desktop window the screens live in: a view without a superview shown as a top-level
// window of its frame's size. The key window is the one made key last that still exists; it
// tells when it gains and loses the focus (the program's active and inactive states).
class Window : public View {
    Q_OBJECT

  public:
    explicit Window(const QRectF& frame = QRectF(0, 0, 320, 480));
    ~Window() override;

    // Shows the window, raises it and makes it the key window.
    void makeKeyAndVisible();
    bool isKeyWindow() const { return keyWindow() == this; }
    // The key window, or null.
    static Window* keyWindow();

    // Puts `view` into the window, filling it and following its size; the window owns it and
    // a view put here before is deleted.
    void setRootView(View* view);
    View* rootView() const { return rootView_; }

    // Runs `action` on the event loop once the window has painted its first frame, or once
    // kFirstFrameWaitMs have passed without one (a window started minimised); soon when that is
    // over already. For work that need not hold up the first frame.
    void afterFirstFrame(std::function<void()> action);
    static constexpr int kFirstFrameWaitMs = 250;

    // Told by each view as it paints while some window waits for its first frame: where
    // opaque views cover the whole window, the window itself is not painted.
    static bool awaitsFirstPaint() { return windowsAwaitingFirstPaint_ > 0; }
    void viewPainted();

  signals:
    // The window gained or lost the keyboard focus of the desktop.
    void becameActive();
    void resignedActive();

  protected:
    bool event(QEvent* event) override;

  private:
    void runAfterFirstFrame();

    static int windowsAwaitingFirstPaint_;

    QPointer<View> rootView_;
    bool firstPaintSeen_ = false;
    bool firstFrameOver_ = false;
    bool waitingForFirstFrame_ = false;
    std::vector<std::function<void()>> afterFirstFrame_;
};

}  // namespace uikit
