#pragma once

#include <QElapsedTimer>
#include <QObject>
#include <QPointF>
#include <QPointer>

#include <functional>
#include <vector>

class QMouseEvent;

namespace uikit {

class View;

enum class GestureRecognizerState { Possible, Began, Changed, Ended, Cancelled, Failed };

// Recognises a gesture from the touches (mouse presses, moves and releases) that reach its
// view, and calls its actions when the gesture is recognised (discrete gestures) or begins,
// changes and ends (continuous ones). The view still gets the touches; once the gesture is
// recognised the rest of the touch goes to the recogniser alone (cancelsTouchesInView), and a
// control under it cancels its own tracking. A gesture that failed (or was refused by
// shouldBegin) stays failed until the touch ends. Recognisers of a view all see every touch
// and may recognise at the same time. Added to a view with View::addGestureRecognizer, which
// owns it.
class GestureRecognizer : public QObject {
    Q_OBJECT

  public:
    using Action = std::function<void(GestureRecognizer* recognizer)>;

    explicit GestureRecognizer(Action action = {});
    ~GestureRecognizer() override;

    // Calls `action` on every state the gesture reports while `target` lives (null: always).
    void addTarget(QObject* target, Action action);
    void removeTarget(QObject* target);

    // The view the recogniser watches (null until added to one).
    View* view() const;
    GestureRecognizerState state() const { return state_; }
    // A disabled recogniser ignores touches; disabling it cancels a gesture under way.
    bool isEnabled() const { return enabled_; }
    void setEnabled(bool enabled);
    bool cancelsTouchesInView() const { return cancelsTouches_; }
    void setCancelsTouchesInView(bool cancels) { cancelsTouches_ = cancels; }
    // Asked before the gesture begins; returning false makes it fail.
    void setShouldBegin(std::function<bool(GestureRecognizer*)> shouldBegin);

    // Where the touch is (or was last), in the coordinates of `view` (null: the window's).
    QPointF locationInView(const View* view) const;

    // Called by View when the recogniser is added to or removed from it.
    void attachTo(View* view);

  protected:
    virtual void touchBegan(const QPointF& point) = 0;
    virtual void touchMoved(const QPointF& point) = 0;
    virtual void touchEnded(const QPointF& point) = 0;
    // Events other than touches (the wheel, native gestures); true when used up.
    virtual bool otherEvent(QEvent*) { return false; }
    // Back to the start after the gesture ended, failed or was cancelled.
    virtual void reset() {}

    // Moves to `state`, asking shouldBegin first for Began and for a discrete Ended from
    // Possible, and calls the actions for every state but Possible and Failed. Ended,
    // Cancelled and Failed are followed by a reset to Possible.
    void setState(GestureRecognizerState state);
    bool isTouching() const { return touching_; }
    // Seconds since the touch began.
    double touchDuration() const;

    bool eventFilter(QObject* watched, QEvent* event) override;

  private:
    struct Registration {
        QPointer<QObject> target;
        bool hasTarget = false;
        Action action;
    };

    bool mouseEvent(QMouseEvent* event);
    void takeOverTouch();

    QPointer<View> view_;
    std::vector<Registration> actions_;
    std::function<bool(GestureRecognizer*)> shouldBegin_;
    GestureRecognizerState state_ = GestureRecognizerState::Possible;
    bool enabled_ = true;
    bool cancelsTouches_ = true;
    bool touching_ = false;
    bool touchTaken_ = false;
    bool failedForTouch_ = false;
    QPointF location_;
    QElapsedTimer touchClock_;
};

}  // namespace uikit
