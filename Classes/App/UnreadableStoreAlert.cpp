#include "Classes/App/UnreadableStoreAlert.h"

#include <utility>

#include "Classes/Store/DBManager.h"
#include "platform/foundation/Bundle.h"

using foundation::localized;

UnreadableStoreAlert::UnreadableStoreAlert(DBManager& store, std::function<void()> resume,
                                           std::function<void()> quit)
    : store_(store), resume_(std::move(resume)), quit_(std::move(quit)) {
    retry_.setSingleShot(true);
    QObject::connect(&retry_, &QTimer::timeout, [this] { retryUnasked(); });
}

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
    if (!unreadable)
        retry_.start(RetryMilliseconds);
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

void UnreadableStoreAlert::retryUnasked() {
    if (!alert_ || !alert_->isShowing())
        return;
    store_.resetDBManager();
    if (store_.objectContext() == nullptr) {
        // A file found damaged meanwhile is kept aside only with the user's word.
        if (!store_.storeUnreadable())
            retry_.start(RetryMilliseconds);
        return;
    }
    alert_->setDelegate(nullptr);
    alert_->dismissWithClickedButtonIndex(RecoverButton, false);
    // A copy, and the last thing done here: what it resumes may replace this object.
    if (const std::function<void()> resume = resume_)
        resume();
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
