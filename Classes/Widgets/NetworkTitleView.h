#pragma once

#include <QColor>
#include <QString>

#include "platform/uikit/View.h"

namespace uikit {
class Label;
}

// A navigation bar's title view: the screen's title in white over a smaller line that says the
// connection's state ("Online_Status", "Connecting", ... localised) in `statusColor`.
class NetworkTitleView : public uikit::View {
    Q_OBJECT

  public:
    NetworkTitleView(const QString& title, const QColor& statusColor,
                     uikit::View* superview = nullptr);

    uikit::Label* titleLabel() const { return title_; }
    uikit::Label* statusLabel() const { return status_; }

  private:
    uikit::Label* title_ = nullptr;
    uikit::Label* status_ = nullptr;
};
