#pragma once

#include <QRectF>
#include <QString>

#include "platform/foundation/Bundle.h"
#include "platform/uikit/Button.h"
#include "platform/uikit/TextField.h"
#include "platform/uikit/View.h"

// Pieces the account screens share.
namespace account {

using foundation::localized;

// A screen's root view of `frame`, showing "bg.png" over its whole size.
uikit::View* newBackdropView(const QRectF& frame);

// A hidden button as large as `root`, behind the controls added later: shown while a field is
// edited, so that a touch anywhere else (`event`) can take the keyboard away.
uikit::Button* addKeyboardDismissControl(uikit::View* root, int tag, unsigned event,
                                         QObject* target, std::function<void()> dismiss);

// Shows `dismissControl` whenever editing of `field` begins.
void showWhileEditing(uikit::TextField* field, uikit::Button* dismissControl);

// Lets `field` take digits only, as a number pad does.
void acceptDigitsOnly(uikit::TextField* field);

}  // namespace account
