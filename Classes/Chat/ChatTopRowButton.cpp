/*
 * Creates a top-row button with its title in the 14-point system font, a background stretched from
 * 12-point caps, and its object name. No parent is set here, so the caller must place it in a
 * view.
 */
#include "Classes/Chat/ChatTopRowButton.h"

#include "platform/uikit/Button.h"
#include "platform/uikit/Font.h"
#include "platform/uikit/Image.h"
#include "platform/uikit/Label.h"

uikit::Button* chatTopRowButton(const QRectF& frame, const QString& title, const char* background,
                                const QString& name) {
    auto* button = new uikit::Button(frame);
    button->setTitle(title);
    button->titleLabel()->setFont(uikit::Font::systemFont(14));
    button->setBackgroundImage(uikit::Image::named(background).stretchableImage(12, 12));
    button->setObjectName(name);
    return button;
}
