/*
 * Checks the navigation controller and its bar using RecordingController screens that log each
 * load and appearance callback into a shared list. It covers callback order for pushes, pops and
 * modal presentations, both instant and sliding, and where screens sit under the 44-high bar in a
 * 320x460 window. It also covers titles, buttons, title views, the back button, and hidden or
 * translucent bars. NavigationWindow builds the window, root screen and controller, then empties
 * the log. Tests that enable real slides with Animation::setInstant(false) set it back to instant
 * before they end.
 */
#include <gtest/gtest.h>

#include "platform/uikit/Animation.h"
#include "platform/uikit/BarButtonItem.h"
#include "platform/uikit/NavigationBar.h"
#include "platform/uikit/NavigationController.h"
#include "platform/uikit/NavigationItem.h"
#include "platform/uikit/PanelButton.h"
#include "platform/uikit/ScrollView.h"
#include "platform/uikit/TabBarController.h"
#include "platform/uikit/View.h"
#include "tests/platform/uikit/RecordingController.h"
#include "tests/support/ui/Screenshot.h"

#include <QPointer>
#include <QTest>

#include <algorithm>
#include <cstdlib>
#include <ostream>
#include <string>

namespace {

using mireval::test::RecordingController;
using uikit::BarButtonItem;
using uikit::NavigationController;
using uikit::View;

struct NavigationWindow {
    // Showing the controller loads the root screen, whose callbacks go into the log. Clearing it
    // afterwards leaves each test only its own entries.
    NavigationWindow() {
        window.show();
        navigation->showInHost(&window);
        log.clear();
    }
    // Declared first because root's constructor takes its address and members are built in
    // declaration order. navigation likewise needs root and window built before it.
    QStringList log;
    View window{QRectF(0, 0, 320, 460)};
    RecordingController* root = new RecordingController("Chats", &log);
    NavigationController* navigation = new NavigationController(root, &window);
};

TEST(NavigationControllerTest, PushAndPopCallTheAppearanceCallbacksInOrder) {
    NavigationWindow screen;
    auto* talk = new RecordingController("Talk", &screen.log);

    screen.navigation->pushViewController(talk, false);
    // Load comes first, then both will-callbacks, then both did-callbacks, each pair with the
    // leaving screen before the arriving one.
    EXPECT_EQ(screen.log, QStringList({"Talk:load", "Chats:willDisappear", "Talk:willAppear",
                                       "Chats:didDisappear", "Talk:didAppear"}));
    EXPECT_EQ(talk->navigationController(), screen.navigation);
    // 460 - 44 = 416: the pushed screen fills the window below the bar, so its origin is at window
    // y 44.
    EXPECT_EQ(talk->view()->frame(), QRectF(0, 0, 320, 416));
    EXPECT_EQ(talk->view()->convertPointToView({0, 0}, &screen.window), QPointF(0, 44));

    screen.log.clear();
    // The QPointer turns null once the popped controller is deleted, which is what the wait below
    // detects.
    QPointer<uikit::ViewController> popped = screen.navigation->popViewControllerAnimated(false);
    EXPECT_EQ(popped, talk);
    EXPECT_EQ(screen.log, QStringList({"Talk:willDisappear", "Chats:willAppear",
                                       "Talk:didDisappear", "Chats:didAppear"}));
    EXPECT_EQ(screen.navigation->topViewController(), screen.root);
    // The popped screen is gone once control is back in the event loop.
    EXPECT_TRUE(QTest::qWaitFor([&] { return popped.isNull(); }, 5000));
    EXPECT_EQ(screen.navigation->popViewControllerAnimated(false), nullptr);  // never the root
}

TEST(NavigationControllerTest, ASlidingPushCallsTheDidCallbacksWhenTheSlideEnds) {
    NavigationWindow screen;
    // With real slides the did-callbacks wait for the slide to end, so only three entries are
    // logged right after the push.
    uikit::Animation::setInstant(false);
    auto* talk = new RecordingController("Talk", &screen.log);

    screen.navigation->pushViewController(talk, true);
    EXPECT_EQ(screen.log, QStringList({"Talk:load", "Chats:willDisappear", "Talk:willAppear"}));
    EXPECT_GT(talk->view()->frame().x(), 0);  // still coming in from the right
    // Five entries means the slide finished and both did-callbacks ran.
    EXPECT_TRUE(QTest::qWaitFor([&] { return screen.log.size() == 5; }, 5000));
    EXPECT_EQ(screen.log.mid(3), QStringList({"Chats:didDisappear", "Talk:didAppear"}));
    EXPECT_EQ(talk->view()->frame().x(), 0);
    // Restored so later tests get instant transitions again.
    uikit::Animation::setInstant(true);
}

TEST(NavigationControllerTest, APopDuringThePushsSlideLeavesTheRootShown) {
    NavigationWindow screen;
    uikit::Animation::setInstant(false);
    QPointer<RecordingController> talk = new RecordingController("Talk", &screen.log);

    screen.navigation->pushViewController(talk, true);
    // Popping immediately, while the push is still sliding, must still end with the root shown at
    // full size and on top.
    screen.navigation->popViewControllerAnimated(true);
    // The popped screen is deleted when the pop's slide has ended.
    EXPECT_TRUE(QTest::qWaitFor([&] { return talk.isNull(); }, 5000));
    uikit::Animation::setInstant(true);

    View* root = screen.root->view();
    EXPECT_TRUE(root->isVisible());
    EXPECT_EQ(root->frame(), QRectF(0, 0, 320, 416));
    EXPECT_EQ(screen.navigation->topViewController(), screen.root);
    EXPECT_TRUE(screen.root->isAppearing());
}

TEST(NavigationControllerTest, PopToRootSkipsTheScreensInBetween) {
    NavigationWindow screen;
    screen.navigation->pushViewController(new RecordingController("Talk", &screen.log), false);
    screen.navigation->pushViewController(new RecordingController("Profile", &screen.log), false);
    screen.log.clear();

    QList<uikit::ViewController*> popped =
        screen.navigation->popToRootViewControllerAnimated(false);

    // Both pushed screens are returned, but only the top one and the root get callbacks. Talk,
    // skipped in between, logs nothing.
    EXPECT_EQ(popped.size(), 2);
    EXPECT_EQ(screen.log, QStringList({"Profile:willDisappear", "Chats:willAppear",
                                       "Profile:didDisappear", "Chats:didAppear"}));
    EXPECT_EQ(screen.navigation->navigationBar()->shownTitle(), "Chats");
}

TEST(NavigationControllerTest, TheBarShowsTitleButtonsAndABackButtonThatPops) {
    NavigationWindow screen;
    int added = 0;
    screen.root->navigationItem()->setRightBarButtonItem(
        new BarButtonItem(BarButtonItem::SystemItem::Add, [&] { ++added; }));
    screen.root->navigationItem()->setLeftBarButtonItem(
        new BarButtonItem(BarButtonItem::SystemItem::Edit));
    uikit::NavigationBar* bar = screen.navigation->navigationBar();
    // The bar spans the window's width at its top, 44 high.
    EXPECT_EQ(bar->frame(), QRectF(0, 0, 320, 44));
    ASSERT_NE(bar->rightButton(), nullptr);
    QTest::mouseClick(bar->rightButton(), Qt::LeftButton);
    EXPECT_EQ(added, 1);
    EXPECT_TRUE(mireval::test::screenshotShows(&screen.window, "navigation-bar-root",
                                               {bar, bar->rightButton(), bar->leftButton()}));

    auto* talk = new RecordingController("Talk with a rather long name", &screen.log);
    talk->navigationItem()->setRightBarButtonItem(
        new BarButtonItem("Call", BarButtonItem::Style::Done));
    screen.navigation->pushViewController(talk, false);
    ASSERT_NE(bar->backButton(), nullptr);
    // The back button carries the title of the screen underneath, and the root's Edit item no
    // longer shows as a left button.
    EXPECT_EQ(bar->backButton()->title(), "Chats");
    EXPECT_EQ(bar->leftButton(), nullptr);
    // Neither button covers the title's place nor each other.
    EXPECT_FALSE(bar->backButton()->frame().intersects(bar->rightButton()->frame()));
    EXPECT_TRUE(mireval::test::screenshotShows(&screen.window, "navigation-bar-pushed",
                                               {bar, bar->backButton(), bar->rightButton()}));

    QTest::mouseClick(bar->backButton(), Qt::LeftButton);
    EXPECT_EQ(screen.navigation->topViewController(), screen.root);
    // Clicking back pops to the root, whose bar has no back button.
    EXPECT_EQ(bar->backButton(), nullptr);
}

// A title too long for the room between the buttons is drawn smaller, down to a least size;
// only one too long even then is cut short.
TEST(NavigationControllerTest, ALongTitleShrinksToFitBeforeItIsCut) {
    const struct {
        QString title;
        bool whole;
    } cases[] = {
        {QStringLiteral("周末计划 Weekend"), true},
        {QStringLiteral("周末计划 Weekend plans for everyone who comes along"), false},
    };
    // Each case builds a fresh window, so one case's layout cannot affect the other's.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.title.toStdString());
        NavigationWindow screen;
        auto* room = new RecordingController(c.title, &screen.log);
        room->navigationItem()->setRightBarButtonItem(
            new BarButtonItem("Members", BarButtonItem::Style::Bordered));
        screen.navigation->pushViewController(room, false);
        uikit::NavigationBar* bar = screen.navigation->navigationBar();
        const uikit::NavigationBar::DrawnTitle drawn = bar->drawnTitle();
        // The short title must be drawn whole and the long one cut, in both cases at no less than
        // SmallestTitleSize.
        EXPECT_EQ(drawn.text == c.title, c.whole) << drawn.text.toStdString();
        EXPECT_GE(drawn.font.pixelSize(), uikit::NavigationBar::SmallestTitleSize);
        // The drawn title must fit between the back button's right edge and the right button's
        // left edge.
        EXPECT_GE(drawn.rect.left(), bar->backButton()->frame().right());
        EXPECT_LE(drawn.rect.right(), bar->rightButton()->frame().left());
        EXPECT_TRUE(mireval::test::screenshotShows(
            &screen.window, c.whole ? "navigation-bar-long-title" : "navigation-bar-too-long-title",
            {bar}));
    }
}

TEST(NavigationControllerTest, ATitleViewTakesTheTitlesPlace) {
    NavigationWindow screen;
    auto* title = new View(QRectF(0, 0, 120, 30));
    title->setBackgroundColor(Qt::yellow);
    screen.root->navigationItem()->setTitleView(title);
    uikit::NavigationBar* bar = screen.navigation->navigationBar();

    EXPECT_EQ(title->superview(), bar);
    // Centred in the bar: x = (320 - 120) / 2 = 100 and y = (44 - 30) / 2 = 7. With a title view,
    // no text title is shown.
    EXPECT_EQ(title->frame(), QRectF(100, 7, 120, 30));
    EXPECT_TRUE(bar->shownTitle().isEmpty());

    // Another screen's title view replaces it, and goes with that screen.
    auto* talk = new RecordingController("Talk", &screen.log);
    QPointer<View> talkTitle = new View(QRectF(0, 0, 80, 20));
    talk->navigationItem()->setTitleView(talkTitle);
    screen.navigation->pushViewController(talk, false);
    // While the pushed screen shows, its title view replaces the root's. Popping brings the root's
    // back, and the pushed one is deleted along with its screen.
    EXPECT_FALSE(title->isVisible());
    EXPECT_TRUE(talkTitle->isVisible());
    screen.navigation->popViewControllerAnimated(false);
    EXPECT_TRUE(title->isVisible());
    EXPECT_TRUE(QTest::qWaitFor([&] { return talkTitle.isNull(); }, 5000));
}

TEST(NavigationControllerTest, AHiddenBarGivesTheScreenItsHeight) {
    NavigationWindow screen;
    // Hidden, the bar gives its 44 back and the screen gets the full 460. Shown again, the screen
    // returns to 416.
    screen.navigation->setNavigationBarHidden(true, false);
    EXPECT_TRUE(screen.navigation->navigationBar()->isHidden());
    EXPECT_EQ(screen.root->view()->frame(), QRectF(0, 0, 320, 460));
    screen.navigation->setNavigationBarHidden(false, false);
    EXPECT_EQ(screen.root->view()->frame(), QRectF(0, 0, 320, 416));
}

TEST(NavigationControllerTest, ATranslucentBlackBarFloatsOverTheScreen) {
    NavigationWindow screen;
    screen.root->view()->setBackgroundColor(Qt::red);
    screen.root->navigationItem()->setRightBarButtonItem(
        new BarButtonItem(QStringLiteral("切换聊天室"), BarButtonItem::Style::Bordered));
    uikit::NavigationBar* bar = screen.navigation->navigationBar();
    bar->setBarStyle(uikit::NavigationBar::BarStyle::Black);
    bar->setTranslucent(true);

    // A translucent bar does not shrink the screen: it keeps the full 460 and runs beneath the
    // bar.
    EXPECT_EQ(screen.root->view()->frame(), QRectF(0, 0, 320, 460));
    QColor middle = screen.window.grab().toImage().pixelColor(160, 30);
    // (160, 30) is inside the bar. Red leading blue by over 20, yet staying under 200, means the
    // red screen is seen through a darkened bar.
    EXPECT_GT(middle.red(), middle.blue() + 20);  // the red screen shows through the dark bar
    EXPECT_LT(middle.red(), 200);
    EXPECT_TRUE(mireval::test::screenshotShows(&screen.window, "navigation-bar-black-translucent",
                                               {bar, bar->rightButton()}));

    bar->setTranslucent(false);
    // Opaque again, the screen shrinks back to 416 below the bar.
    EXPECT_EQ(screen.root->view()->frame(), QRectF(0, 0, 320, 416));
}

// On the black bar the back button's outline stands out from the bar around it.
TEST(NavigationControllerTest, TheBackButtonsOutlineShowsOnTheBlackBar) {
    NavigationWindow screen;
    screen.navigation->navigationBar()->setBarStyle(uikit::NavigationBar::BarStyle::Black);
    screen.navigation->pushViewController(new RecordingController("Talk", &screen.log), false);
    uikit::PanelButton* back = screen.navigation->navigationBar()->backButton();
    ASSERT_NE(back, nullptr);
    const QImage shot = screen.window.grab().toImage();
    // The button's rectangle in window coordinates.
    const QRect edge(back->mapTo(&screen.window, QPoint(0, 0)), back->size());
    const int middle = edge.center().y();
    // The reference colour is taken 4 pixels right of the button, on the bar itself.
    const QColor bar = shot.pixelColor(edge.right() + 4, middle);
    int strongest = 0;
    // Scans the button's outermost three columns on its middle row. The largest lightness
    // difference from the bar must reach 40.
    for (int x = edge.right() - 2; x <= edge.right(); ++x) {
        const QColor outline = shot.pixelColor(x, middle);
        strongest = std::max(strongest, std::abs(outline.lightness() - bar.lightness()));
    }
    EXPECT_GE(strongest, 40) << bar.name().toStdString();
}

TEST(NavigationControllerTest, AModalScreenCoversTheWindowAndComesBack) {
    NavigationWindow screen;
    auto* compose = new RecordingController("Compose", &screen.log);

    screen.root->presentModalViewController(compose, false);
    EXPECT_EQ(screen.log, QStringList({"Compose:load", "Chats:willDisappear", "Compose:willAppear",
                                       "Chats:didDisappear", "Compose:didAppear"}));
    // A modal screen is placed straight into the window at full size and belongs to no navigation
    // controller, yet visibleViewController reports it.
    EXPECT_EQ(compose->view()->superview(), &screen.window);
    EXPECT_EQ(compose->view()->frame(), QRectF(0, 0, 320, 460));
    EXPECT_EQ(screen.navigation->visibleViewController(), compose);
    EXPECT_EQ(compose->navigationController(), nullptr);

    screen.log.clear();
    QPointer<RecordingController> dismissed = compose;
    compose->dismissModalViewControllerAnimated(false);
    EXPECT_EQ(screen.log, QStringList({"Compose:willDisappear", "Chats:willAppear",
                                       "Compose:didDisappear", "Chats:didAppear"}));
    EXPECT_EQ(screen.root->modalViewController(), nullptr);
    EXPECT_TRUE(QTest::qWaitFor([&] { return dismissed.isNull(); }, 5000));
}

TEST(NavigationControllerTest, AScreenInsideAModalNavigationControllerDismissesIt) {
    NavigationWindow screen;
    auto* picker = new RecordingController("Picker", &screen.log);
    // Here a navigation controller is presented modally, and a dismiss called from the picker
    // inside it must remove the whole modal controller.
    QPointer<NavigationController> modal = new NavigationController(picker);

    screen.root->presentModalViewController(modal, false);
    EXPECT_EQ(picker->navigationController(), modal);
    EXPECT_EQ(screen.navigation->visibleViewController(), modal);
    // mid(1) skips the picker's load entry.
    EXPECT_EQ(screen.log.mid(1), QStringList({"Chats:willDisappear", "Picker:willAppear",
                                              "Chats:didDisappear", "Picker:didAppear"}));

    screen.log.clear();
    picker->dismissModalViewControllerAnimated(false);
    EXPECT_EQ(screen.log, QStringList({"Picker:willDisappear", "Chats:willAppear",
                                       "Picker:didDisappear", "Chats:didAppear"}));
    EXPECT_TRUE(QTest::qWaitFor([&] { return modal.isNull(); }, 5000));
}

// A list scrolled to its end, filling its screen.
class ListScreen : public uikit::ViewController {
  public:
    // Set by loadView, so it stays null until the view loads.
    uikit::ScrollView* list = nullptr;

  protected:
    void loadView() override {
        auto* root = new View(QRectF(0, 0, 320, 416));
        list = new uikit::ScrollView(root->bounds(), root);
        // Flexible width and height keep the list the size of the root whenever the navigation
        // controller resizes it.
        list->setAutoresizingMask(uikit::AutoresizingFlexibleWidth |
                                  uikit::AutoresizingFlexibleHeight);
        // At 1000 high the content is taller than the view, so there is an end to scroll to.
        list->setContentSize(QSizeF(320, 1000));
        setView(root);
    }
};

// A screen that takes more room while it shows: it makes the bar translucent (and opaque again
// when it goes), or hides the tab bar.
class RoomTakingScreen : public uikit::ViewController {
  public:
    explicit RoomTakingScreen(bool translucentBar, bool hidesTabBar)
        : translucentBar_(translucentBar) {
        // Asks for the bottom bar to be hidden while this screen is pushed.
        setHidesBottomBarWhenPushed(hidesTabBar);
    }

  protected:
    void viewWillAppear(bool) override {
        // A translucent bar gives this screen the bar's room as well.
        if (translucentBar_)
            navigationController()->navigationBar()->setTranslucent(true);
    }
    void viewWillDisappear(bool) override {
        // Undone as the screen starts to leave, so the covered screen returns under an opaque bar.
        if (translucentBar_)
            navigationController()->navigationBar()->setTranslucent(false);
    }

  private:
    bool translucentBar_;
};

struct RoomTaken {
    const char* name;
    bool translucentBar;
    bool hidesTabBar;
};

// Lets googletest print a parameter by its name in failure messages.
void PrintTo(const RoomTaken& room, std::ostream* out) {
    *out << room.name;
}

class ScreenUnderAPush : public testing::TestWithParam<RoomTaken> {};

// The screen that a push covers stays where it shows while it slides away, whatever room the
// pushed screen takes, and after the pop it is back as it was: as large, and its list scrolled as
// far (resized on the way, a list at its end would come back short of it).
TEST_P(ScreenUnderAPush, StaysWhereItShowsAndComesBackScrolledAsFar) {
    View window(QRectF(0, 0, 320, 480));
    auto* tabs = new uikit::TabBarController(&window);
    auto* list = new ListScreen;
    auto* navigation = new NavigationController(list);
    tabs->setViewControllers({navigation});
    window.show();
    tabs->showInHost(&window);
    // The offset that shows the last screenful: with the shown height of 387, 1000 - 387 = 613.
    const double end = list->list->contentSize().height() - list->list->height();
    list->list->setContentOffset(QPointF(0, end));
    const auto inWindow = [&](View* view) {
        return view->convertRectToView(view->bounds(), &window);
    };
    const QRectF shown = inWindow(list->view());
    // 480 less 49 at the bottom and the 44 bar leaves 387, starting at y 44.
    ASSERT_EQ(shown, QRectF(0, 44, 320, 480 - 49 - 44));

    uikit::Animation::setInstant(false);
    QPointer<RoomTakingScreen> pushed =
        new RoomTakingScreen(GetParam().translucentBar, GetParam().hidesTabBar);
    navigation->pushViewController(pushed, true);
    // Measured right after the animated push starts, while the covered screen slides away and the
    // pushed screen already takes its room.
    const QRectF sliding = inWindow(list->view());
    EXPECT_EQ(sliding, shown) << "the covered screen moved or changed size: y " << sliding.y()
                              << ", height " << sliding.height();
    // The covered screen is hidden once the slide ends.
    EXPECT_TRUE(QTest::qWaitFor([&] { return !list->view()->isVisible(); }, 5000));
    navigation->popViewControllerAnimated(true);
    EXPECT_TRUE(QTest::qWaitFor([&] { return pushed.isNull(); }, 5000));
    uikit::Animation::setInstant(true);

    const QRectF back = inWindow(list->view());
    EXPECT_EQ(back, shown) << "y " << back.y() << ", height " << back.height();
    // The offset must come back as exactly end, not clamped short of it by a smaller list on the
    // way.
    EXPECT_EQ(list->list->contentOffset().y(), end);
}

INSTANTIATE_TEST_SUITE_P(RoomTaken, ScreenUnderAPush,
                         testing::Values(RoomTaken{"TranslucentBar", true, false},
                                         RoomTaken{"NoTabBar", false, true}),
                         [](const testing::TestParamInfo<RoomTaken>& info) {
                             // The case's name becomes the test's suffix, TranslucentBar or
                             // NoTabBar.
                             return std::string(info.param.name);
                         });

}  // namespace
