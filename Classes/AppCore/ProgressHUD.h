#pragma once

#include <QPointer>
#include <QString>

#include "platform/uikit/View.h"

class ProgressHUDDelegate;

// A waiting or result panel laid over a view: an activity indicator, a round progress view or
// a custom view, with a caption and a detail caption. Main thread only.
class ProgressHUD : public uikit::View {
  public:
    enum Mode { Indeterminate = 0, Determinate = 1, CustomView = 2 };

    // A panel covering `view`'s bounds, added to nothing yet.
    explicit ProgressHUD(uikit::View* view);
    ~ProgressHUD() override;

    void setDelegate(ProgressHUDDelegate* delegate);
    int mode() const;
    void setMode(int mode);
    QString labelText() const;
    void setLabelText(const QString& text);
    QString detailsLabelText() const;
    void setDetailsLabelText(const QString& text);
    // Shown in CustomView mode; the panel takes ownership.
    void setCustomView(uikit::View* view);
    void setProgress(float progress);
    void setMinShowTime(double seconds);
    void setGraceTime(double seconds);
    void setRemoveFromSuperViewOnHide(bool remove);

    void show(bool animated);
    void hide(bool animated);
    // Hides the panel once, `seconds` from now.
    void disappearedAfterTime(double seconds, bool animated);

    // Makes a panel over `view`, adds it and shows it.
    static ProgressHUD* showHUDAddedTo(uikit::View* view, bool animated);
    // Hides (and removes) the last panel among `view`'s subviews; false when there is none.
    static bool hideHUDForView(uikit::View* view, bool animated);

  private:
    struct State;
    State* state_;
};
