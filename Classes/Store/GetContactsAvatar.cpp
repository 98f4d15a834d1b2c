/*
 * Runs one pass of contact-photo extraction on a private context. AddressBookWriter supplies rows
 * still waiting for an icon; each row's person is looked up by record id, and the photo is
 * decoded, squared and saved as a JPEG named by the number. Written files are recorded in batches,
 * and a save observer forwards each save to the delegate.
 */
#include "Classes/Store/GetContactsAvatar.h"

#include <QBuffer>
#include <QDir>
#include <QImageReader>
#include <QImageWriter>
#include <QSaveFile>

#include "Classes/Store/GetContactsAvatarDelegate.h"
#include "Classes/Store/AddressBookRecord.h"
#include "Classes/Store/AddressBookWriter.h"
#include "Classes/Support/HandPhoneNumber.h"
#include "platform/addressbook/AddressBook.h"
#include "platform/coredata/ManagedObjectContext.h"
#include "platform/foundation/NotificationCenter.h"

namespace {

constexpr int kJpegQuality = 80;

// The photo as it should stand (its orientation applied); a null image when it cannot be read.
QImage decodedPhoto(const QByteArray& bytes) {
    QBuffer buffer;
    buffer.setData(bytes);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer);
    // Applies the orientation stored in the image, so a rotated photo is squared upright.
    reader.setAutoTransform(true);
    return reader.read();
}

}  // namespace

GetContactsAvatar::GetContactsAvatar() = default;
GetContactsAvatar::~GetContactsAvatar() = default;

QImage GetContactsAvatar::squareAvatar(const QImage& source) {
    if (source.isNull())
        return {};
    if (source.width() == kSide && source.height() == kSide)
        return source;
    // Covers the square: a 200 x 100 photo becomes 140 x 70, and the copy starts at x = (140 - 70)
    // / 2 = 35.
    const QImage covering =
        source.scaled(kSide, kSide, Qt::KeepAspectRatioByExpanding, Qt::SmoothTransformation);
    return covering.copy((covering.width() - kSide) / 2, (covering.height() - kSide) / 2, kSide,
                         kSide);
}

void GetContactsAvatar::main() {
    coredata::ManagedObjectContext* store = context_.get();
    if (store == nullptr)
        return;
    auto& center = foundation::NotificationCenter::defaultCenter();
    foundation::NotificationCenter::Token observer = 0;
    // Watches only this run's context, so the saves from recordIcons reach the delegate.
    if (delegate_ != nullptr) {
        observer = center.addObserver(coredata::ManagedObjectContext::DidSaveNotification, store,
                                      [delegate = delegate_](const foundation::Notification& n) {
                                          delegate->avatarDidSave(n);
                                      });
    }
    AddressBookWriter writer(*store);
    const coredata::ObjectList rows = writer.rowsWaitingForIcon();
    const QString folder = savePath_ + QStringLiteral("/UserInfoFolder");
    if (!rows.empty() && !savePath_.isEmpty() && QDir().mkpath(folder)) {
        const addressbook::AddressBook book;
        std::vector<AddressBookWriter::Icon> icons;
        for (const auto& row : rows) {
            // The number names the file: it is the row's key and never leaves the folder.
            const AddressBookRecord entry = AddressBookRecord::of(*row);
            const QString& number = entry.phoneNumber;
            const auto person = book.personWithRecordId(static_cast<int>(entry.recordId));
            // The number becomes the file name, so numbers HandPhoneNumber rejects are skipped.
            if (!HandPhoneNumber::checkPhoneNumber(number) || !person || !person->hasImageData())
                continue;
            const QImage square = squareAvatar(decodedPhoto(person->imageData()));
            if (square.isNull())
                continue;
            const QString path = folder + QLatin1Char('/') + number + QStringLiteral(".jpg");
            // QSaveFile replaces the target only on commit, so a failed write leaves no partial
            // file.
            QSaveFile file(path);
            QImageWriter jpeg(&file, "JPEG");
            jpeg.setQuality(kJpegQuality);
            if (!file.open(QIODevice::WriteOnly) || !jpeg.write(square) || !file.commit())
                continue;
            icons.emplace_back(row, path);
            ++written_;
            // With 450 photos and the default of 200, saves run at 200, 400 and after the loop;
            // zero means one save.
            if (rowsPerSave_ > 0 && static_cast<int>(icons.size()) >= rowsPerSave_) {
                writer.recordIcons(icons);
                icons.clear();
            }
        }
        if (!icons.empty())
            writer.recordIcons(icons);
    }
    if (observer != 0)
        center.removeObserver(observer);
    context_.reset();
    if (delegate_ != nullptr)
        delegate_->GetContactsAvatarFinish();
}
