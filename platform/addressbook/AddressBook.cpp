/*
 * Reads the contacts file into people and watches it for changes. The constructor and revert()
 * load the bytes and parse them; content_ keeps the raw bytes so that checkForChange can tell a
 * real change from a spurious notice. The watcher is made on the first callback registration and
 * is shared by all later ones.
 */
#include "platform/addressbook/AddressBook.h"

#include <QFile>
#include <QFileSystemWatcher>

#include "platform/addressbook/VCardReader.h"
#include "platform/foundation/DocumentsFolder.h"

namespace addressbook {
namespace {

QByteArray fileContent() {
    QFile file(AddressBook::filePath());
    // A missing or unreadable file yields empty bytes, which parse to no contacts.
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

}  // namespace

AddressBook::AddressBook() {
    revert();
}

AddressBook::~AddressBook() = default;

QString AddressBook::filePath() {
    return foundation::DocumentsFolder::pathFor(QStringLiteral("contacts.vcf"));
}

std::optional<Person> AddressBook::personWithRecordId(int recordId) const {
    // Record ids count from 1, so id 3 is people_[2]; 0, negative ids and ids past the end give
    // none.
    if (recordId < 1 || recordId > static_cast<int>(people_.size())) {
        return std::nullopt;
    }
    return people_[static_cast<size_t>(recordId - 1)];
}

void AddressBook::revert() {
    content_ = fileContent();
    people_ = VCardReader::read(content_);
}

void AddressBook::registerExternalChangeCallback(std::function<void()> callback) {
    callbacks_.push_back(std::move(callback));
    if (watcher_) {
        return;
    }
    // The folder is watched too: an editor that saves by replacing the file ends the file's
    // watch, and a file made later has no watch yet.
    watcher_ = std::make_unique<QFileSystemWatcher>();
    watcher_->addPath(foundation::DocumentsFolder::path());
    watcher_->addPath(filePath());
    QObject::connect(watcher_.get(), &QFileSystemWatcher::directoryChanged,
                     [this](const QString&) { checkForChange(); });
    QObject::connect(watcher_.get(), &QFileSystemWatcher::fileChanged,
                     [this](const QString&) { checkForChange(); });
}

void AddressBook::checkForChange() {
    // A file that was replaced or newly made has lost its watch or never had one; it is watched
    // again here, on the folder's notice.
    if (!watcher_->files().contains(filePath()) && QFile::exists(filePath())) {
        watcher_->addPath(filePath());
    }
    QByteArray content = fileContent();
    if (content == content_) {
        return;
    }
    // Only the raw bytes are updated here; people_ changes only when revert() is called.
    content_ = content;
    // The loop iterates over a copy, so a callback that registers another callback does not
    // invalidate it.
    for (const auto& callback : std::vector(callbacks_)) {
        callback();
    }
}

}  // namespace addressbook
