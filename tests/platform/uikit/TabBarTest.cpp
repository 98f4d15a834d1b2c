#include <gtest/gtest.h>

#include "platform/uikit/TabBar.h"
#include "platform/uikit/TabBarItem.h"
#include "tests/support/ui/Screenshot.h"
#include "tests/support/ui/TestImages.h"

#include <QImage>
#include <QPainter>

#include <functional>
#include <memory>

namespace {

using mireval::test::samePixels;
using mireval::test::tabGlyph;
using uikit::TabBar;
using uikit::TabBarItem;

// A bar of five items; one keeps its items' pictures, the other draws them each time.
struct Bars {
    Bars() {
        direct.setKeepsItemPictures(false);
        const QStringList titles = {"Chats", "Friends", "Groups", "Search", "Settings"};
        for (TabBar* bar : {&kept, &direct}) {
            QList<TabBarItem*> items;
            for (int index = 0; index < titles.size(); ++index) {
                items.append(new TabBarItem(titles.at(index), tabGlyph(index), index, bar));
            }
            bar->setItems(items);
            bar->setSelectedIndex(0);
        }
    }
    // Applies `change` to both bars.
    void change(const std::function<void(TabBar&)>& change) {
        change(kept);
        change(direct);
    }
    void item(int index, const std::function<void(TabBarItem&)>& change) {
        change(*kept.items().at(index));
        change(*direct.items().at(index));
    }
    TabBar kept{QRectF(0, 0, 320, TabBar::kHeight)};
    TabBar direct{QRectF(0, 0, 320, TabBar::kHeight)};
};

// What `bar` draws on a patterned picture at `scale` device pixels a point, moved by `offset`.
QImage rendered(TabBar& bar, const QPoint& offset, double scale) {
    const QSize size = (bar.size() + QSize(12, 12)) * scale;
    QImage image(size, QImage::Format_ARGB32_Premultiplied);
    image.fill(QColor(40, 90, 160));
    image.setDevicePixelRatio(scale);
    bar.render(&image, offset);
    return image;
}

// Copying the kept pictures gives byte for byte what drawing the items gives, at one, two and
// three device pixels a point and various places, the first time and again from what was kept;
// every change of what an item shows (badge, title, image, enabled, selection, the bar's size
// and colour) is drawn anew, wide ovals that leave their item and narrow cells included.
TEST(TabBarTest, KeptItemPicturesCopyAsDrawingTheItemsPaints) {
    const std::vector<std::pair<const char*, std::function<void(Bars&)>>> steps = {
        {"as made", [](Bars&) {}},
        {"badge", [](Bars& b) { b.item(0, [](TabBarItem& i) { i.setBadgeValue("3"); }); }},
        {"badge text", [](Bars& b) { b.item(0, [](TabBarItem& i) { i.setBadgeValue("7"); }); }},
        {"badge wider", [](Bars& b) { b.item(0, [](TabBarItem& i) { i.setBadgeValue("128"); }); }},
        {"badge past the item",
         [](Bars& b) { b.item(2, [](TabBarItem& i) { i.setBadgeValue("99999999"); }); }},
        {"badge on the last",
         [](Bars& b) { b.item(4, [](TabBarItem& i) { i.setBadgeValue("5"); }); }},
        {"title",
         [](Bars& b) { b.item(1, [](TabBarItem& i) { i.setTitle("Contacts and more"); }); }},
        {"image", [](Bars& b) { b.item(3, [](TabBarItem& i) { i.setImage(tabGlyph(0)); }); }},
        {"disabled", [](Bars& b) { b.item(3, [](TabBarItem& i) { i.setEnabled(false); }); }},
        {"selection", [](Bars& b) { b.change([](TabBar& bar) { bar.setSelectedIndex(2); }); }},
        {"badge gone", [](Bars& b) { b.item(2, [](TabBarItem& i) { i.setBadgeValue({}); }); }},
        {"wider bar",
         [](Bars& b) { b.change([](TabBar& bar) {
                           bar.setFrame({0, 0, 400, 49});
                       }); }},
        {"cells of parts of pixels",
         [](Bars& b) { b.change([](TabBar& bar) {
                           bar.setFrame({0, 0, 321, 49});
                       }); }},
        {"cells narrower than an oval",
         [](Bars& b) { b.change([](TabBar& bar) {
                           bar.setFrame({0, 0, 250, 49});
                       }); }},
        {"back", [](Bars& b) { b.change([](TabBar& bar) {
                                   bar.setFrame({0, 0, 320, 49});
                               }); }},
        {"ground",
         [](Bars& b) {
             b.change([](TabBar& bar) { bar.setBackgroundColor(QColor(0x20, 0x30, 0x50)); });
         }},
        {"no selection", [](Bars& b) { b.change([](TabBar& bar) { bar.setSelectedIndex(-1); }); }},
        {"translucent ground",
         [](Bars& b) {
             b.change([](TabBar& bar) { bar.setBackgroundColor(QColor(0x20, 0x30, 0x50, 0x80)); });
         }},
        {"no ground", [](Bars& b) { b.change([](TabBar& bar) { bar.setBackgroundColor({}); }); }},
        {"opaque again",
         [](Bars& b) {
             b.change([](TabBar& bar) { bar.setBackgroundColor(QColor(0x1a, 0x1a, 0x1a)); });
         }},
    };
    // One pair of bars for each scale, so that each step's change alone makes a picture stale.
    for (const double scale : {1.0, 2.0, 3.0}) {
        Bars bars;
        for (const auto& [name, step] : steps) {
            step(bars);
            for (const QPoint offset : {QPoint(0, 0), QPoint(5, 3), QPoint(1, 11)}) {
                SCOPED_TRACE(testing::Message() << name << " at " << offset.x() << "," << offset.y()
                                                << " scale " << scale);
                const QImage direct = rendered(bars.direct, offset, scale);
                EXPECT_TRUE(samePixels(rendered(bars.kept, offset, scale), direct));
                EXPECT_TRUE(samePixels(rendered(bars.kept, offset, scale), direct));
            }
        }
    }
}

// A painter that scales by part of a pixel, or blends, draws the items as they are.
TEST(TabBarTest, APainterOffTheWholePixelGridDrawsTheItems) {
    Bars bars;
    bars.item(1, [](TabBarItem& i) { i.setBadgeValue("42"); });
    for (const double scale : {1.5, 1.25}) {
        EXPECT_TRUE(samePixels(rendered(bars.kept, QPoint(2, 1), scale),
                               rendered(bars.direct, QPoint(2, 1), scale)));
    }
    const auto faded = [](TabBar& bar) {
        QImage image(bar.size(), QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::white);
        QPainter painter(&image);
        painter.setOpacity(0.5);
        painter.translate(0.5, 0);
        bar.render(&painter);
        painter.end();
        return image;
    };
    EXPECT_TRUE(samePixels(faded(bars.kept), faded(bars.direct)));
    // And after that the kept pictures still copy as drawn.
    EXPECT_TRUE(samePixels(rendered(bars.kept, QPoint(), 1), rendered(bars.direct, QPoint(), 1)));
}

}  // namespace
