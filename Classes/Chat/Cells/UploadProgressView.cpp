/*
 * Shows a transfer in progress. The frame update places a spinning indicator above the centre and
 * a percentage label below it, then starts the spinner; the size update only rewrites the label's
 * text.
 */
#include "Classes/Chat/Cells/UploadProgressView.h"

#include "platform/uikit/ActivityIndicatorView.h"
#include "platform/uikit/Font.h"
#include "platform/uikit/Label.h"

UploadProgressView::UploadProgressView(uikit::View* superview)
    : View({}, superview),
      percentage_(new uikit::Label(QRectF(0, 0, 60, 20), this)),
      indicator_(new uikit::ActivityIndicatorView(uikit::ActivityIndicatorViewStyle::White, this)) {
    percentage_->setBackgroundColor(Qt::transparent);
    percentage_->setTextColor(Qt::white);
    percentage_->setFont(uikit::Font::systemFont(12));
    percentage_->setTextAlignment(uikit::TextAlignment::Center);
}

void UploadProgressView::updateWithFrame(const QRectF& frame) {
    setFrame(frame);
    QPointF middle = bounds().center();
    // The indicator sits 10 points above the middle and the label 14 below it, stacked around the
    // centre.
    indicator_->setCenter(middle - QPointF(0, 10));
    percentage_->setCenter(middle + QPointF(0, 14));
    indicator_->startAnimating();
}

void UploadProgressView::updateWithSendSize(qint64 sent, qint64 fileSize) {
    // A zero or negative fileSize shows 0% and never divides. The cast truncates, so 999 of 1000
    // shows 99%.
    int percent = fileSize > 0 ? static_cast<int>(double(sent) / double(fileSize) * 100) : 0;
    percentage_->setText(QStringLiteral("%1%").arg(percent));
}
