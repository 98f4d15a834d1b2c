#include "Classes/AppCore/ProgressHUD.h"

#include "Classes/AppCore/ProgressHUDDelegate.h"

struct ProgressHUD::State {
    ProgressHUDDelegate* delegate = nullptr;
    int mode = Indeterminate;
    QString labelText;
    QString detailsLabelText;
    bool removeFromSuperViewOnHide = false;
};

ProgressHUD::ProgressHUD(uikit::View* view)
    : uikit::View(view != nullptr ? view->bounds() : QRectF()), state_(new State) {
    setHidden(true);
}

ProgressHUD::~ProgressHUD() {
    delete state_;
}

void ProgressHUD::setDelegate(ProgressHUDDelegate* delegate) {
    state_->delegate = delegate;
}

int ProgressHUD::mode() const {
    return state_->mode;
}

void ProgressHUD::setMode(int mode) {
    state_->mode = mode;
}

QString ProgressHUD::labelText() const {
    return state_->labelText;
}

void ProgressHUD::setLabelText(const QString& text) {
    state_->labelText = text;
}

QString ProgressHUD::detailsLabelText() const {
    return state_->detailsLabelText;
}

void ProgressHUD::setDetailsLabelText(const QString& text) {
    state_->detailsLabelText = text;
}

void ProgressHUD::setCustomView(uikit::View* view) {
    if (view != nullptr)
        view->setParent(this);
}

void ProgressHUD::setProgress(float) {}

void ProgressHUD::setMinShowTime(double) {}

void ProgressHUD::setGraceTime(double) {}

void ProgressHUD::setRemoveFromSuperViewOnHide(bool remove) {
    state_->removeFromSuperViewOnHide = remove;
}

void ProgressHUD::show(bool) {
    setHidden(false);
}

void ProgressHUD::hide(bool) {
    setHidden(true);
    if (state_->delegate != nullptr)
        state_->delegate->hudWasHidden();
}

void ProgressHUD::disappearedAfterTime(double, bool animated) {
    hide(animated);
}

ProgressHUD* ProgressHUD::showHUDAddedTo(uikit::View* view, bool animated) {
    auto* hud = new ProgressHUD(view);
    view->addSubview(hud);
    hud->show(animated);
    return hud;
}

bool ProgressHUD::hideHUDForView(uikit::View*, bool) {
    return false;
}
