#pragma once

#include <QString>

#include <functional>
#include <memory>

class MirevalAppDelegate;
namespace uikit {
class Application;
}

// The whole program's hub in this process as a returning user starts it: a documents folder
// ($MIREVAL_HOME, set by the caller) whose server list names the service (with the service's
// certificate beside it), whose defaults and keychain hold a stored login, so that the launch
// logs in by itself and shows the tab bar.
class LoggedInHub {
  public:
    // Writes the returning user `phone` with `password` for the service at `address`, whose
    // certificate is the PEM file `certificate`.
    LoggedInHub(const QString& address, const QString& certificate, const QString& phone,
                const QString& password);
    ~LoggedInHub();
    LoggedInHub(const LoggedInHub&) = delete;
    LoggedInHub& operator=(const LoggedInHub&) = delete;

    // The user's database file (it may be filled before the launch).
    QString storePath() const;
    // Points DBManager::sharedDBManager().storeFolder() at the user's folder, as the launch does,
    // for filling the store.
    void useUserFolder() const;
    // Launches the hub; true once it is online with the tab bar up (within `timeoutMs`).
    bool launchAndWaitOnline(int timeoutMs = 60000);
    // Ends the program as its process ends: willTerminate, logout, hub and application gone.
    void quit();

    MirevalAppDelegate& hub() const { return *hub_; }

    // Runs the event loop until `done` holds; false after `timeoutMs`. `done` is looked at
    // whenever the loop has handled its events, and every `pollMs` when given, for a condition
    // no event of this process announces; without it the loop sleeps between events, so the
    // hub runs as it does in the program.
    static bool runUntil(const std::function<bool()>& done, int timeoutMs, int pollMs = 0);
    // Runs the event loop for `ms` milliseconds.
    static void runFor(int ms);

  private:
    QString phone_;
    std::unique_ptr<MirevalAppDelegate> hub_;
    std::unique_ptr<uikit::Application> application_;
};
