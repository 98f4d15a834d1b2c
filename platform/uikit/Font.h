#pragma once

#include <QFont>
#include <QString>
#include <QStringList>

namespace uikit {

// The fonts the screens ask for by size. Sizes are in points (1 point = 1 device-independent
// pixel), so a font of size 17 is 17 pixels high on a 1x screen. Every font draws Latin text
// with DejaVu Sans, Chinese with WenQuanYi Micro Hei, the private-use emoji that messages carry
// with the program's emoji font and other emoji with Noto Color Emoji; the process sees no
// other font, so the window lays out the same on every machine.
class Font {
  public:
    static const QString SystemFamily;       // "DejaVu Sans"
    static const QString ChineseFamily;      // "WenQuanYi Micro Hei"
    static const QString EmojiFamily;        // "Mireval Emoji", made at build time
    static const QString ColourEmojiFamily;  // "Noto Color Emoji"

    // The families above, in the order a character is looked up in them.
    static QStringList families();
    // The regular system font at `size` points.
    static QFont systemFont(double size);
    // The bold system font at `size` points.
    static QFont boldSystemFont(double size);
    // The font of `family` at `size` points: the system font unless `family` is one above.
    static QFont fontWithName(const QString& family, double size);
    // The point size of `font`, as the size given to the calls above.
    static double size(const QFont& font);

    // Makes the font files of the families above (copied at build time, with the program's
    // emoji font, into the resource folders' fonts/) the only fonts of this process, and the
    // system font its default. Call once, before the QApplication is made. False when a file is
    // missing or unreadable; the fonts that were found are used all the same.
    static bool useProgramFonts();
};

}  // namespace uikit
