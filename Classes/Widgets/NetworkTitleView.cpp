/*
 * Builds a 160 by 44 title view from two centred, clear-backed labels made by centredLabel: the
 * title in 16-point white over the top 22 points, and a 12-point status line below it in the given
 * colour.
 */
#include "Classes/Widgets/NetworkTitleView.h"

#include "platform/uikit/Font.h"
#include "platform/uikit/Label.h"

namespace {

uikit::Label* centredLabel(const QRectF& frame, double fontSize, const QColor& color,
                           uikit::View* superview) {
    auto* label = new uikit::Label(frame, superview);
    label->setFont(uikit::Font::systemFont(fontSize));
    label->setTextColor(color);
    label->setTextAlignment(uikit::TextAlignment::Center);
    label->setBackgroundColor(Qt::transparent);
    return label;
}

}  // namespace

NetworkTitleView::NetworkTitleView(const QString& title, const QColor& statusColor,
                                   uikit::View* superview)
    : uikit::View(QRectF(0, 0, 160, 44), superview) {
    title_ = centredLabel(QRectF(0, 0, 160, 22), 16, Qt::white, this);
    title_->setText(title);
    // No text is set on the status label here; it is reached through statusLabel().
    status_ = centredLabel(QRectF(0, 23, 160, 20), 12, statusColor, this);
}
