#include "Classes/App/UnreadableFilesNotice.h"

#include <QFileInfo>

#include "platform/foundation/Bundle.h"
#include "platform/foundation/DocumentsFolder.h"
#include "platform/foundation/MainQueue.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/UnreadableFile.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/security/Keychain.h"

using foundation::localized;
using foundation::UnreadableFile;

UnreadableFilesNotice::UnreadableFilesNotice()
    : self_(std::make_shared<UnreadableFilesNotice*>(this)) {
    observer_ = foundation::NotificationCenter::defaultCenter().addObserver(
        UnreadableFile::KeptAsideNotification, nullptr,
        [self = self_](const foundation::Notification& notice) {
            const QString path = notice.userInfo.value(UnreadableFile::PathKey).toString();
            const QString keptAs = notice.userInfo.value(UnreadableFile::KeptAsKey).toString();
            foundation::MainQueue::post([self, path, keptAs] {
                if (*self != nullptr)
                    (*self)->note(path, keptAs);
            });
        });
}

UnreadableFilesNotice::~UnreadableFilesNotice() {
    foundation::NotificationCenter::defaultCenter().removeObserver(observer_);
    *self_ = nullptr;
}

void UnreadableFilesNotice::showIn(uikit::View* host) {
    host_ = host;
    show();
}

namespace {

// A file name the alert may break between its parts, as it breaks between words: a long one
// would run past the alert's edge.
QString breakable(QString name) {
    static const QChar breakHere(0x200B);  // zero width space
    for (const QLatin1Char after : {QLatin1Char('.'), QLatin1Char('-')})
        name.replace(after, QString(after) + breakHere);
    return name;
}

}  // namespace

QString UnreadableFilesNotice::lineFor(const QString& path, const QString& keptAs) {
    const QString name = QFileInfo(path).fileName();
    const QString kept = breakable(QFileInfo(keptAs).fileName());
    if (path == foundation::UserDefaults::standardUserDefaults().path())
        return localized("UnreadableFile_Settings").arg(kept);
    if (path == security::Keychain::path())
        return localized("UnreadableFile_Keychain").arg(kept);
    if (path == foundation::DocumentsFolder::pathFor(QStringLiteral("UserInfo.plist")))
        return localized("UnreadableFile_UserInfo").arg(kept);
    if (name.endsWith(QLatin1String(".sqlite-wal")))
        return localized("UnreadableFile_StoreLog").arg(kept);
    // A store is kept aside once the user agreed to it, after being told why.
    if (name.endsWith(QLatin1String(".sqlite")))
        return {};
    return localized("UnreadableFile_Other").arg(breakable(name), kept);
}

void UnreadableFilesNotice::note(const QString& path, const QString& keptAs) {
    const QString line = lineFor(path, keptAs);
    if (line.isEmpty())
        return;
    waiting_ << line;
    show();
}

void UnreadableFilesNotice::show() {
    if (!host_ || waiting_.isEmpty())
        return;
    const QString lines = waiting_.join(QLatin1Char('\n'));
    waiting_.clear();
    if (alert_ && alert_->isShowing()) {
        alert_->setMessage(alert_->message() + QLatin1Char('\n') + lines);
        return;
    }
    alert_ =
        new uikit::AlertView(localized("UnreadableFile_Title"), lines, nullptr, localized("Done"));
    alert_->show(host_);
}
