#include "platform/uikit/Font.h"

#include "platform/uikit/Image.h"

#include <fontconfig/fontconfig.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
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

// The folder of the window's fonts in the resource folders (made at build time), or an empty
// string.
QString programFontFolder() {
    for (const QString& folder : Image::resourceFolders()) {
        const QString fonts = QDir(folder).filePath(QStringLiteral("fonts"));
        if (QFile::exists(QDir(fonts).filePath(QStringLiteral("MirevalEmoji.ttf")))) {
            return fonts;
        }
    }
    qWarning("uikit::Font: the fonts folder is in none of the resource folders");
    return {};
}

// Lets `config` keep what it learns of a font folder in `cacheFolder`, and read it back.
bool keepFontFactsIn(FcConfig* config, const QString& cacheFolder) {
    const QByteArray settings = "<fontconfig><cachedir>" +
                                QFile::encodeName(cacheFolder.toHtmlEscaped()) +
                                "</cachedir></fontconfig>";
    return FcConfigParseAndLoadFromMemory(
               config, reinterpret_cast<const FcChar8*>(settings.constData()), FcFalse) != 0;
}

// Whether `config`'s own fonts come from every file named `names`.
bool hasEveryFile(FcConfig* config, const QStringList& names) {
    QStringList missing = names;
    if (FcFontSet* fonts = FcConfigGetFonts(config, FcSetApplication)) {
        for (int i = 0; i < fonts->nfont; ++i) {
            FcChar8* file = nullptr;
            if (FcPatternGetString(fonts->fonts[i], FC_FILE, 0, &file) == FcResultMatch) {
                missing.removeAll(
                    QFileInfo(QFile::decodeName(reinterpret_cast<char*>(file))).fileName());
            }
        }
    }
    for (const QString& name : missing) {
        qWarning("uikit::Font: cannot read the font %s", qPrintable(name));
    }
    return missing.isEmpty();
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
    // A configuration of our own holding these files and no other folder: Qt's font matching
    // and its fallback for characters that a font lacks then choose among them only.
    FcConfig* config = FcConfigCreate();
    if (config == nullptr) {
        return false;
    }
    const QString folder = programFontFolder();
    bool complete = false;
    if (!folder.isEmpty()) {
        // The facts are kept beside the fonts; where that folder cannot be written (an
        // installed program), the fonts are read at every start instead.
        keepFontFactsIn(config, QDir(folder).filePath(QStringLiteral("../fontcache")));
        const QByteArray path = QFile::encodeName(folder);
        complete = FcConfigAppFontAddDir(config, reinterpret_cast<const FcChar8*>(path.constData()))
                       ? hasEveryFile(config, QStringLiteral(MIREVAL_FONT_NAMES).split(u'|'))
                       : false;
    }
    // The current configuration keeps a reference of its own.
    bool current = FcConfigSetCurrent(config);
    FcConfigDestroy(config);
    QGuiApplication::setFont(systemFont(kDefaultSize));
    return complete && current;
}

}  // namespace uikit
