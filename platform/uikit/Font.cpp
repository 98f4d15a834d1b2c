#include "platform/uikit/Font.h"

#include "platform/uikit/Image.h"

#include <QDir>
#include <QFile>
#include <QFontDatabase>
#include <QGuiApplication>

#include <algorithm>
#include <cmath>

namespace uikit {

namespace {

void setSize(QFont& font, double size) {
    font.setPixelSize(std::max(1, static_cast<int>(std::lround(size))));
}

}  // namespace

QFont Font::systemFont(double size) {
    QFont font = QGuiApplication::font();
    font.setBold(false);
    setSize(font, size);
    return font;
}

QFont Font::boldSystemFont(double size) {
    QFont font = systemFont(size);
    font.setBold(true);
    return font;
}

QFont Font::fontWithName(const QString& family, double size) {
    QFont font = systemFont(size);
    if (QFontDatabase::families().contains(family, Qt::CaseInsensitive)) {
        font.setFamily(family);
    }
    return font;
}

double Font::size(const QFont& font) {
    return font.pixelSize() > 0 ? font.pixelSize() : font.pointSizeF();
}

bool Font::addEmojiFont() {
    static const bool added = [] {
        for (const QString& folder : Image::resourceFolders()) {
            QString path = QDir(folder).filePath(QStringLiteral("MirevalEmoji.ttf"));
            if (QFile::exists(path)) {
                return QFontDatabase::addApplicationFont(path) >= 0;
            }
        }
        return false;
    }();
    return added;
}

}  // namespace uikit
