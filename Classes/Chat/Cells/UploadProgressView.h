#pragma once

#include "platform/uikit/View.h"

namespace uikit {
class ActivityIndicatorView;
class Label;
}  // namespace uikit

// A shade over a picture being sent or received: a turning indicator and the share done so
// far in per cent.
class UploadProgressView : public uikit::View {
    Q_OBJECT

  public:
    explicit UploadProgressView(uikit::View* superview = nullptr);

    // Covers `frame` (superview coordinates), the label and indicator centred in it, and
    // starts the indicator.
    void updateWithFrame(const QRectF& frame);
    // Shows `sent` of `fileSize` as a percentage ("42%").
    void updateWithSendSize(qint64 sent, qint64 fileSize);

    uikit::Label* percentageLabel() const { return percentage_; }
    uikit::ActivityIndicatorView* indicator() const { return indicator_; }

  private:
    uikit::Label* percentage_;
    uikit::ActivityIndicatorView* indicator_;
};
