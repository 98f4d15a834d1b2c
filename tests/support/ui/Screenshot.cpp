#include "tests/support/ui/Screenshot.h"

#include <QDir>
#include <QPixmap>
#include <QWidget>

namespace mireval::test {

QString saveScreenshot(QWidget* widget, const QString& name) {
    QDir folder(QStringLiteral(MIREVAL_BINARY_DIR "/screenshots"));
    if (!folder.mkpath(QStringLiteral("."))) {
        return {};
    }
    QString path = folder.filePath(name + QStringLiteral(".png"));
    return widget->grab().save(path) ? path : QString();
}

}  // namespace mireval::test
