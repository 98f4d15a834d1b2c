// The guide's pages as their description gives them.
#include <gtest/gtest.h>

#include <QFile>

#include <algorithm>

#include "Classes/Account/PageInfo.h"
#include "Classes/Account/SplashScorllView.h"
#include "Classes/Account/SplashScorllViewDelegate.h"
#include "Classes/Account/SplashViewController.h"
#include "platform/foundation/Bundle.h"
#include "platform/uikit/Button.h"
#include "platform/uikit/ImageView.h"
#include "platform/uikit/Label.h"

namespace {

// Counts calls to splashViewFinisd, so a test can check that splashFinish reaches the delegate
// once for each call.
struct Finished : SplashScorllViewDelegate {
    void splashViewFinisd() override { ++count; }
    int count = 0;
};

// Each case parses its XML with pagesOf and builds a 320x480 view from the result. It then checks
// the number of pages, the content size, and the texts, pictures and finishing button on the last
// page.
TEST(GuidePages, TheDescriptionGivesThePagesTheirTextsPicturesAndTheFinishingButton) {
    // The main bundle's resource path is set first because picture names are looked up under it.
    // In the nested case, bare "bg.png" loads and the name with a directory part does not.
    foundation::Bundle::mainBundle().setResourcePath(MIREVAL_BINARY_DIR "/resources");
    struct Case {
        const char* name;
        const char* xml;
        int pages;
        QStringList texts;   // the labels of the last page
        int pictures;        // picture views of the last page
        int loadedPictures;  // of those, the ones showing a picture
    } cases[] = {
        {"one page carries the button",
         "<TextureAtlas><Page x='0' y='0' width='320' height='480'>"
         "<Text id='Setting' x='10' y='20' font='15'/></Page></TextureAtlas>",
         1,
         {"设置"},
         0,
         0},
        {"a text without localisation shows its key",
         "<TextureAtlas><Page x='0' y='0' width='320' height='480'>"
         "<Text id='NoSuchKey' x='10' y='20' font='15'/></Page></TextureAtlas>",
         1,
         {"NoSuchKey"},
         0,
         0},
        {"pages nested anywhere under the atlas, pictures by file name only",
         "<Root><TextureAtlas><Group><Page x='0' y='0' width='320' height='480'/></Group>"
         "<Page x='320' y='0' width='320' height='480'>"
         "<Picture name='bg.png' x='0' y='0' width='320' height='480'/>"
         "<Picture name='../resources/bg.png' x='0' y='0' width='10' height='10'/>"
         "</Page></TextureAtlas><Page x='0' y='0' width='1' height='1'/></Root>",
         2,
         {},
         2,
         1},
        {"no XML, no pages", "<TextureAtlas><Page>", 0, {}, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Only pages inside a TextureAtlas are counted, at any depth, so the nested case gives 2
        // and ignores the Page directly under Root. Unclosed XML gives no pages at all.
        const std::vector<PageInfo> pages = SplashViewController::pagesOf(QString::fromUtf8(c.xml));
        ASSERT_EQ(int(pages.size()), c.pages);
        SplashScorllView view(QRectF(0, 0, 320, 480), pages);
        // The content is one frame width per page, side by side. Two pages give 640x480, and zero
        // pages give 0x480.
        EXPECT_EQ(view.contentSize(), QSizeF(320.0 * c.pages, 480));
        // With no pages there is no page to carry the finishing button, so none is made.
        if (c.pages == 0) {
            EXPECT_EQ(view.finishButton(), nullptr);
            continue;
        }
        // Pages are named guidePage0 up to guidePage<pages-1>, so with two pages the last one is
        // guidePage1.
        auto* last = view.contentView()->findChild<uikit::View*>(
            QStringLiteral("guidePage%1").arg(c.pages - 1));
        ASSERT_NE(last, nullptr);
        ASSERT_NE(view.finishButton(), nullptr);
        // The button is a child of the last page only, at the fixed FinishButtonFrame.
        EXPECT_EQ(view.finishButton()->parent(), last);
        EXPECT_EQ(view.finishButton()->frame(), SplashScorllView::FinishButtonFrame);
        QStringList texts;
        for (auto* label : last->findChildren<uikit::Label*>(QStringLiteral("guideText")))
            texts << label->text();
        EXPECT_EQ(texts, c.texts);
        const auto pictures = last->findChildren<uikit::ImageView*>(QStringLiteral("guidePicture"));
        EXPECT_EQ(int(pictures.size()), c.pictures);
        // Counts the image views whose image is not null. In the nested case this is 1 of the 2
        // picture views.
        EXPECT_EQ(int(std::count_if(pictures.begin(), pictures.end(),
                                    [](uikit::ImageView* v) { return !v->image().isNull(); })),
                  c.loadedPictures);

        Finished finished;
        view.setFinishDelegate(&finished);
        view.splashFinish();
        EXPECT_EQ(finished.count, 1);
    }
}

// Offsets are clamped so that y is always 0 and x stays between 0 and (pages-1)*320.
TEST(GuidePages, TheGuideNeverScrollsVerticallyOrPastItsEnds) {
    foundation::Bundle::mainBundle().setResourcePath(MIREVAL_BINARY_DIR "/resources");
    // Reads the shipped splashInfo.xml, which the next assertion requires to give exactly three
    // pages.
    QFile description(MIREVAL_BINARY_DIR "/resources/splashInfo.xml");
    ASSERT_TRUE(description.open(QIODevice::ReadOnly));
    SplashScorllView view(QRectF(0, 0, 320, 480),
                          SplashViewController::pagesOf(QString::fromUtf8(description.readAll())));
    ASSERT_EQ(view.numberOfPages(), 3);
    // For example, asking 900 keeps (3-1)*320 = 640 and asking -50 keeps 0. Any y, such as 120 or
    // -40, becomes 0.
    const struct {
        QPointF asked;
        QPointF kept;
    } offsets[] = {{{320, 0}, {320, 0}},
                   {{-50, 0}, {0, 0}},
                   {{900, 0}, {640, 0}},
                   {{320, 120}, {320, 0}},
                   {{700, -40}, {640, 0}}};
    for (const auto& offset : offsets) {
        view.setContentOffset(offset.asked);
        EXPECT_EQ(view.contentOffset(), offset.kept) << offset.asked.x() << "," << offset.asked.y();
    }
}

}  // namespace
