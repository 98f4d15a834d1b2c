#pragma once

#include <QPointer>
#include <QStringList>

#include <memory>

#include "platform/uikit/AlertView.h"

namespace foundation {
struct Notification;
}
namespace uikit {
class View;
}

// Tells the user, over the window, which of the program's files could not be read and were kept
// aside, and what that cost them (settings back to their defaults, a login to make again, recent
// messages missing). Files kept aside before the window is up are told once it is; those kept
// while a notice shows join it. Only the hub's thread shows anything; files kept aside on other
// threads are told through the main queue.
class UnreadableFilesNotice {
  public:
    UnreadableFilesNotice();
    ~UnreadableFilesNotice();
    UnreadableFilesNotice(const UnreadableFilesNotice&) = delete;
    UnreadableFilesNotice& operator=(const UnreadableFilesNotice&) = delete;

    // From now on the notice shows over `host` (the files kept aside so far at once).
    void showIn(uikit::View* host);
    // The line told for a file kept aside: `path` where it was, `keptAs` where it is now;
    // empty for a file whose keeping aside the user was asked about already.
    static QString lineFor(const QString& path, const QString& keptAs);

  private:
    void note(const QString& path, const QString& keptAs);
    void show();

    // Shared with the observer, which may run after this object is gone.
    std::shared_ptr<UnreadableFilesNotice*> self_;
    quint64 observer_ = 0;
    QPointer<uikit::View> host_;
    QPointer<uikit::AlertView> alert_;
    QStringList waiting_;
};
