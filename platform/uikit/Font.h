#pragma once

#include <QFont>
#include <QString>

namespace uikit {

// The fonts the screens ask for by size. Sizes are in points (1 point = 1 device-independent
// pixel), so a font of size 17 is 17 pixels high on a 1x screen. Chinese text falls back to
// the installed CJK font through Qt's font matching.
class Font {
  public:
    // The regular system font at `size` points.
    static QFont systemFont(double size);
    // The bold system font at `size` points.
    static QFont boldSystemFont(double size);
    // The font of `family` at `size` points (the system font's family when unknown).
    static QFont fontWithName(const QString& family, double size);
    // The point size of `font`, as the size given to the calls above.
    static double size(const QFont& font);
    // Makes the program's emoji font (MirevalEmoji.ttf in the resource folders) available, so
    // that Qt's font fallback draws the private-use emoji code points that messages carry.
    // Once per process; false when the font is missing or unreadable.
    static bool addEmojiFont();
};

}  // namespace uikit
