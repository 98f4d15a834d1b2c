/*
 * Builds the dial pad's fifteen buttons in a grid and routes each press to the key click and the
 * delegate by its tag. Each key's frame comes from its tag alone, laid out row by row. keyImage
 * and keyTitle map a tag to its picture base name and to the character it shows. Digits, star,
 * zero and hash get a stretched face with a title; the add, call and delete keys get a plain
 * picture.
 */
#include "Classes/Calls/DialPadView.h"

#include "Classes/Calls/DialPadViewDelegate.h"
#include "platform/audio/SystemSound.h"
#include "platform/uikit/Button.h"
#include "platform/uikit/Font.h"
#include "platform/uikit/Image.h"
#include "platform/uikit/Label.h"

namespace {

// The platform's key click.
constexpr int kKeyClickSound = 1200;

// The picture name of a key's tag.
QString keyImage(int tag) {
    switch (tag) {
        case DialPadView::Star:
            return QStringLiteral("-");
        case DialPadView::Zero:
            return QStringLiteral("0");
        case DialPadView::Hash:
            return QStringLiteral("#");
        case DialPadView::AddKey:
            return QStringLiteral("add");
        case DialPadView::CallKey:
            return QStringLiteral("call");
        case DialPadView::DeleteKey:
            return QStringLiteral("delete");
        default:
            return QString::number(tag);
    }
}

// What a number key shows.
QString keyTitle(int tag) {
    switch (tag) {
        case DialPadView::Star:
            return QStringLiteral("*");
        case DialPadView::Zero:
            return QStringLiteral("0");
        case DialPadView::Hash:
            return QStringLiteral("#");
        default:
            return QString::number(tag);
    }
}

}  // namespace

DialPadView::DialPadView(const QRectF& frame, uikit::View* superview)
    : uikit::View(frame, superview) {
    // Tags run from 1 to DeleteKey (15), so indexes 0-14 fill five rows of three. For example,
    // CallKey (14) has index 13, column 13 % 3 = 1 and row 13 / 3 = 4, so its frame starts at
    // (106, 260).
    for (int tag = 1; tag <= DeleteKey; ++tag) {
        const int index = tag - 1;
        auto* key = new uikit::Button(
            QRectF((index % 3) * KeyWidth, (index / 3) * KeyHeight, KeyWidth, KeyHeight), this);
        key->setObjectName(QStringLiteral("dialKey%1").arg(tag));
        key->setTag(tag);
        const QString image = keyImage(tag);
        if (tag < AddKey) {
            // A number key: its face stretched over the key, its character on it.
            key->setBackgroundImage(
                uikit::Image::named(image + "@2x.png").stretchableImage(12, 12));
            key->setBackgroundImage(
                uikit::Image::named(image + "_p@2x.png").stretchableImage(12, 12),
                uikit::ControlStateHighlighted);
            key->setTitle(keyTitle(tag));
            key->setTitleColor(Qt::white);
            key->titleLabel()->setFont(uikit::Font::boldSystemFont(28));
        } else {
            // The add, call and delete keys carry only a picture, with its "_p" variant while
            // pressed.
            key->setImage(uikit::Image::named(image + "@2x.png"));
            key->setImage(uikit::Image::named(image + "_p@2x.png"), uikit::ControlStateHighlighted);
        }
        // The lambda reads the tag back from the sender, so changing a key's tag changes what the
        // delegate is told.
        key->addTarget(this, uikit::ControlEventTouchUpInside,
                       [this](uikit::Control* sender) { buttonsPressed(sender->tag()); });
    }
}

void DialPadView::buttonsPressed(int tag) {
    // Only the twelve number keys (tags 1-12) click; the add, call and delete keys reach the
    // delegate silently. With no delegate set, a press does nothing beyond the click.
    if (tag < AddKey)
        audio::SystemSound::playSystemSound(kKeyClickSound);
    if (delegate_ != nullptr)
        delegate_->dialPadViewNumbersDidPressed(tag);
}
