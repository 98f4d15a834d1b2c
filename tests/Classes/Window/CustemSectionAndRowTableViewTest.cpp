/*
 * Tests the single-choice list. A fixture pushes the list of three rows, with the second preset as
 * current, over a settings screen, and a recorder delegate captures what the list reports when a
 * row is tapped. Choosing a row must report it once, leave only that row checked when the delegate
 * hears of it, pass the section value through, and return to the settings screen. The screenshot
 * test only needs a non-empty result from saving the shown window.
 */
#include <gtest/gtest.h>

#include "Classes/Widgets/CustemSectionAndRowTableView.h"
#include "Classes/Widgets/CustemSectionAndRowTableViewDelegate.h"
#include "platform/uikit/NavigationController.h"
#include "platform/uikit/TableViewCell.h"
#include "platform/uikit/Window.h"
#include "tests/support/ui/Screenshot.h"

#include <QPointer>
#include <QTest>

namespace {

using Accessory = uikit::TableViewCell::Accessory;

// Remembers each choice with the rows checked at that moment.
struct ChoiceRecorder : CustemSectionAndRowTableViewDelegate {
    void selectRowAtIndexPath(CustemSectionAndRowTableView& list,
                              const uikit::IndexPath& indexPath) override {
        chosen << indexPath.row;
        section = list.section();
        // Cleared on each call so that it holds the checkmarks of the latest choice only.
        checked.clear();
        // Reading the checkmarks inside the callback records their state at the moment the
        // delegate is told, before the list closes.
        for (int row = 0; row < list.settingArray().size(); ++row)
            if (list.tableView()->cellForRow({0, row})->accessoryType() == Accessory::Checkmark)
                checked << row;
    }
    QList<int> chosen;
    QList<int> checked;
    int section = -1;
};

// A settings screen that opened the list of three voice qualities, the second checked.
struct QualityList {
    QualityList() {
        list->setSettingArray({"标准", "高", "最高"});
        list->setCurrentSelect(1);
        // Section 3 only passes through the list; the delegate must report it back unchanged.
        list->setSection(3);
        list->setDelegate(&recorder);
        navigation->showInHost(&window);
        navigation->pushViewController(list, false);
        window.makeKeyAndVisible();
    }
    void choose(int row) {
        QTest::mouseClick(list->tableView()->cellForRow({0, row}), Qt::LeftButton);
    }

    uikit::Window window;
    uikit::ViewController* settings = new uikit::ViewController;
    uikit::NavigationController* navigation = new uikit::NavigationController(settings);
    // QPointer becomes null if the list is deleted once it leaves the navigation stack.
    QPointer<CustemSectionAndRowTableView> list = new CustemSectionAndRowTableView;
    ChoiceRecorder recorder;
};

TEST(CustemSectionAndRowTableViewTest, AChosenRowIsCheckedToldAndTheListCloses) {
    struct Case {
        const char* name;
        int row;
    };
    // Row 1 is the preset check, so the second case chooses the row that is already checked; each
    // case builds a fresh screen.
    for (const Case& row : {Case{"another row", 2}, Case{"the checked row", 1}}) {
        SCOPED_TRACE(row.name);
        QualityList screen;
        ASSERT_EQ(screen.list->tableView()->cellForRow({0, 1})->accessoryType(),
                  Accessory::Checkmark);
        EXPECT_EQ(screen.list->tableView()->rectForRow({0, 2}).height(), 44);
        screen.choose(row.row);
        EXPECT_EQ(screen.recorder.chosen, QList<int>{row.row});
        EXPECT_EQ(screen.recorder.checked, QList<int>{row.row});
        EXPECT_EQ(screen.recorder.section, 3);
        EXPECT_EQ(screen.navigation->topViewController(), screen.settings);
    }
}

TEST(CustemSectionAndRowTableViewTest, Screenshot) {
    QualityList screen;
    screen.list->setTitle("语音质量");
    EXPECT_FALSE(mireval::test::saveScreenshot(&screen.window, "single_choice_list").isEmpty());
}

}  // namespace
