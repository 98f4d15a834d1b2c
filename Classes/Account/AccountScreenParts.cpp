/*
 * Small builders the account screens share for their root view, the keyboard-dismiss button and
 * digit-only fields. addKeyboardDismissControl and showWhileEditing work as a pair: one makes the
 * hidden button and the other reveals it when a field starts editing.
 */
#include "Classes/Account/AccountScreenParts.h"

#include <QLineEdit>
#include <QRegularExpressionValidator>

#include "platform/foundation/Bundle.h"
#include "platform/uikit/Image.h"
#include "platform/uikit/ImageView.h"

namespace account {

uikit::View* newBackdropView(const QRectF& frame) {
    auto* root = new uikit::View(frame);
    root->setBackgroundColor(Qt::white);
    auto* background = new uikit::ImageView(root->bounds(), root);
    background->setImage(uikit::Image::named(QStringLiteral("bg.png")));
    // Flexible in both directions, the picture follows the root when the root is resized.
    background->setAutoresizingMask(uikit::AutoresizingFlexibleWidth |
                                    uikit::AutoresizingFlexibleHeight);
    return root;
}

uikit::Button* addKeyboardDismissControl(uikit::View* root, int tag, unsigned event,
                                         QObject* target, std::function<void()> dismiss) {
    // It is made before the screen's other controls, so it lies beneath them, and while hidden it
    // takes no touches until editing begins.
    auto* control = new uikit::Button(root->bounds(), root);
    control->setTag(tag);
    control->setHidden(true);
    control->addTarget(target, event,
                       [dismiss = std::move(dismiss)](uikit::Control*) { dismiss(); });
    return control;
}

void showWhileEditing(uikit::TextField* field, uikit::Button* dismissControl) {
    // The control is the action's target: the action ends with it.
    field->addTarget(dismissControl, uikit::ControlEventEditingDidBegin,
                     [dismissControl](uikit::Control*) { dismissControl->setHidden(false); });
}

void acceptDigitsOnly(uikit::TextField* field) {
    // The pattern also accepts empty text, while "12a" is refused. The validator is parented to
    // the line edit, so it goes with it.
    field->lineEdit()->setValidator(new QRegularExpressionValidator(
        QRegularExpression(QStringLiteral("[0-9]*")), field->lineEdit()));
}

}  // namespace account
