#pragma once

#include "platform/uikit/View.h"

#include <QPointer>

#include <functional>
#include <vector>

namespace uikit {

// A control's state: bits that may be combined (Normal is none of them).
enum ControlState : unsigned {
    ControlStateNormal = 0,
    ControlStateHighlighted = 1 << 0,
    ControlStateDisabled = 1 << 1,
    ControlStateSelected = 1 << 2,
};

// What happened to a control; actions are registered for a set of these bits.
enum ControlEvent : unsigned {
    ControlEventTouchDown = 1 << 0,
    ControlEventTouchDownRepeat = 1 << 1,
    ControlEventTouchDragInside = 1 << 2,
    ControlEventTouchDragOutside = 1 << 3,
    ControlEventTouchDragEnter = 1 << 4,
    ControlEventTouchDragExit = 1 << 5,
    ControlEventTouchUpInside = 1 << 6,
    ControlEventTouchUpOutside = 1 << 7,
    ControlEventTouchCancel = 1 << 8,
    ControlEventValueChanged = 1 << 12,
    ControlEventEditingDidBegin = 1 << 16,
    ControlEventEditingChanged = 1 << 17,
    ControlEventEditingDidEnd = 1 << 18,
    ControlEventEditingDidEndOnExit = 1 << 19,
    ControlEventAllTouchEvents = 0x00000FFF,
    ControlEventAllEditingEvents = 0x000F0000,
    ControlEventAllEvents = 0xFFFFFFFF,
};

enum class ContentHorizontalAlignment { Center = 0, Left, Right, Fill };
enum class ContentVerticalAlignment { Center = 0, Top, Bottom, Fill };

// A view that reacts to touches (mouse presses, drags and releases): it keeps a state
// (highlighted while pressed inside, selected, disabled) and calls the actions registered for
// each control event, in the order they were added.
class Control : public View {
    Q_OBJECT

  public:
    using Action = std::function<void(Control* sender)>;

    explicit Control(const QRectF& frame = {}, View* superview = nullptr);

    // Calls `action` for every event in `events` while `target` lives (a null target: always).
    void addTarget(QObject* target, unsigned events, Action action);
    // Calls `action` for every event in `events`.
    void addAction(unsigned events, Action action) {
        addTarget(nullptr, events, std::move(action));
    }
    // Forgets the actions of `target` (null: of every target) for `events`.
    void removeTarget(QObject* target, unsigned events = ControlEventAllEvents);
    // The events some live action is registered for.
    unsigned allControlEvents() const;
    // Calls the actions registered for any of `events`.
    void sendActionsForControlEvents(unsigned events);

    bool isEnabled() const { return enabled_; }
    void setEnabled(bool enabled);
    bool isSelected() const { return selected_; }
    void setSelected(bool selected);
    bool isHighlighted() const { return highlighted_; }
    void setHighlighted(bool highlighted);
    // The state bits of the flags above.
    unsigned state() const;
    // Ends the touch being followed without an action for its release (a gesture took it):
    // the control stops being highlighted and sends TouchCancel.
    void cancelTouch();
    // Whether a touch is being followed, and whether it is inside the control now.
    bool isTracking() const { return tracking_; }
    bool isTouchInside() const { return touchInside_; }

    ContentHorizontalAlignment contentHorizontalAlignment() const { return horizontal_; }
    void setContentHorizontalAlignment(ContentHorizontalAlignment alignment);
    ContentVerticalAlignment contentVerticalAlignment() const { return vertical_; }
    void setContentVerticalAlignment(ContentVerticalAlignment alignment);

  protected:
    // Called after the state changed (highlighted, selected or enabled).
    virtual void stateDidChange() {}
    // Touch tracking hooks; the default follows the touch and returns true.
    virtual bool beginTracking(const QPointF& point);
    virtual bool continueTracking(const QPointF& point);
    virtual void endTracking(const QPointF& point);
    virtual void cancelTracking();
    // Whether a touch at `point` (bounds coordinates) counts as inside: the bounds and a margin
    // around them, as a fingertip is larger than the pointer.
    virtual bool pointCountsAsInside(const QPointF& point) const;

    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void hideEvent(QHideEvent* event) override;

  private:
    struct Registration {
        QPointer<QObject> target;
        bool hasTarget = false;
        unsigned events = 0;
        Action action;
    };

    void changeState(bool& flag, bool value);

    std::vector<Registration> actions_;
    bool enabled_ = true;
    bool selected_ = false;
    bool highlighted_ = false;
    bool tracking_ = false;
    bool touchInside_ = false;
    ContentHorizontalAlignment horizontal_ = ContentHorizontalAlignment::Center;
    ContentVerticalAlignment vertical_ = ContentVerticalAlignment::Center;
};

}  // namespace uikit
