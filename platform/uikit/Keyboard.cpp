/*
 * Watches the application's focus changes and turns them into keyboard show and hide notices. The
 * constructor hooks focusChanged, which checks whether the newly focused widget is an editable
 * text and compares that with shown_; only a change calls announce. announce builds the begin and
 * end frames from frameIn and height_, updates shown_, then posts three notices in a fixed order.
 */
#include "platform/uikit/Keyboard.h"

#include "platform/foundation/NotificationCenter.h"

#include <QApplication>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTextEdit>
#include <QWidget>

namespace uikit {

const QString Keyboard::WillShowNotification = QStringLiteral("KeyboardWillShowNotification");
const QString Keyboard::DidShowNotification = QStringLiteral("KeyboardDidShowNotification");
const QString Keyboard::WillHideNotification = QStringLiteral("KeyboardWillHideNotification");
const QString Keyboard::DidHideNotification = QStringLiteral("KeyboardDidHideNotification");
const QString Keyboard::WillChangeFrameNotification =
    QStringLiteral("KeyboardWillChangeFrameNotification");
const QString Keyboard::FrameBeginKey = QStringLiteral("KeyboardFrameBeginUserInfoKey");
const QString Keyboard::FrameEndKey = QStringLiteral("KeyboardFrameEndUserInfoKey");
const QString Keyboard::AnimationDurationKey =
    QStringLiteral("KeyboardAnimationDurationUserInfoKey");

namespace {

// Seconds, reported in every notice under AnimationDurationKey; nothing here animates.
constexpr double animationDuration = 0.25;

// True only for a line edit, plain text edit or rich text edit that is not read-only; any other
// widget, a read-only editor included, counts as not editing.
bool isEditableText(const QWidget* widget) {
    if (const auto* line = qobject_cast<const QLineEdit*>(widget)) {
        return !line->isReadOnly();
    }
    if (const auto* plain = qobject_cast<const QPlainTextEdit*>(widget)) {
        return !plain->isReadOnly();
    }
    if (const auto* rich = qobject_cast<const QTextEdit*>(widget)) {
        return !rich->isReadOnly();
    }
    return false;
}

}  // namespace

Keyboard& Keyboard::shared() {
    // Made once on first call and parented to the application object, so the application must
    // already exist by then.
    static auto* keyboard = new Keyboard();
    return *keyboard;
}

Keyboard::Keyboard() : QObject(QApplication::instance()) {
    connect(qApp, &QApplication::focusChanged, this, &Keyboard::focusChanged);
}

QRectF Keyboard::frameIn(const QWidget* window) const {
    // Without a window a 320 by 480 size is assumed. With height 216 in that size the band is (0,
    // 264, 320, 216); with the default height 0 it is empty, on the bottom edge.
    QSizeF size = window != nullptr ? QSizeF(window->size()) : QSizeF(320, 480);
    return QRectF(0, size.height() - height_, size.width(), height_);
}

void Keyboard::focusChanged(QWidget* old, QWidget* now) {
    // Focus moving from one editable text to another keeps editing and shown_ both true, so
    // nothing is posted.
    bool editing = now != nullptr && isEditableText(now);
    if (editing && !shown_) {
        announce(true, now->window());
    } else if (!editing && shown_) {
        // On hide the notices' object is the window of the widget losing focus, or null when there
        // is none.
        announce(false, old != nullptr ? old->window() : nullptr);
    }
}

void Keyboard::announce(bool show, QWidget* window) {
    QRectF shownFrame = frameIn(window);
    // The hidden frame lies height_ lower, just below the window; with height 0 both frames
    // coincide.
    QRectF hiddenFrame = shownFrame.translated(0, height_);
    QVariantMap info{{FrameBeginKey, show ? hiddenFrame : shownFrame},
                     {FrameEndKey, show ? shownFrame : hiddenFrame},
                     {AnimationDurationKey, animationDuration}};
    auto& center = foundation::NotificationCenter::defaultCenter();
    // Set before posting, so observers calling isShown() during any of the three notices see the
    // new state.
    shown_ = show;
    center.post(WillChangeFrameNotification, window, info);
    center.post(show ? WillShowNotification : WillHideNotification, window, info);
    center.post(show ? DidShowNotification : DidHideNotification, window, info);
}

}  // namespace uikit
