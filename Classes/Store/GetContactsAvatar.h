#pragma once

#include <QImage>
#include <QString>

#include <memory>

#include "Classes/Store/PrivateContext.h"

namespace coredata {
class PersistentStoreCoordinator;
}  // namespace coredata
class GetContactsAvatarDelegate;

// Extracts the photos of the contacts whose AddressBook rows still wait for one (HaveIcon) into
// 70 x 70 JPEG files in <savePath>/"UserInfoFolder", named by the row's number, and records
// each file on its rows. Runs once, on the thread that runs it, after the reader (queue it
// behind ReadAddressBook on the same operation queue). A photo that cannot be decoded or
// written leaves its row waiting for the next run.
class GetContactsAvatar {
  public:
    static constexpr int kSide = 70;

    GetContactsAvatar();
    ~GetContactsAvatar();
    GetContactsAvatar(const GetContactsAvatar&) = delete;
    GetContactsAvatar& operator=(const GetContactsAvatar&) = delete;

    void setPersistentStoreCoordinator(
        std::shared_ptr<coredata::PersistentStoreCoordinator> coordinator) {
        context_.setCoordinator(std::move(coordinator));
    }
    // Not owned; outlives the run.
    void setDelegate(GetContactsAvatarDelegate* delegate) { delegate_ = delegate; }
    // The account's folder.
    void setSavePath(const QString& path) { savePath_ = path; }
    const QString& savePath() const { return savePath_; }
    // How many recorded photos each save holds.
    void setRowsPerSave(int rows) { rowsPerSave_ = rows; }

    // Extracts every waiting photo, saves, then tells the delegate.
    void main();
    // How many photos the run wrote.
    int written() const { return written_; }

    // `source` scaled to cover a 70 x 70 square, centred, the overflowing side cut equally at
    // both ends; a 70 x 70 image comes back unchanged.
    static QImage squareAvatar(const QImage& source);

  private:
    // Only on the running thread, and only while main() runs.
    PrivateContext context_;
    GetContactsAvatarDelegate* delegate_ = nullptr;
    QString savePath_;
    int rowsPerSave_ = 200;
    int written_ = 0;
};
