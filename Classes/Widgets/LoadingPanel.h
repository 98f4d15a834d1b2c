#pragma once

#include <QPointer>
#include <QString>

#include "Classes/Widgets/ProgressHUD.h"
#include "Classes/Widgets/ProgressHUDDelegate.h"

namespace uikit {
class View;
}  // namespace uikit

// The loading panel over the window: one at a time, made over its host on first use and let
// go of as it hides (it fades out and frees itself). Main thread only.
class LoadingPanel final : public ProgressHUDDelegate {
  public:
    // The view the panel goes over (the window); none before launch.
    void setHost(uikit::View* host) { host_ = host; }
    // The panel while it is up, else null.
    ProgressHUD* hud() const { return hud_; }
    // The panel up, made with `label` when none was; null without a host.
    ProgressHUD* ensure(const QString& label);
    // Fades the panel out; the next use builds a new one meanwhile.
    void hide();
    // The panel went away: the next use builds a new one.
    void hudWasHidden() override;

  private:
    QPointer<uikit::View> host_;
    QPointer<ProgressHUD> hud_;
};
