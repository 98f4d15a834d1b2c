// The rows of the people lists: the friend row's avatar, texts, badge and action button, and the
// online-user row's signature bubble, laid out in a real table in the window.
#include <gtest/gtest.h>

#include <QTest>

#include "Classes/Widgets/BackImageLabel.h"
#include "Classes/Friends/MyFriendsViewCell.h"
#include "Classes/People/OnlineUserCell.h"
#include "platform/foundation/Bundle.h"
#include "platform/uikit/Button.h"
#include "platform/uikit/Font.h"
#include "platform/uikit/Image.h"
#include "platform/uikit/ImageView.h"
#include "platform/uikit/Label.h"
#include "platform/uikit/StringDrawing.h"
#include "platform/uikit/TableView.h"
#include "platform/uikit/TableViewDataSource.h"
#include "platform/uikit/TableViewDelegate.h"
#include "platform/uikit/Window.h"
#include "tests/support/ui/Screenshot.h"

namespace {

// A list of people rows in a window; `configure` fills the cell of each row.
class PeopleList : public uikit::TableViewDataSource, public uikit::TableViewDelegate {
  public:
    // Builds a 320x480 plain table in its own window and makes itself the data source and
    // delegate. It reloads and lays out at once, so cellForRow returns laid-out cells as soon as
    // the list is constructed.
    PeopleList(int rows, std::function<uikit::TableViewCell*(uikit::TableView&, int)> cell)
        : rows_(rows), cell_(std::move(cell)) {
        table =
            new uikit::TableView(QRectF(0, 0, 320, 480), uikit::TableView::Style::Plain, &window);
        table->setDataSource(this);
        table->setDelegate(this);
        window.makeKeyAndVisible();
        table->reloadData();
        table->layoutIfNeeded();
    }
    int numberOfRowsInSection(uikit::TableView&, int) override { return rows_; }
    uikit::TableViewCell* cellForRow(uikit::TableView& table,
                                     const uikit::IndexPath& indexPath) override {
        // The callback gets only the row index; the section is ignored.
        return cell_(table, indexPath.row);
    }
    // Every row is 62 high. The vertical positions the tests expect depend on this height.
    double heightForRow(uikit::TableView&, const uikit::IndexPath&) override { return 62; }

    uikit::Window window;
    uikit::TableView* table = nullptr;

  private:
    int rows_;
    std::function<uikit::TableViewCell*(uikit::TableView&, int)> cell_;
};

class FriendCellsTest : public testing::Test {
  protected:
    // Points the main bundle at the built resources so Image::named finds the icons.
    void SetUp() override {
        foundation::Bundle::mainBundle().setResourcePath(MIREVAL_BINARY_DIR "/resources");
    }
};

TEST_F(FriendCellsTest, AFriendRowLaysOutItsAvatarTextsBadgeAndButton) {
    // A null badge text hides the badge button; the check uses isNull, not isEmpty. "12345" is the
    // wide badge.
    const QStringList badges{"3", "12345", QString()};
    PeopleList list(3, [&](uikit::TableView& table, int row) {
        // The cast assumes every cell queued under "ContactsList" is a MyFriendsViewCell.
        auto* cell = static_cast<MyFriendsViewCell*>(table.dequeueReusableCell("ContactsList"));
        if (cell == nullptr)
            cell = new MyFriendsViewCell("ContactsList");
        cell->imageView()->setImage(uikit::Image::named("friend_icon.png"));
        cell->textLabel()->setText(QStringLiteral("张三 %1").arg(row));
        cell->detailTextLabel()->setText("138****0001");
        cell->badgeBtn()->setHidden(badges[row].isNull());
        cell->setBadgeString(badges[row]);
        cell->contactsStatus()->setBackgroundImage(
            uikit::Image::named("contacts_gotochat_ico.png"));
        cell->setNeedsLayout();
        return cell;
    });
    auto* first = qobject_cast<MyFriendsViewCell*>(list.table->cellForRow({0, 0}));
    auto* wide = qobject_cast<MyFriendsViewCell*>(list.table->cellForRow({0, 1}));
    ASSERT_NE(first, nullptr);
    ASSERT_NE(wide, nullptr);
    first->layoutIfNeeded();
    wide->layoutIfNeeded();
    EXPECT_EQ(first->imageView()->frame(), QRectF(5, 8, 46, 46));
    // The name ends before the action button, which it would otherwise run under.
    EXPECT_EQ(first->textLabel()->frame(), QRectF(62, 10, 184, 24));
    EXPECT_EQ(first->detailTextLabel()->frame(), QRectF(62, 34, 180, 20));
    EXPECT_EQ(first->contactsStatus()->frame(), QRectF(250, 16, 40, 28));
    // With the action button hidden, the name widens from 184 to 200 and ends at 262 instead of
    // 246. This is measured against the button's left edge at 250.
    first->contactsStatus()->setHidden(true);
    first->setNeedsLayout();
    first->layoutIfNeeded();
    EXPECT_EQ(first->textLabel()->frame(), QRectF(62, 10, 200, 24));
    // Shows the button again so the badge checks below see the normal layout.
    first->contactsStatus()->setHidden(false);
    first->setNeedsLayout();
    first->layoutIfNeeded();

    // The badge sits on the avatar's top right corner and a longer number widens it rightwards.
    const QSizeF three = uikit::StringDrawing::sizeWithFont("3", uikit::Font::boldSystemFont(12));
    EXPECT_EQ(first->badgeBtn()->frame(),
              QRectF(MyFriendsViewCell::BadgeLeft, 2, three.width() + 16, three.height() + 8));
    EXPECT_EQ(first->badgeBtn()->currentTitle(), "3");
    // The badge only displays a count; it does not take taps.
    EXPECT_FALSE(first->badgeBtn()->isEnabled());
    EXPECT_EQ(wide->badgeBtn()->frame().left(), MyFriendsViewCell::BadgeLeft);
    EXPECT_GT(wide->badgeBtn()->frame().width(), first->badgeBtn()->frame().width());
    EXPECT_TRUE(mireval::test::screenshotShows(
        &list.window, "friend-rows",
        {first->badgeBtn(), first->imageView(), first->textLabel(), first->contactsStatus()}));

    // Reused for a row without a badge text, the cell keeps the old badge until it is set.
    first->setBadgeString(QString());
    first->setNeedsLayout();
    first->layoutIfNeeded();
    // A null badge text leaves the old title in place, so reused cells need an explicit value.
    EXPECT_EQ(first->badgeBtn()->currentTitle(), "3");
    first->setBadgeString("7");
    first->setNeedsLayout();
    first->layoutIfNeeded();
    EXPECT_EQ(first->badgeBtn()->currentTitle(), "7");
}

TEST_F(FriendCellsTest, AnOnlineUsersSignatureBubbleEndsAtTheSamePlaceAndIsCutToItsBox) {
    const QString shortText = QStringLiteral("你好");
    const QString longText = QStringLiteral(
        "今天天气很好，我们一起去公园散步吧，然后去吃饭，再去看电影，最后回家睡觉，明天再说");
    // The third row has a null signature and is expected to show no bubble.
    const QStringList signatures{shortText, longText, QString()};
    PeopleList list(3, [&](uikit::TableView& table, int row) {
        auto* cell = static_cast<OnlineUserCell*>(table.dequeueReusableCell("OnlineUser"));
        if (cell == nullptr)
            cell = new OnlineUserCell("OnlineUser");
        cell->imageView()->setImage(uikit::Image::named("friend_icon.png"));
        cell->textLabel()->setText(QStringLiteral("路人%1").arg(row));
        cell->detailTextLabel()->setText("139****0002");
        cell->setSingnature(signatures[row]);
        cell->checkFriendsInfo()->setImage(
            uikit::Image::named(row == 0 ? "addfriend_check.png" : "addfriend_btn.png"));
        return cell;
    });
    auto* shortRow = qobject_cast<OnlineUserCell*>(list.table->cellForRow({0, 0}));
    auto* longRow = qobject_cast<OnlineUserCell*>(list.table->cellForRow({0, 1}));
    auto* noneRow = qobject_cast<OnlineUserCell*>(list.table->cellForRow({0, 2}));
    ASSERT_TRUE(shortRow && longRow && noneRow);
    for (auto* cell : {shortRow, longRow})
        cell->layoutIfNeeded();

    const QFont font = uikit::Font::systemFont(14);
    // Measures the short text at 14pt in a 110x44 box with character wrap. The expected frame
    // starts at 268 minus the width and is 10 wider. Its right edge therefore works out to 268 - w
    // + w + 10 = 278 for any width w.
    const QSizeF shortSize = uikit::StringDrawing::sizeWithFont(
        shortText, font, QSizeF(110, 44), uikit::LineBreakMode::CharacterWrap);
    EXPECT_EQ(shortRow->signatureLab()->frame(),
              QRectF(268 - shortSize.width(), (54 - shortSize.height()) / 2, shortSize.width() + 10,
                     shortSize.height() + 8));
    // However long, the bubble keeps to the measuring box and ends where the short one ends.
    const QRectF longFrame = longRow->signatureLab()->frame();
    EXPECT_DOUBLE_EQ(longFrame.right(), OnlineUserCell::SignatureRight);
    EXPECT_LE(longFrame.width(), OnlineUserCell::SignatureWidth + 10);
    EXPECT_LE(longFrame.height(), OnlineUserCell::SignatureHeight + 8);
    // Lays out the long text in the label's drawing rect with tail truncation. A last line ending
    // in an ellipsis shows the text was cut to fit the box.
    const auto lines = uikit::StringDrawing::layout(
        longText, font, longRow->signatureLab()->textDrawingRect(longFrame).size(),
        uikit::LineBreakMode::TailTruncation);
    ASSERT_FALSE(lines.isEmpty());
    EXPECT_TRUE(lines.last().text.endsWith(QStringLiteral("…"))) << lines.last().text.toStdString();

    EXPECT_TRUE(noneRow->signatureLab()->isHidden());
    // The check button is the cell's accessory view. The name is 110 wide here, compared with 184
    // in the friend row.
    EXPECT_EQ(shortRow->accessoryView(), shortRow->checkFriendsInfo());
    EXPECT_EQ(shortRow->textLabel()->frame(), QRectF(62, 10, 110, 24));
    EXPECT_TRUE(mireval::test::screenshotShows(
        &list.window, "online-user-rows",
        {shortRow->signatureLab(), longRow->signatureLab(), shortRow->checkFriendsInfo()}));

    // A reused row for a user without a signature shows no bubble (nor an empty one).
    shortRow->setSingnature(QString(""));
    EXPECT_TRUE(shortRow->signatureLab()->isHidden());
    longRow->setSingnature(QString());
    EXPECT_TRUE(longRow->signatureLab()->isHidden());
}

}  // namespace
