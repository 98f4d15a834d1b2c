#include <gtest/gtest.h>

#include "platform/uikit/Animation.h"
#include "platform/uikit/View.h"
#include "tests/support/ui/Screenshot.h"

#include <QCoreApplication>
#include <QPaintEvent>
#include <QPainter>
#include <QTest>

namespace {

using uikit::View;

TEST(ViewTest, SubviewsTagsAndHiddenFlags) {
    View root(QRectF(0, 0, 320, 480));
    auto* child = new View(QRectF(10, 10, 100, 50));
    child->setTag(7);
    child->setHidden(true);
    root.addSubview(child);
    auto* grandchild = new View(QRectF(0, 0, 10, 10), child);
    grandchild->setTag(8);

    EXPECT_EQ(root.viewWithTag(8), grandchild);
    EXPECT_EQ(child->superview(), &root);
    EXPECT_TRUE(child->isHidden());
    EXPECT_FALSE(grandchild->isHidden());

    child->removeFromSuperview();
    EXPECT_EQ(root.viewWithTag(7), nullptr);
    EXPECT_TRUE(root.subviews().isEmpty());
    root.addSubview(child);
    EXPECT_TRUE(child->isHidden());
}

TEST(ViewTest, AutoresizingFollowsTheSuperviewsSize) {
    View root(QRectF(0, 0, 320, 480));
    auto* bar = new View(QRectF(0, 436, 320, 44), &root);
    bar->setAutoresizingMask(uikit::AutoresizingFlexibleWidth |
                             uikit::AutoresizingFlexibleTopMargin);
    auto* fixed = new View(QRectF(10, 10, 20, 20), &root);

    root.setFrame(QRectF(0, 0, 480, 320));

    EXPECT_EQ(bar->frame(), QRectF(0, 276, 480, 44));
    EXPECT_EQ(fixed->frame(), QRectF(10, 10, 20, 20));
}

TEST(ViewTest, InstantAnimationsApplyTheChangesAndComplete) {
    View view(QRectF(0, 0, 100, 100));
    bool finished = false;
    uikit::Animation::animate(
        0.3, [&] { view.setAlpha(0.5); }, [&](bool done) { finished = done; });
    EXPECT_TRUE(finished);
    EXPECT_DOUBLE_EQ(view.alpha(), 0.5);
}

TEST(ViewTest, TimedAnimationsEndAtTheNewValues) {
    uikit::Animation::setInstant(false);
    View view(QRectF(0, 0, 100, 100));
    bool finished = false;
    uikit::Animation::animate(
        0.05, [&] { view.setFrame(QRectF(50, 0, 100, 100)); }, [&](bool done) { finished = done; });
    EXPECT_EQ(view.frame(), QRectF(0, 0, 100, 100));  // starts from the old frame
    EXPECT_TRUE(QTest::qWaitFor([&] { return finished; }, 5000));
    EXPECT_EQ(view.frame(), QRectF(50, 0, 100, 100));
    uikit::Animation::setInstant(true);
}

// The value given last wins: set at once during a fade, or animated again during a slide, a
// view ends where it was last sent, and the older animation still completes.
TEST(ViewTest, TheLastValueGivenOutlastsAnEarlierAnimation) {
    uikit::Animation::setInstant(false);
    View bar(QRectF(0, 0, 100, 20));
    int completions = 0;
    uikit::Animation::animate(
        0.3, [&] { bar.setAlpha(0); }, [&](bool) { ++completions; });
    uikit::Animation::animate(
        0.3, [&] { bar.setFrame(QRectF(0, -20, 100, 20)); }, [&](bool) { ++completions; });
    QTest::qWait(30);
    bar.setAlpha(1);
    uikit::Animation::animate(
        0.05, [&] { bar.setFrame(QRectF(0, 0, 100, 20)); }, [&](bool) { ++completions; });
    EXPECT_TRUE(QTest::qWaitFor([&] { return completions == 3; }, 5000));
    EXPECT_DOUBLE_EQ(bar.alpha(), 1);
    EXPECT_EQ(bar.frame(), QRectF(0, 0, 100, 20));
    EXPECT_FALSE(bar.testAttribute(Qt::WA_TransparentForMouseEvents)) << "it takes touches";
    uikit::Animation::setInstant(true);
}

// Stripes in one of two shades; notes the areas it is asked to repaint.
class StripedView : public View {
  public:
    using View::View;
    int shade = 0;
    QRegion painted;

  protected:
    void paintEvent(QPaintEvent* event) override {
        painted += event->region();
        View::paintEvent(event);
    }
    void drawRect(QPainter& painter, const QRectF&) override {
        for (int x = 0; x < width(); x += 3)
            painter.fillRect(QRectF(x, 0, 2, height()), shade == 0 ? Qt::darkGreen : Qt::blue);
    }
};

// Fills its whole bounds in drawRect, over a clear background, and says so.
class FilledView : public View {
  public:
    explicit FilledView(const QRectF& frame, View* superview) : View(frame, superview) {
        setOpaque(true);
    }
    QColor fill = Qt::red;

  protected:
    void drawRect(QPainter& painter, const QRectF&) override { painter.fillRect(bounds(), fill); }
};

// A view that covers its pixels with opaque paint spares the view under it that much painting,
// and the screen still shows what a complete repaint draws: a frame whose size rounds up to
// more pixels than its fill covers, rounded corners, a translucent colour or a faded view let
// what lies under them be painted as before. A view made alone (a window then) and added later
// spares what is under it once it is added.
TEST(ViewTest, WhatAnOpaqueViewCoversIsNotPaintedUnderIt) {
    struct Case {
        const char* name;
        QRectF frame;
        QColor colour;
        double cornerRadius;
        double alpha;
        bool drawsItsBounds;
        bool spared;
        bool madeAlone = false;  // made without a superview (a window until it is added)
    };
    const Case cases[] = {
        {"opaque colour", QRectF(20, 20, 100, 40), QColor(200, 30, 30), 0, 1, false, true},
        {"size rounded down", QRectF(20.3, 20, 100.4, 40.2), QColor(200, 30, 30), 0, 1, false,
         true},
        {"width rounded up", QRectF(20, 20, 100.6, 40), QColor(200, 30, 30), 0, 1, false, false},
        {"height rounded up", QRectF(20, 20, 100, 39.5), QColor(200, 30, 30), 0, 1, false, false},
        {"rounded corners", QRectF(20, 20, 100, 40), QColor(200, 30, 30), 8, 1, false, false},
        {"translucent colour", QRectF(20, 20, 100, 40), QColor(200, 30, 30, 128), 0, 1, false,
         false},
        {"faded", QRectF(20, 20, 100, 40), QColor(200, 30, 30), 0, 0.5, false, false},
        {"draws its bounds", QRectF(20, 20, 100, 40), Qt::transparent, 0, 1, true, true},
        {"made alone, then added", QRectF(20, 20, 100, 40), QColor(200, 30, 30), 0, 1, false, true,
         true},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.name);
        View window(QRectF(0, 0, 160, 100));
        window.setBackgroundColor(Qt::white);
        auto* under = new StripedView(QRectF(0, 0, 160, 100), &window);
        View* over = test.drawsItsBounds ? new FilledView(test.frame, under)
                                         : new View(test.frame, test.madeAlone ? nullptr : under);
        over->setBackgroundColor(test.colour);
        over->setCornerRadius(test.cornerRadius);
        over->setAlpha(test.alpha);
        if (test.madeAlone)
            under->addSubview(over);
        window.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
        EXPECT_TRUE(mireval::test::screenShowsFullRepaint(&window, "opaque-view-first"));

        under->painted = {};
        under->shade = 1;
        under->update();
        if (auto* filled = dynamic_cast<FilledView*>(over)) {
            filled->fill = Qt::yellow;
            filled->update();
        } else
            over->setBackgroundColor(test.colour.lighter());
        QCoreApplication::processEvents();
        const QRect inside = over->geometry().adjusted(1, 1, -1, -1);
        EXPECT_EQ(under->painted.intersects(inside), !test.spared);
        EXPECT_FALSE(under->painted.isEmpty());
        EXPECT_TRUE(mireval::test::screenShowsFullRepaint(&window, "opaque-view-changed"));
        // The window itself, though filled, is pictured with its alpha channel as ever.
        EXPECT_TRUE(window.grab().toImage().hasAlphaChannel());
    }
}

}  // namespace
