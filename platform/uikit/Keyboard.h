#pragma once

#include <QObject>
#include <QRectF>
#include <QString>

class QWidget;

namespace uikit {

// The on-screen keyboard as the screens see it. A desktop types on its own keyboard, so this
// one takes no room: it announces a keyboard band of no height at the bottom of the window
// whenever an editable text gains the focus and none had it, and its going away when the focus
// leaves the editable texts. Notices go to the default notification centre with the window as
// object and the frames (QRectF, window coordinates) and animation duration (double, seconds) in
// userInfo.
class Keyboard : public QObject {
    Q_OBJECT

  public:
    static const QString WillShowNotification;  // "KeyboardWillShowNotification"
    static const QString DidShowNotification;   // "KeyboardDidShowNotification"
    static const QString WillHideNotification;  // "KeyboardWillHideNotification"
    static const QString DidHideNotification;   // "KeyboardDidHideNotification"
    // Posted before each will-show and will-hide notice, with the same userInfo.
    static const QString WillChangeFrameNotification;  // "KeyboardWillChangeFrameNotification"
    static const QString FrameBeginKey;                // "KeyboardFrameBeginUserInfoKey"
    static const QString FrameEndKey;                  // "KeyboardFrameEndUserInfoKey"
    static const QString AnimationDurationKey;         // "KeyboardAnimationDurationUserInfoKey"

    // The keyboard of the application (made on first use; the text views make it).
    static Keyboard& shared();

    // Height of the announced band in points: 0, as a desktop has no keyboard on its screen,
    // unless set (a phone's is 216).
    double height() const { return height_; }
    void setHeight(double height) { height_ = height; }
    bool isShown() const { return shown_; }
    // The band's frame in `window`'s coordinates while shown.
    QRectF frameIn(const QWidget* window) const;

  private:
    Keyboard();
    void focusChanged(QWidget* old, QWidget* now);
    void announce(bool show, QWidget* window);

    double height_ = 0;
    bool shown_ = false;
};

}  // namespace uikit
