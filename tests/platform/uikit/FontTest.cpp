// The window's fonts: only the program's own are seen, whatever else the machine has, and each
// kind of text draws with the font named for it.
#include <gtest/gtest.h>

#include "platform/uikit/Font.h"

#include <QFontDatabase>
#include <QGuiApplication>
#include <QTextLayout>

#include <string>

namespace {

using uikit::Font;

// The families that draw `text` in `font`, in alphabetical order.
std::string familiesDrawing(const QString& text, const QFont& font) {
    QTextLayout layout(text, font);
    layout.beginLayout();
    layout.createLine();
    layout.endLayout();
    QStringList families;
    for (const QGlyphRun& run : layout.glyphRuns()) {
        families << run.rawFont().familyName();
    }
    families.removeDuplicates();
    families.sort();
    return families.join(", ").toStdString();
}

TEST(FontTest, TheProgramSeesItsOwnFontsAndNoOther) {
    QStringList seen = QFontDatabase::families();
    // The second face of the Chinese font's file, and Qt's names for the generic families.
    for (const char* name : {"WenQuanYi Micro Hei Mono", "Sans Serif", "Serif", "Monospace"}) {
        seen.removeAll(QString::fromLatin1(name));
    }
    seen.sort();
    QStringList own = Font::families();
    own.sort();
    EXPECT_EQ(seen.join(", ").toStdString(), own.join(", ").toStdString());
    EXPECT_EQ(QGuiApplication::font().families().value(0), Font::SystemFamily);
}

TEST(FontTest, EachKindOfTextDrawsWithItsFont) {
    const QString grin = QString(QChar(0xE415));
    const QString monocle = QString::fromUcs4(U"\U0001F9D0");  // newer than the Latin font
    const struct {
        const char* what;
        QString text;
        QFont font;
        std::string families;
    } cases[] = {
        {"latin", "Hello", Font::systemFont(14), "DejaVu Sans"},
        {"bold latin", "Hello", Font::boldSystemFont(14), "DejaVu Sans"},
        {"chinese", "你好", Font::systemFont(14), "WenQuanYi Micro Hei"},
        {"phone emoji", grin, Font::systemFont(14), "Mireval Emoji"},
        {"unicode emoji", monocle, Font::systemFont(14), "Noto Color Emoji"},
        // Emoji that the Latin font draws in black and white too: the colour font draws them.
        {"grinning face", QStringLiteral("😀"), Font::systemFont(14), "Noto Color Emoji"},
        {"heart", QStringLiteral("❤"), Font::systemFont(14), "Noto Color Emoji"},
        {"smiling face", QStringLiteral("☺"), Font::boldSystemFont(14), "Noto Color Emoji"},
        // Symbols that are text first keep the text font.
        {"signs and arrows", QStringLiteral("© ™ → 1"), Font::systemFont(14), "DejaVu Sans"},
        {"mixed", "OK 你好" + grin, Font::systemFont(14),
         "DejaVu Sans, Mireval Emoji, WenQuanYi Micro Hei"},
        {"the default font", "Hello 你好", QFont(), "DejaVu Sans, WenQuanYi Micro Hei"},
        // Names from other systems and from fonts a desktop may have installed.
        {"Helvetica", "Hello", Font::fontWithName("Helvetica-Light", 14), "DejaVu Sans"},
        {"Nimbus Sans", "Hello", QFont("Nimbus Sans", 14), "DejaVu Sans"},
        {"Droid Sans Fallback", "你好", QFont("Droid Sans Fallback", 14), "WenQuanYi Micro Hei"},
        {"Noto Mono", "Hello", QFont("Noto Mono", 14), "DejaVu Sans"},
        {"the Chinese font by name", "OK", Font::fontWithName(Font::ChineseFamily, 14),
         "WenQuanYi Micro Hei"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(familiesDrawing(c.text, c.font), c.families) << c.what;
    }
}

}  // namespace
