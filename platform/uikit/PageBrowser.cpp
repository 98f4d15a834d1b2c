#include "platform/uikit/PageBrowser.h"

#include <QDir>
#include <QFileInfo>
#include <QUrl>

namespace uikit {

PageBrowser::PageBrowser(QWidget* parent) : QTextBrowser(parent) {
    setOpenLinks(false);
    setOpenExternalLinks(false);
}

void PageBrowser::setRootFolder(const QString& folder) {
    root_ = QFileInfo(folder).canonicalFilePath();
}

bool PageBrowser::isInsideRootFolder(const QUrl& url) const {
    if (root_.isEmpty() || !url.isLocalFile()) {
        return false;
    }
    // The canonical path resolves "..", and symbolic links that lead out of the folder.
    QString path = QFileInfo(url.toLocalFile()).canonicalFilePath();
    return !path.isEmpty() && path.startsWith(root_ + QLatin1Char('/'));
}

QVariant PageBrowser::loadResource(int type, const QUrl& url) {
    QUrl resolved =
        url.isRelative() ? QUrl::fromLocalFile(root_ + QLatin1Char('/')).resolved(url) : url;
    if (!isInsideRootFolder(resolved)) {
        // Not a null variant: on a null answer the document would read the file itself.
        return QByteArray();
    }
    return QTextBrowser::loadResource(type, resolved);
}

}  // namespace uikit
