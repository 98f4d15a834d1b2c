/*
 * Keeps at most one ProgressHUD over the host. ensure builds one only when none is held; hide or
 * the HUD's hudWasHidden callback clears hud_, so the next ensure builds a fresh one.
 */
#include "Classes/Widgets/LoadingPanel.h"

#include "platform/uikit/View.h"

ProgressHUD* LoadingPanel::ensure(const QString& label) {
    if (!hud_ && host_) {
        hud_ = ProgressHUD::showHUDAddedTo(host_, true);
        hud_->setDelegate(this);
        hud_->setRemoveFromSuperViewOnHide(true);
        hud_->setLabelText(label);
    }
    return hud_;
}

void LoadingPanel::hide() {
    ProgressHUD* hud = hud_;
    hud_ = nullptr;
    if (hud != nullptr) {
        // Detaching first keeps the fading panel's hudWasHidden from reaching this panel later.
        hud->setDelegate(nullptr);
        hud->hide(true);
    }
}

void LoadingPanel::hudWasHidden() {
    hud_ = nullptr;
}
