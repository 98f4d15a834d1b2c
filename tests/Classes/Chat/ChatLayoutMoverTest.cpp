// How a chat screen's table, input bar and more panel move for the keyboard and the panel:
// the last row stays just above what covers the bottom, and everything returns to rest.
#include <gtest/gtest.h>

#include "Classes/Chat/ChatLayoutMover.h"
#include "Classes/Chat/Input/HPGrowingTextView.h"
#include "Classes/Chat/Input/TextInputView.h"
#include "Classes/Chat/Input/UIEmojiBoardView.h"
#include "platform/uikit/TableView.h"
#include "platform/uikit/TableViewCell.h"
#include "platform/uikit/TableViewDataSource.h"

namespace {

constexpr double kRowHeight = 60;

class Rows : public uikit::TableViewDataSource {
  public:
    int count = 0;
    int numberOfRowsInSection(uikit::TableView&, int) override { return count; }
    uikit::TableViewCell* cellForRow(uikit::TableView& table, const uikit::IndexPath&) override {
        auto* cell = table.dequeueReusableCell("row");
        return cell ? cell : new uikit::TableViewCell(uikit::TableViewCell::Style::Default, "row");
    }
};

class ChatLayoutMoverTest : public testing::Test {
  protected:
    void SetUp() override {
        table->setRowHeight(kRowHeight);
        table->setDataSource(&rows);
        panel->setHidden(false);
    }

    void showRows(int count) {
        rows.count = count;
        table->reloadData();
    }
    // A keyboard of `height` at the bottom of the screen, which is the window here.
    QRectF keyboard(double height) const { return QRectF(0, 416 - height, 320, height); }

    uikit::View screen{QRectF(0, 0, 320, 416)};
    uikit::TableView* table =
        new uikit::TableView(QRectF(0, 0, 320, 372), uikit::TableView::Style::Plain, &screen);
    TextInputView* bar =
        new TextInputView(QRectF(0, 372, 320, 44), nullptr, nullptr, nullptr, &screen);
    uikit::View* panel = new uikit::View(QRectF(0, 416, 320, 169), &screen);
    Rows rows;
    ChatLayoutMover mover{&screen, table, bar};
};

// The table rises by as much of its content as the keyboard (216) and the bar would hide:
// nothing for short content, the hidden part for longer, its full overlap for a full table.
TEST_F(ChatLayoutMoverTest, TheKeyboardRaisesTheTableByWhatItWouldHide) {
    struct Case {
        int rows;
        double tableTop;
    };
    for (const Case& c : {Case{2, 0}, Case{5, -144}, Case{20, -216}}) {
        SCOPED_TRACE(c.rows);
        showRows(c.rows);
        mover.keyboardWillShow(keyboard(216));
        EXPECT_TRUE(mover.isKeyboardShown());
        EXPECT_EQ(mover.visibleBottom(), 156);
        EXPECT_EQ(bar->frame(), QRectF(0, 156, 320, 44));
        EXPECT_EQ(table->frame(), QRectF(0, c.tableTop, 320, 372));
        mover.keyboardWillHide();
        EXPECT_EQ(table->frame(), QRectF(0, 0, 320, 372));
        EXPECT_EQ(bar->frame(), QRectF(0, 372, 320, 44));
    }
}

TEST_F(ChatLayoutMoverTest, ThePanelTakesTheKeyboardsPlaceAndSlidesBack) {
    mover.setMorePanel(panel);
    showRows(20);
    mover.keyboardWillShow(keyboard(216));
    mover.showMorePanel();
    EXPECT_FALSE(mover.isKeyboardShown());
    EXPECT_TRUE(mover.isMorePanelShown());
    EXPECT_EQ(panel->frame(), QRectF(0, 247, 320, 169));
    EXPECT_EQ(bar->frame(), QRectF(0, 372, 320, 44));
    EXPECT_EQ(table->frame(), QRectF(0, 247 - 372, 320, 372));
    mover.resetInputView();
    EXPECT_FALSE(mover.isMorePanelShown());
    EXPECT_EQ(panel->frame(), QRectF(0, 416, 320, 169));
    EXPECT_EQ(table->frame(), QRectF(0, 0, 320, 372));
}

// A desktop's keyboard takes no room: the bar stays at the bottom. The emoji board takes the
// keyboard's place there while the field shows it, the bar on top of it, and goes with the
// keyboard or when the field switches back.
TEST_F(ChatLayoutMoverTest, TheEmojiBoardTakesTheKeyboardsPlace) {
    showRows(20);
    mover.keyboardWillShow(keyboard(0));
    EXPECT_EQ(bar->frame(), QRectF(0, 372, 320, 44));
    EXPECT_EQ(table->frame(), QRectF(0, 0, 320, 372));
    for (int shown = 0; shown < 2; ++shown) {
        SCOPED_TRACE(shown);
        bar->textView()->changeKeyBoard();
        UIEmojiBoardView* board = mover.shownEmojiBoard();
        ASSERT_NE(board, nullptr);
        EXPECT_EQ(board->superview(), &screen);
        EXPECT_EQ(board->frame(), QRectF(0, 200, 320, 216));
        EXPECT_EQ(bar->frame(), QRectF(0, 156, 320, 44));
        EXPECT_EQ(table->frame(), QRectF(0, -216, 320, 372));
        if (shown == 0) {
            bar->textView()->changeKeyBoard();
        } else {
            mover.keyboardWillHide();
        }
        EXPECT_EQ(mover.shownEmojiBoard(), nullptr);
        EXPECT_TRUE(board->isHidden());
        EXPECT_EQ(bar->frame().bottom(), 416);
    }
}

// Rows added while the keyboard is up raise the table further and the last row is scrolled
// into view; a growing text field lifts the bar's top and keeps its bottom.
TEST_F(ChatLayoutMoverTest, NewRowsAndAGrowingFieldKeepTheLastRowAboveTheBar) {
    showRows(2);
    mover.keyboardWillShow(keyboard(216));
    showRows(5);
    mover.keepLastRowVisible();
    EXPECT_EQ(table->frame().top(), -144);
    showRows(30);
    mover.keepLastRowVisible();
    EXPECT_EQ(table->frame().top(), -216);
    const QRectF lastRow = table->rectForRow(uikit::IndexPath{0, 29});
    EXPECT_EQ(lastRow.bottom() - table->contentOffset().y(), 372);

    mover.inputBarWillChangeHeight(34, 52);
    EXPECT_EQ(bar->frame(), QRectF(0, 156 - 18, 320, 62));
    mover.inputBarWillChangeHeight(52, 34);
    EXPECT_EQ(bar->frame(), QRectF(0, 156, 320, 44));
}

// A room's table rests below its members' strip: raised for the keyboard or the emoji board,
// its last row still ends on the bar, however many rows it holds.
TEST_F(ChatLayoutMoverTest, ATableBelowAStripIsRaisedUntilItsLastRowEndsOnTheBar) {
    uikit::View room(QRectF(0, 0, 320, 416));
    auto* roomTable =
        new uikit::TableView(QRectF(0, 40, 320, 332), uikit::TableView::Style::Plain, &room);
    roomTable->setRowHeight(kRowHeight);
    roomTable->setDataSource(&rows);
    auto* roomBar = new TextInputView(QRectF(0, 372, 320, 44), nullptr, nullptr, nullptr, &room);
    ChatLayoutMover roomMover(&room, roomTable, roomBar);
    for (const int count : {2, 5, 20}) {
        SCOPED_TRACE(count);
        rows.count = count;
        roomTable->reloadData();
        roomMover.keyboardWillShow(keyboard(216));
        const QRectF lastRow = roomTable->rectForRow(uikit::IndexPath{0, count - 1});
        EXPECT_EQ(roomTable->frame().top() + lastRow.bottom() - roomTable->contentOffset().y(),
                  156);
        EXPECT_EQ(roomBar->frame().top(), 156);
        roomMover.keyboardWillHide();
        EXPECT_EQ(roomTable->frame(), QRectF(0, 40, 320, 332));
    }
}

}  // namespace
