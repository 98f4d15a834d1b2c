#include "platform/uikit/Font.h"

#include "platform/uikit/Image.h"

#include <fontconfig/fontconfig.h>

#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QtDebug>

#include <algorithm>
#include <cmath>

namespace uikit {

namespace {

// The size of text that no screen sizes itself (Qt's own default on a 96-dpi screen).
constexpr double kDefaultSize = 12;

void setSize(QFont& font, double size) {
    font.setPixelSize(std::max(1, static_cast<int>(std::lround(size))));
}

// The emoji font made into the resource folders, or an empty string.
QString emojiFontFile() {
    for (const QString& folder : Image::resourceFolders()) {
        QString path = QDir(folder).filePath(QStringLiteral("MirevalEmoji.ttf"));
        if (QFile::exists(path)) {
            return path;
        }
    }
    qWarning("uikit::Font: MirevalEmoji.ttf is in none of the resource folders");
    return {};
}

}  // namespace

const QString Font::SystemFamily = QStringLiteral("DejaVu Sans");
const QString Font::ChineseFamily = QStringLiteral("WenQuanYi Micro Hei");
const QString Font::EmojiFamily = QStringLiteral("Mireval Emoji");
const QString Font::ColourEmojiFamily = QStringLiteral("Noto Color Emoji");

QStringList Font::families() {
    return {SystemFamily, ChineseFamily, EmojiFamily, ColourEmojiFamily};
}

QFont Font::systemFont(double size) {
    QFont font(families());
    font.setWeight(QFont::Normal);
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
    QStringList ordered = families();
    auto named = std::find_if(ordered.begin(), ordered.end(), [&family](const QString& known) {
        return known.compare(family, Qt::CaseInsensitive) == 0;
    });
    if (named != ordered.end()) {
        ordered.move(named - ordered.begin(), 0);
        font.setFamilies(ordered);
    }
    return font;
}

double Font::size(const QFont& font) {
    return font.pixelSize() > 0 ? font.pixelSize() : font.pointSizeF();
}

bool Font::useProgramFonts() {
    // A configuration of our own holding these files and no folder: Qt's font matching and its
    // fallback for characters that a font lacks then choose among them only.
    FcConfig* config = FcConfigCreate();
    if (config == nullptr) {
        return false;
    }
    // The files found at build time (platform/CMakeLists.txt) and the emoji font.
    QStringList files = QStringLiteral(MIREVAL_FONT_FILES).split(u'|', Qt::SkipEmptyParts);
    const QString emoji = emojiFontFile();
    bool complete = !emoji.isEmpty();
    if (complete) {
        files.append(emoji);
    }
    for (const QString& file : files) {
        QByteArray path = QFile::encodeName(file);
        if (!FcConfigAppFontAddFile(config, reinterpret_cast<const FcChar8*>(path.constData()))) {
            qWarning("uikit::Font: cannot read the font %s", path.constData());
            complete = false;
        }
    }
    // The current configuration keeps a reference of its own.
    bool current = FcConfigSetCurrent(config);
    FcConfigDestroy(config);
    QGuiApplication::setFont(systemFont(kDefaultSize));
    return complete && current;
}

}  // namespace uikit
