/*
 * Static helpers the grid applies to views and gesture recognisers: a shaking flag kept as a
 * dynamic property beside an optional rocking effect, a way to cancel a recogniser's gesture and a
 * check of its state.
 */
#include "Classes/Widgets/GridView/ViewGridAdditions.h"

#include "Classes/Widgets/GridView/GridViewShakeEffect.h"
#include "platform/uikit/GestureRecognizer.h"
#include "platform/uikit/View.h"

namespace {

constexpr const char* kShakeAnimation = "shakeAnimation";

}  // namespace

void ViewGridAdditions::shakeStatus(uikit::View* view, bool shaking) {
    // The property is set whatever happens to the effect, so isShaking reports the request even
    // where another effect keeps the view still.
    view->setProperty(kShakeAnimation, shaking);
    auto* effect = qobject_cast<GridViewShakeEffect*>(view->graphicsEffect());
    // A view that already holds any effect keeps it; stopping removes only a GridViewShakeEffect.
    if (shaking && view->graphicsEffect() == nullptr) {
        view->setGraphicsEffect(new GridViewShakeEffect(view));
    } else if (!shaking && effect != nullptr) {
        view->setGraphicsEffect(nullptr);  // deletes the effect
    }
}

bool ViewGridAdditions::isShaking(const uikit::View* view) {
    return view->property(kShakeAnimation).toBool();
}

void ViewGridAdditions::end(uikit::GestureRecognizer* recognizer) {
    bool enabled = recognizer->isEnabled();
    // Restoring the saved flag rather than true leaves a disabled recogniser disabled.
    recognizer->setEnabled(false);
    recognizer->setEnabled(enabled);
}

bool ViewGridAdditions::hasRecognizedValidGesture(const uikit::GestureRecognizer* recognizer) {
    auto state = recognizer->state();
    return state == uikit::GestureRecognizerState::Began ||
           state == uikit::GestureRecognizerState::Changed;
}
