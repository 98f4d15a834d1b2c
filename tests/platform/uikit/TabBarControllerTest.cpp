#include <gtest/gtest.h>

#include "platform/uikit/NavigationBar.h"
#include "platform/uikit/NavigationController.h"
#include "platform/uikit/TabBar.h"
#include "platform/uikit/TabBarController.h"
#include "platform/uikit/View.h"
#include "tests/platform/uikit/RecordingController.h"
#include "tests/support/ui/Screenshot.h"
#include "tests/support/ui/TestImages.h"

#include <QPaintEvent>
#include <QPainter>
#include <QTest>

namespace {

using mireval::test::RecordingController;
using mireval::test::tabGlyph;
using uikit::TabBarController;
using uikit::View;

struct TabsWindow {
    explicit TabsWindow(QStringList* log) {
        window.setBackgroundColor(Qt::black);
        QList<uikit::ViewController*> tabs;
        const QStringList names = {"Chats", "Friends", "Groups", "Search", "Settings"};
        for (int index = 0; index < names.size(); ++index) {
            auto* tab = new RecordingController(names.at(index), log);
            tab->tabBarItem()->setImage(tabGlyph(index));
            tabs.append(tab);
        }
        controller->setViewControllers(tabs);
        window.show();
        controller->showInHost(&window);
    }
    View window{QRectF(0, 0, 320, 480)};
    TabBarController* controller = new TabBarController(&window);
};

TEST(TabBarControllerTest, ShowsFiveTabsAndTheFirstScreenAboveA49PointBar) {
    QStringList log;
    TabsWindow tabs(&log);
    uikit::TabBar* bar = tabs.controller->tabBar();

    EXPECT_EQ(bar->frame(), QRectF(0, 431, 320, 49));
    EXPECT_EQ(bar->items().size(), 5);
    EXPECT_EQ(tabs.controller->selectedIndex(), 0);
    EXPECT_EQ(tabs.controller->viewControllers().at(0)->view()->frame(), QRectF(0, 0, 320, 431));
    EXPECT_EQ(log, QStringList({"Chats:load", "Chats:willAppear", "Chats:didAppear"}));
    // Only the shown tab loads its view.
    EXPECT_FALSE(tabs.controller->viewControllers().at(1)->isViewLoaded());
    EXPECT_TRUE(mireval::test::screenshotShows(&tabs.window, "tab-bar-five-empty-tabs", {bar}));
}

TEST(TabBarControllerTest, APressOnAnItemSwitchesScreensInThePlatformsOrder) {
    QStringList log;
    TabsWindow tabs(&log);
    log.clear();
    uikit::ViewController* selected = nullptr;
    QObject::connect(tabs.controller, &TabBarController::didSelectViewController,
                     [&](uikit::ViewController* controller) { selected = controller; });
    uikit::TabBar* bar = tabs.controller->tabBar();

    QTest::mouseClick(bar, Qt::LeftButton, {}, bar->itemRect(2).center().toPoint());

    EXPECT_EQ(tabs.controller->selectedIndex(), 2);
    EXPECT_EQ(selected, tabs.controller->viewControllers().at(2));
    EXPECT_EQ(log, QStringList({"Groups:load", "Chats:willDisappear", "Groups:willAppear",
                                "Chats:didDisappear", "Groups:didAppear"}));
    EXPECT_FALSE(tabs.controller->viewControllers().at(0)->view()->isVisible());
    EXPECT_TRUE(tabs.controller->viewControllers().at(2)->view()->isVisible());
}

TEST(TabBarControllerTest, ARefusedOrDisabledItemKeepsTheCurrentScreen) {
    QStringList log;
    TabsWindow tabs(&log);
    uikit::TabBar* bar = tabs.controller->tabBar();
    tabs.controller->viewControllers().at(1)->tabBarItem()->setEnabled(false);
    tabs.controller->setShouldSelect(
        [&](uikit::ViewController* controller) { return controller->title() != "Search"; });

    QTest::mouseClick(bar, Qt::LeftButton, {}, bar->itemRect(1).center().toPoint());
    QTest::mouseClick(bar, Qt::LeftButton, {}, bar->itemRect(3).center().toPoint());

    EXPECT_EQ(tabs.controller->selectedIndex(), 0);
}

TEST(TabBarControllerTest, BadgesShowOnTheirItems) {
    QStringList log;
    TabsWindow tabs(&log);
    uikit::TabBar* bar = tabs.controller->tabBar();
    QImage before = bar->grab().toImage();

    tabs.controller->viewControllers().at(0)->tabBarItem()->setBadgeValue("3");
    tabs.controller->viewControllers().at(4)->tabBarItem()->setBadgeValue("128");
    QImage after = bar->grab().toImage();

    // The red oval sits at the top right of the item's image.
    QPoint inBadge(int(bar->itemRect(0).center().x() + 9), 10);
    QColor badge = after.pixelColor(inBadge);
    EXPECT_GT(badge.red(), 180);
    EXPECT_LT(badge.green(), 80);
    EXPECT_NE(before.pixelColor(inBadge), badge);
    EXPECT_TRUE(mireval::test::screenshotShows(&tabs.window, "tab-bar-badges", {bar}));

    tabs.controller->viewControllers().at(0)->tabBarItem()->setBadgeValue({});
    EXPECT_EQ(bar->grab().toImage().pixelColor(inBadge), before.pixelColor(inBadge));
}

// Paint events that reach a widget, with the areas they repaint.
class PaintRecorder : public QObject {
  public:
    explicit PaintRecorder(QWidget* widget) { widget->installEventFilter(this); }
    QRegion painted;

  protected:
    bool eventFilter(QObject*, QEvent* event) override {
        if (event->type() == QEvent::Paint)
            painted += static_cast<QPaintEvent*>(event)->region();
        return false;
    }
};

// A badge that comes, grows, shrinks or goes repaints its own item (and what its oval covered
// of the neighbour's), and the screen then shows the bar as a complete repaint draws it: an
// oval wider than its item spills into the item on its left and is wiped from there when it
// shrinks again; the last item's oval stays inside the bar.
TEST(TabBarControllerTest, ABadgeChangeRepaintsItsItemAndLeavesNoTraceOfTheOldOval) {
    QStringList log;
    TabsWindow tabs(&log);
    uikit::TabBar* bar = tabs.controller->tabBar();
    tabs.controller->setSelectedIndex(1);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&tabs.window));
    PaintRecorder recorder(bar);
    struct Step {
        int item;
        const char* badge;
        bool reachesLeftNeighbour;  // the new oval, or the one it replaces
    };
    const Step steps[] = {{1, "3", false}, {1, "12", false}, {1, "99999999", true},
                          {2, "7", false}, {1, "1", true},   {4, "128", false},
                          {4, "5", false}, {1, "", false},   {2, "7", false}};
    for (const Step& step : steps) {
        SCOPED_TRACE(std::to_string(step.item) + " " + step.badge);
        recorder.painted = {};
        tabs.controller->viewControllers().at(step.item)->tabBarItem()->setBadgeValue(step.badge);
        QCoreApplication::processEvents();
        const QRegion painted = recorder.painted;
        // The other items are left as they are, but for the neighbour an oval reaches into.
        for (int other = 0; other < 5; ++other) {
            const bool reached = step.reachesLeftNeighbour && other == step.item - 1;
            if (other != step.item && !reached) {
                EXPECT_FALSE(painted.intersects(bar->itemRect(other).toAlignedRect()))
                    << "item " << other;
            }
        }
        EXPECT_TRUE(mireval::test::screenShowsFullRepaint(&tabs.window, "tab-bar-badge-step"));
        if (&step == &steps[std::size(steps) - 1]) {
            EXPECT_TRUE(painted.isEmpty()) << "the same badge again repaints nothing";
        }
    }
}

// The bar keeps each item's drawn image between repaints: a new image or a new tint (the item
// selected or left) is drawn as a bar that had it from the start draws it.
TEST(TabBarControllerTest, AnItemsNewImageAndTintAreDrawnAfterEarlierRepaints) {
    const auto item = [](TabsWindow& tabs, int index) {
        return tabs.controller->viewControllers().at(index)->tabBarItem();
    };
    QStringList log;
    TabsWindow changed(&log);
    uikit::TabBar* bar = changed.controller->tabBar();
    const QImage first = bar->grab().toImage();
    item(changed, 3)->setImage(tabGlyph(2));  // a new image on an item left as it was
    changed.controller->setSelectedIndex(1);  // new tints on the items 0 and 1
    const QImage redrawn = bar->grab().toImage();

    TabsWindow fresh(&log);
    item(fresh, 3)->setImage(tabGlyph(2));
    fresh.controller->setSelectedIndex(1);
    EXPECT_NE(redrawn, first);
    EXPECT_EQ(redrawn, fresh.controller->tabBar()->grab().toImage());
}

TEST(TabBarControllerTest, APressOnTheSelectedNavigationTabReturnsToItsRoot) {
    QStringList log;
    View window(QRectF(0, 0, 320, 480));
    auto* tabs = new TabBarController(&window);
    auto* navigation =
        new uikit::NavigationController(new RecordingController("Chats", &log), nullptr);
    tabs->setViewControllers({navigation, new RecordingController("Friends", &log)});
    window.show();
    tabs->showInHost(&window);
    navigation->pushViewController(new RecordingController("Talk", &log), false);
    uikit::TabBar* bar = tabs->tabBar();
    EXPECT_EQ(navigation->tabBarItem()->title(), "Chats");  // after its root screen
    EXPECT_TRUE(mireval::test::screenshotShows(&window, "tab-bar-with-navigation",
                                               {bar, navigation->navigationBar()}));

    QTest::mouseClick(bar, Qt::LeftButton, {}, bar->itemRect(0).center().toPoint());

    EXPECT_EQ(navigation->viewControllers().size(), 1);
    EXPECT_EQ(tabs->selectedIndex(), 0);
}

TEST(TabBarControllerTest, AScreenThatAsksHidesTheTabBarWhilePushed) {
    QStringList log;
    View window(QRectF(0, 0, 320, 480));
    auto* tabs = new TabBarController(&window);
    auto* navigation =
        new uikit::NavigationController(new RecordingController("Chats", &log), nullptr);
    tabs->setViewControllers({navigation});
    window.show();
    tabs->showInHost(&window);
    auto* talk = new RecordingController("Talk", &log);
    talk->setHidesBottomBarWhenPushed(true);

    navigation->pushViewController(talk, false);
    EXPECT_TRUE(tabs->tabBar()->isHidden());
    EXPECT_EQ(navigation->view()->frame().height(), 480);
    // The pushed screen gets the room the bar left, animated or not.
    EXPECT_EQ(talk->view()->frame().height(), 480 - 44);
    auto* slid = new RecordingController("Slid", &log);
    slid->setHidesBottomBarWhenPushed(true);
    navigation->popViewControllerAnimated(false);
    navigation->pushViewController(slid, true);
    EXPECT_TRUE(QTest::qWaitFor([&] { return slid->view()->frame().x() == 0; }, 5000));
    EXPECT_EQ(slid->view()->frame().height(), 480 - 44);

    navigation->popViewControllerAnimated(false);
    EXPECT_FALSE(tabs->tabBar()->isHidden());
    EXPECT_EQ(navigation->view()->frame().height(), 431);
}

}  // namespace
