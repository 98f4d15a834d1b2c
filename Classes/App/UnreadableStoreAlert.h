#pragma once

#include <QPointer>
#include <QTimer>

#include <functional>

#include "platform/uikit/AlertView.h"
#include "platform/uikit/AlertViewDelegate.h"

class DBManager;

namespace uikit {
class View;
}

// Says over the window that the account's message store cannot be opened, and offers what can
// be done. A store that cannot be read (a damaged file, or one a newer version wrote) is renamed
// aside, once the user agrees, so that an empty store starts; the texts the service still holds
// come again at the next login. A store that cannot be reached now (locked, no permission, a full
// disk) may be tried again, and is tried again every RetryMilliseconds while the alert shows:
// once it opens, the alert goes by itself and the start goes on. Quitting leaves every file as
// it is.
class UnreadableStoreAlert : public uikit::AlertViewDelegate {
  public:
    // What the user chose.
    enum Button { QuitButton = 0, RecoverButton = 1 };
    static constexpr int RetryMilliseconds = 2000;

    // `resume` runs once the store opens after the user's choice; `quit` ends the program.
    UnreadableStoreAlert(DBManager& store, std::function<void()> resume,
                         std::function<void()> quit);
    ~UnreadableStoreAlert() override;
    UnreadableStoreAlert(const UnreadableStoreAlert&) = delete;
    UnreadableStoreAlert& operator=(const UnreadableStoreAlert&) = delete;

    // Shows the alert over `host` for the store's last failure; one alert at a time.
    void show(uikit::View* host);
    // The alert on screen, else null.
    uikit::AlertView* alert() const { return alert_; }

  private:
    void alertViewClickedButtonAtIndex(uikit::AlertView* alert, int index) override;
    void alertViewDidDismissWithButtonIndex(uikit::AlertView* alert, int index) override;
    void recover();
    // Tries the store once more without the user; runs `resume_` once it opens.
    void retryUnasked();

    DBManager& store_;
    std::function<void()> resume_;
    std::function<void()> quit_;
    QPointer<uikit::View> host_;
    QPointer<uikit::AlertView> alert_;
    bool askAgain_ = false;
    QTimer retry_;
};
