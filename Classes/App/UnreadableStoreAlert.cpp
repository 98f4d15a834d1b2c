#include "Classes/App/UnreadableStoreAlert.h"

#include <utility>

#include "Classes/Store/DBManager.h"
#include "platform/foundation/Bundle.h"

using foundation::localized;

UnreadableStoreAlert::UnreadableStoreAlert(DBManager& store, std::function<void()> resume,
                                           std::function<void()> quit)
    : store_(store), resume_(std::move(resume)), quit_(std::move(quit)) {}

UnreadableStoreAlert::~UnreadableStoreAlert() {
    if (alert_)
        alert_->setDelegate(nullptr);
}

void UnreadableStoreAlert::show(uikit::View* host) {
    host_ = host;
    if ((alert_ && alert_->isShowing()) || host == nullptr)
        return;
    const bool unreadable = store_.storeUnreadable();
    const char* message = !unreadable ? "StoreUnreadable_Unopenable"
                          : store_.openError().code == coredata::Error::StoreNewerThanModel
                              ? "StoreUnreadable_Newer"
                              : "StoreUnreadable_Damaged";
    alert_ = new uikit::AlertView(
        localized("StoreUnreadable_Title"), localized(message), this,
        localized("StoreUnreadable_Quit"),
        {localized(unreadable ? "StoreUnreadable_KeepAside" : "StoreUnreadable_TryAgain")});
    alert_->show(host);
}

void UnreadableStoreAlert::alertViewClickedButtonAtIndex(uikit::AlertView* alert, int index) {
    if (alert != alert_)
        return;
    if (index == QuitButton) {
        if (quit_)
            quit_();
        return;
    }
    recover();
}

void UnreadableStoreAlert::alertViewDidDismissWithButtonIndex(uikit::AlertView* alert, int) {
    if (alert == alert_ && std::exchange(askAgain_, false))
        show(host_);
}

void UnreadableStoreAlert::recover() {
    if (store_.storeUnreadable())
        store_.keepStoreAside();
    else
        store_.resetDBManager();  // tried again from the start
    if (store_.objectContext() != nullptr) {
        // A copy: what it resumes may replace this object.
        if (const std::function<void()> resume = resume_)
            resume();
        return;
    }
    // Still not open: asked again once this alert has gone.
    askAgain_ = true;
}
