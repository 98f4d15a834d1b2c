// The condition panel offscreen: its rows and picker columns, and what it tells its delegate;
// the choices fed into the conditions change the summary. Screenshot in
// screenshots/query-setting-panel.png.
#include <gtest/gtest.h>

#include "Classes/People/QueryConditions.h"
#include "Classes/People/QuerySettingDelegate.h"
#include "Classes/People/QuerySettingView.h"
#include "platform/foundation/Bundle.h"
#include "platform/uikit/TableViewCell.h"
#include "platform/uikit/Window.h"
#include "tests/support/ui/Screenshot.h"

namespace {

// Builds a QuerySettingView in a window, fills it with the sex, age and avatar titles and an area
// text, checks the picker's starting rows and titles, and compares a screenshot. It then drives
// table and picker selections and records what reaches the delegate. Owner writes each delegate
// call as text and forwards picker choices to its own QueryConditions, so the final summary shows
// the panel's choices reaching the conditions.
struct Owner : QuerySettingDelegate {
    void setQueryArea() override { calls << "area"; }
    void setQueryAvatar() override { calls << "avatar"; }
    void settingSelectRow(int row, int component) override {
        calls << QString("row %1 %2").arg(row).arg(component);
        conditions.settingSelectRow(row, component);
    }
    QStringList calls;
    QueryConditions conditions;
};

TEST(QuerySettingViewTest, RowsAndColumnsTellTheOwnerWhatWasChosen) {
    foundation::Bundle::mainBundle().setResourcePath(MIREVAL_BINARY_DIR "/resources");
    uikit::Window window;
    auto* panel = new QuerySettingView(QRectF(0, 0, 320, 372), &window);
    Owner owner;
    panel->setDelegate(&owner);
    panel->setPikerSexSettingSource(QuerySettingView::sexTitles());
    panel->setPikerAgeSettingSource(QuerySettingView::ageTitles());
    panel->setAreaSetting(QStringLiteral("Ningbo"));
    panel->setAvatarSetting(QuerySettingView::avatarTitles().value(1));
    window.show();

    // Both columns start at their first row, whatever the conditions are.
    EXPECT_EQ(panel->picker()->selectedRowInComponent(0), 0);
    EXPECT_EQ(panel->picker()->selectedRowInComponent(1), 0);
    // The age column's row 5 reads 41~50, while the conditions summarise the same choice as 40~50.
    EXPECT_EQ(panel->titleForRow(panel->picker(), 5, 1), "41~50");
    EXPECT_EQ(panel->titleForRow(panel->picker(), 2, 0), QStringLiteral("女"));
    auto* area = panel->tableView()->cellForRow({0, QuerySettingView::AreaRow});
    ASSERT_NE(area, nullptr);
    EXPECT_EQ(area->detailText(), "Ningbo");
    EXPECT_TRUE(
        mireval::test::screenshotShows(&window, "query-setting-panel", {area, panel->picker()}));

    panel->didSelectRow(*panel->tableView(), {0, QuerySettingView::AreaRow});
    panel->didSelectRow(*panel->tableView(), {0, QuerySettingView::AvatarRow});
    // Moving the picker to a row does not by itself reach the owner; only the explicit
    // didSelectRow calls are recorded, as the four entries show.
    panel->picker()->selectRow(2, 0);
    panel->didSelectRow(panel->picker(), 2, 0);
    panel->didSelectRow(panel->picker(), 5, 1);
    EXPECT_EQ(owner.calls, QStringList({"area", "avatar", "row 2 0", "row 5 1"}));
    // Row 2 of column 0 and row 5 of column 1 give the sex and the 40~50 range in the summary.
    EXPECT_EQ(owner.conditions.summary(), QStringLiteral("女\n40~50"));
}

}  // namespace
