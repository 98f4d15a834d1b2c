#include <gtest/gtest.h>

#include "Classes/Widgets/RecordVoiceIcon.h"
#include "platform/foundation/Bundle.h"
#include "platform/uikit/Font.h"
#include "platform/uikit/Window.h"
#include "tests/support/ui/Screenshot.h"
#include "tests/support/ui/TestImages.h"

#include <QImage>

namespace {

using mireval::test::filledImage;

// How many pixels of `area` are (nearly) `color`.
int pixelsOf(const QImage& image, const QRect& area, const QColor& color) {
    int count = 0;
    for (int y = area.top(); y <= area.bottom(); ++y)
        for (int x = area.left(); x <= area.right(); ++x) {
            const QColor pixel = image.pixelColor(x, y);
            if (std::abs(pixel.red() - color.red()) < 60 &&
                std::abs(pixel.green() - color.green()) < 60 &&
                std::abs(pixel.blue() - color.blue()) < 60)
                ++count;
        }
    return count;
}

// The indicator as the chat input shows it while recording (the finger on the talk button) and
// once the finger left it (a release cancels): the title and the detail line are drawn in their
// own rows beside the icon, in the title colour, and only while there is a title.
TEST(RecordVoiceIconTest, TheTitleAndDetailLineAreDrawnBesideTheIconOnlyWithATitle) {
    struct Case {
        const char* name;
        QString title;
        QString detail;
        bool titleDrawn;
        bool detailDrawn;
    };
    const Case cases[] = {
        {"recording", "手指上滑", "取消发送", true, true},
        {"finger off the button", "松开手指", "", true, false},
        {"no title", "", "取消发送", false, false},
    };
    const QColor ink(255, 0, 0);
    const QRect titleRow(34, 4, 80, 15);    // above the detail line's rectangle
    const QRect detailRow(32, 25, 80, 15);  // below the title's
    for (const Case& row : cases) {
        SCOPED_TRACE(row.name);
        RecordVoiceIcon icon(QRectF(0, 0, 125, 123));
        icon.setBackgroundColor(Qt::black);
        icon.setIcon(filledImage(QSize(30, 30), Qt::blue));
        icon.setIcon(uikit::Image());  // ignored
        icon.setTitleColor(ink);
        icon.setTitle(row.title);
        icon.setDetailTitle(row.detail);
        const QImage drawn = icon.grab().toImage();
        EXPECT_EQ(drawn.pixelColor(15, 15), QColor(Qt::blue));
        EXPECT_EQ(pixelsOf(drawn, titleRow, ink) > 10, row.titleDrawn);
        EXPECT_EQ(pixelsOf(drawn, detailRow, ink) > 10, row.detailDrawn);
        // Nothing is drawn outside the icon and the two text rows.
        EXPECT_EQ(pixelsOf(drawn, QRect(0, 45, 125, 78), ink), 0);
    }
}

TEST(RecordVoiceIconTest, TitlesAreWhiteInSystemFont14UnlessSet) {
    RecordVoiceIcon icon;
    EXPECT_EQ(icon.titleColor(), QColor(Qt::white));
    EXPECT_EQ(icon.titleFont(), uikit::Font::systemFont(14));
}

TEST(RecordVoiceIconTest, Screenshot) {
    foundation::Bundle::mainBundle().setResourcePath(MIREVAL_BINARY_DIR "/resources");
    uikit::Window window(QRectF(0, 0, 320, 480));
    window.setBackgroundColor(QColor(60, 60, 60));
    auto* icon = new RecordVoiceIcon(QRectF(98, 110, 125, 123), &window);
    icon->setBackgroundColor(Qt::transparent);
    icon->setIcon(uikit::Image::named("presstospeak_ico.png"));
    icon->setTitle(QStringLiteral("手指上滑"));
    icon->setDetailTitle(QStringLiteral("松开手指，取消发送"));
    window.makeKeyAndVisible();
    EXPECT_FALSE(mireval::test::saveScreenshot(&window, "record_voice_icon").isEmpty());
}

}  // namespace
