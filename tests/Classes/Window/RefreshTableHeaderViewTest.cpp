/*
 * Tests a pull-to-refresh header by dragging a real scroll view with simulated mouse events.
 * PulledList builds the screen: a 2000-point list with the header placed just above its content,
 * and one object that is both the list's scroll delegate and the header's delegate. It forwards
 * scroll and end-of-drag events to the header, counts the refreshes the header triggers, and
 * reports the loading flag and last-updated date the tests set. Each test pulls, checks the
 * header's state, texts and arrow while held, then releases and checks the refresh count and the
 * list's inset and offset.
 */
#include <gtest/gtest.h>

#include "Classes/Widgets/RefreshTableHeaderDelegate.h"
#include "Classes/Widgets/RefreshTableHeaderView.h"
#include "platform/foundation/Bundle.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/uikit/ActivityIndicatorView.h"
#include "platform/uikit/Label.h"
#include "platform/uikit/ScrollView.h"
#include "platform/uikit/ScrollViewDelegate.h"
#include "platform/uikit/Window.h"
#include "tests/support/ui/Screenshot.h"

#include <QTest>

#include <optional>

namespace {

// The main bundle is pointed at the build's resources before every lookup, so expected texts come
// from the localized tables and not from literals, whichever test runs first.
QString localized(const char* key) {
    foundation::Bundle::mainBundle().setResourcePath(MIREVAL_BINARY_DIR "/resources");
    return foundation::localized(key);
}

// A long list with the header behind its content, forwarding its scroll events to the header
// as a list screen does, and reloading when the header asks.
struct PulledList : uikit::ScrollViewDelegate, RefreshTableHeaderDelegate {
    // The header is inserted below the content view, so the rows draw over it and it only shows
    // where the content is pulled away.
    PulledList() {
        window.setBackgroundColor(Qt::white);
        list->setContentSize(QSizeF(320, 2000));
        auto* row = new uikit::Label(QRectF(0, 0, 320, 44), list->contentView());
        row->setText(QStringLiteral("  第一行"));
        list->setDelegate(this);
        list->insertSubviewBelow(header, list->contentView());
        header->setDelegate(this);
        list->setContentOffset(QPointF(0, 0));
        window.makeKeyAndVisible();
    }

    // Without this forwarding the header never sees the pull, and its state stays Normal.
    void scrollViewDidScroll(uikit::ScrollView& scrollView) override {
        header->egoRefreshScrollViewDidScroll(scrollView);
    }
    void scrollViewDidEndDragging(uikit::ScrollView& scrollView, bool) override {
        header->egoRefreshScrollViewDidEndDragging(scrollView);
    }
    // Setting loading here makes the header's data-source query report a load in progress; the
    // second pull in the first test relies on it to get no further refresh.
    void egoRefreshTableHeaderDidTriggerRefresh(RefreshTableHeaderView&) override {
        ++refreshes;
        loading = true;
    }
    bool egoRefreshTableHeaderDataSourceIsLoading(RefreshTableHeaderView&) override {
        return loading;
    }
    std::optional<QDateTime> egoRefreshTableHeaderDataSourceLastUpdated(
        RefreshTableHeaderView&) override {
        return lastUpdated;
    }

    // Presses, drags the list down until it is pulled to `offset` (the list follows a drag
    // past its top at half the finger's speed) and keeps holding.
    void pullTo(double offset) {
        // The finger moves twice the pull: for -65 it ends at y 230, 130 points below the press,
        // and the list follows at half speed to offset -65. A short move comes first, then the
        // move to the target.
        const QPoint from(160, 100);
        QTest::mousePress(list, Qt::LeftButton, {}, from);
        QTest::mouseMove(list, from + QPoint(0, 20));
        QTest::mouseMove(list, from + QPoint(0, int(-2 * offset)));
    }
    void release(double offset) {
        // The release is at the last move's point, so letting go adds no scrolling of its own.
        QTest::mouseRelease(list, Qt::LeftButton, {}, QPoint(160, 100 + int(-2 * offset)));
    }

    // The program's texts, before the header asks for them.
    QString loadingText = localized("Loading");
    uikit::Window window;
    uikit::ScrollView* list = new uikit::ScrollView(QRectF(0, 0, 320, 480), &window);
    // The frame runs from y -480 to 0, so the header's bottom meets the content's top at rest.
    RefreshTableHeaderView* header = new RefreshTableHeaderView(QRectF(0, -480, 320, 480));
    int refreshes = 0;
    bool loading = false;
    std::optional<QDateTime> lastUpdated;
};

// The rows mark the edge: at -64 nothing happens; at -65 the label still says pull, yet the
// release reloads; only past 65, at -66, does the state turn Pulling with the arrow turned 180.
TEST(RefreshTableHeaderViewTest, APullOf65PointsOrMoreReloadsAndHoldsTheListDownWhileLoading) {
    struct Case {
        double pull;
        RefreshTableHeaderView::State whilePulled;
        const char* textWhilePulled;
        bool refreshes;
    };
    const Case cases[] = {
        {-64, RefreshTableHeaderView::Normal, "PullDownRefresh", false},
        {-65, RefreshTableHeaderView::Normal, "PullDownRefresh", true},
        {-66, RefreshTableHeaderView::Pulling, "ReleaseRefresh", true},
    };
    for (const Case& row : cases) {
        SCOPED_TRACE(row.pull);
        PulledList screen;
        screen.pullTo(row.pull);
        // An assert, since every later check depends on the drag landing on exactly this offset.
        ASSERT_EQ(screen.list->contentOffset().y(), row.pull);
        EXPECT_EQ(screen.header->state(), row.whilePulled);
        EXPECT_EQ(screen.header->statusLabel()->text(), localized(row.textWhilePulled));
        EXPECT_EQ(screen.header->arrowRotation(),
                  row.whilePulled == RefreshTableHeaderView::Pulling ? 180 : 0);
        // The header's bottom follows the content's top.
        EXPECT_EQ(screen.header->frame().bottom(), -row.pull);

        screen.release(row.pull);
        EXPECT_EQ(screen.refreshes, row.refreshes ? 1 : 0);
        // Below the line, the list springs back to offset 0 with no top inset and the header stays
        // Normal.
        if (!row.refreshes) {
            EXPECT_EQ(screen.header->state(), RefreshTableHeaderView::Normal);
            EXPECT_EQ(screen.list->contentOffset().y(), 0);
            EXPECT_EQ(screen.list->contentInset().top(), 0);
            continue;
        }
        EXPECT_EQ(screen.header->state(), RefreshTableHeaderView::Loading);
        EXPECT_EQ(screen.header->statusLabel()->text(), localized("Loading"));
        EXPECT_TRUE(screen.header->activityView()->isAnimating());
        EXPECT_FALSE(screen.header->arrowShown());
        // Let go, the list rests 60 points down, the spinner in sight.
        EXPECT_EQ(screen.list->contentInset().top(), RefreshTableHeaderView::LoadingInset);
        EXPECT_EQ(screen.list->contentOffset().y(), -RefreshTableHeaderView::LoadingInset);

        // No second reload while loading, however far the list is pulled.
        screen.pullTo(-100);
        screen.release(-100);
        EXPECT_EQ(screen.refreshes, 1);

        // Loading is cleared first so the delegate no longer reports a load when the header is
        // told it finished.
        screen.loading = false;
        screen.header->egoRefreshScrollViewDataSourceDidFinishedLoading(*screen.list);
        EXPECT_EQ(screen.header->state(), RefreshTableHeaderView::Normal);
        EXPECT_FALSE(screen.header->activityView()->isAnimating());
        EXPECT_TRUE(screen.header->arrowShown());
        EXPECT_EQ(screen.header->arrowRotation(), 0);
        EXPECT_EQ(screen.list->contentInset().top(), 0);
        EXPECT_EQ(screen.list->contentOffset().y(), 0);
    }
}

// Pulled to -80 the header is Pulling; moving the finger back to y 160, 60 points below the press,
// puts the list at -30, under the line again.
TEST(RefreshTableHeaderViewTest, PushedBackUnderTheLineBeforeLettingGoNothingReloads) {
    PulledList screen;
    screen.pullTo(-80);
    EXPECT_EQ(screen.header->state(), RefreshTableHeaderView::Pulling);
    QTest::mouseMove(screen.list, QPoint(160, 100 + 2 * 30));
    EXPECT_EQ(screen.header->state(), RefreshTableHeaderView::Normal);
    EXPECT_EQ(screen.header->statusLabel()->text(), localized("PullDownRefresh"));
    screen.release(-30);
    EXPECT_EQ(screen.refreshes, 0);
}

// The date line reads month/day/year and a 12-hour clock with the localized symbol: 00:05 shows
// 12:05 AM, 12:00 shows 12:00 PM, 23:59 shows 11:59 PM; without a date the line is empty. The same
// text is stored under LastRefreshKey.
TEST(RefreshTableHeaderViewTest, TheDateLineShowsTheDelegatesLastUpdateAndKeepsIt) {
    struct Case {
        std::optional<QTime> time;
        QString shown;
    };
    const QDate day(2026, 3, 7);
    const QString am = localized("AMSymbol");
    const QString pm = localized("PMSymbol");
    const Case cases[] = {
        {QTime(0, 5), "最后更新: 03/07/2026 12:05 " + am},
        {QTime(9, 30), "最后更新: 03/07/2026 09:30 " + am},
        {QTime(12, 0), "最后更新: 03/07/2026 12:00 " + pm},
        {QTime(23, 59), "最后更新: 03/07/2026 11:59 " + pm},
        {std::nullopt, ""},
    };
    auto& defaults = foundation::UserDefaults::standardUserDefaults();
    for (const Case& row : cases) {
        SCOPED_TRACE(row.shown.toStdString());
        PulledList screen;
        // The stored text is removed so a case cannot pass on the row before it.
        defaults.removeObjectForKey(RefreshTableHeaderView::LastRefreshKey);
        if (row.time)
            screen.lastUpdated = QDateTime(day, *row.time, Qt::LocalTime);
        screen.header->refreshLastUpdatedDate();
        EXPECT_EQ(screen.header->lastUpdatedLabel()->text(), row.shown);
        EXPECT_EQ(defaults.objectForKey(RefreshTableHeaderView::LastRefreshKey).toString(),
                  row.shown);
    }
}

TEST(RefreshTableHeaderViewTest, Screenshots) {
    // -40 stays under the line and -80 goes past it, so only the second release, checked against
    // TriggerDistance, shows the loading state for its screenshot.
    for (auto [name, pull] : {std::pair{"normal", -40.0}, std::pair{"release", -80.0}}) {
        PulledList screen;
        screen.lastUpdated = QDateTime(QDate(2026, 3, 7), QTime(21, 15), Qt::LocalTime);
        screen.header->refreshLastUpdatedDate();
        screen.pullTo(pull);
        EXPECT_FALSE(
            mireval::test::saveScreenshot(&screen.window, QStringLiteral("refresh_header_") + name)
                .isEmpty());
        screen.release(pull);
        if (pull < -RefreshTableHeaderView::TriggerDistance)
            EXPECT_FALSE(
                mireval::test::saveScreenshot(&screen.window, "refresh_header_loading").isEmpty());
    }
}

}  // namespace
