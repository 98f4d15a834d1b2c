// The profile headers in the offscreen window, as the head of a profile table: the album in its
// grid, edit mode with the add item, and a photo dragged onto the avatar.
#include <gtest/gtest.h>

#include "Classes/Profile/FriendInfoView.h"
#include "Classes/Profile/FriendInfoViewDelegate.h"
#include "Classes/Profile/ProfileAvatarView.h"
#include "Classes/Profile/UserInfoView.h"
#include "Classes/Profile/UserInfoViewDelegate.h"
#include "Classes/Widgets/GridView/GridView.h"
#include "Classes/Widgets/GridView/GridViewCell.h"
#include "platform/foundation/Bundle.h"
#include "platform/uikit/ImageView.h"
#include "platform/uikit/Label.h"
#include "platform/uikit/LongPressGestureRecognizer.h"
#include "platform/uikit/TableView.h"
#include "platform/uikit/TableViewDataSource.h"
#include "platform/uikit/Window.h"
#include "tests/support/ui/Screenshot.h"

#include <QImage>
#include <QPainter>
#include <QTemporaryDir>
#include <QTest>

#include <vector>

namespace {

// Upper bound for every qWaitFor poll in this file: a wait that never comes true fails after five
// seconds instead of hanging the run.
constexpr int kWaitMilliseconds = 5000;

// Gives each photo number its own hue at fixed saturation and value, so pixel checks can tell the
// photos apart. For example, number 2 gives hue 94, and number 8 gives 376 % 360 = 16. Numbers 0
// to 7 give eight different hues, and rgb() always carries full alpha, so no result is ever 0.
QRgb colourOf(int number) {
    return QColor::fromHsv(number * 47 % 360, 160, 230).rgb();
}

// What the headers ask of their profile screen.
struct ProfileScreen : UserInfoViewDelegate, FriendInfoViewDelegate {
    // Each delegate call is appended to asked in call order, so a test can compare the whole
    // sequence of requests at once.
    void addNewPhoto() override { asked << "add"; }
    void checkPhotoDetailWithEidt(int index, bool isEdit) override {
        // Formats "browse <index>" and adds " editing" in edit mode. For example, (1, true) gives
        // "browse 1 editing".
        asked << QStringLiteral("browse %1%2").arg(index).arg(isEdit ? " editing" : "");
    }
    QStringList asked;
};

// An empty profile table, so the header lies in a scroll view as on the profile screens.
struct NoRows : uikit::TableViewDataSource {
    // With zero rows the table has no cell to ask for, so cellForRow just answers null.
    int numberOfRowsInSection(uikit::TableView&, int) override { return 0; }
    uikit::TableViewCell* cellForRow(uikit::TableView&, const uikit::IndexPath&) override {
        return nullptr;
    }
};

// A window with a profile table whose header shows an album of numbered photos: number 0 is
// the avatar.
template <typename Header>
struct HeaderScreen {
    explicit HeaderScreen(int photos) {
        // The resource path is set before any view is built, so anything the header loads comes
        // from the build's resources folder. The destructor clears it again.
        foundation::Bundle::mainBundle().setResourcePath(MIREVAL_BINARY_DIR "/resources");
        // The album is shared with the header through setUserPhotosInfo. order() later reads this
        // same vector, so it also shows the add item that the header puts in it.
        album = std::make_shared<UserPhotoAlbum>();
        for (int number = 0; number < photos; ++number)
            album->push_back(photo(number));
        table = new uikit::TableView(QRectF(0, 0, 320, 480), uikit::TableView::Style::Grouped);
        table->setDataSource(&rows);
        header = new Header(QRectF(0, 0, 320, 182));
        header->setBackgroundColor(Qt::gray);
        header->setDelegate(&screen);
        header->nickNameLab()->setText("小明");
        header->nickNameLab()->setTextColor(Qt::white);
        // Only the own header gets an avatar photo. The if constexpr branch is not compiled for
        // FriendInfoView, so that type needs no setAvatarInfo.
        if constexpr (std::is_same_v<Header, UserInfoView>) {
            // front() on an empty vector is undefined, so the empty album skips the avatar.
            if (!album->empty())
                header->setAvatarInfo(album->front());
        }
        header->setUserPhotosInfo(album);
        table->setTableHeaderView(header);
        window.setRootView(table);
        window.makeKeyAndVisible();
        // The wait confirms the window is on screen. processEvents then flushes pending work, so
        // each test starts from a laid-out header.
        EXPECT_TRUE(QTest::qWaitForWindowExposed(&window));
        QCoreApplication::processEvents();
    }
    // Runs before the members are destroyed, so the window and views still exist when the path is
    // cleared.
    ~HeaderScreen() { foundation::Bundle::mainBundle().setResourcePath({}); }

    UserPhotoInfoPtr photo(int number) {
        // Writes a 76×76 picture filled with the number's colour and labelled with the number into
        // the temporary folder. Photo 3, for example, becomes "<folder>/3.png" with hash "hash3".
        auto info = std::make_shared<UserPhotoInfo>();
        info->photoHash = QStringLiteral("hash%1").arg(number);
        info->photoPath = folder.filePath(QStringLiteral("%1.png").arg(number));
        QImage pixels(76, 76, QImage::Format_RGB32);
        pixels.fill(colourOf(number));
        QPainter painter(&pixels);
        painter.drawText(pixels.rect(), Qt::AlignCenter, QString::number(number));
        painter.end();
        pixels.save(info->photoPath);
        return info;
    }

    // Null whenever the header shows the no-photo picture instead of a grid, which the tests check
    // for.
    GridView* grid() const { return header->userPhotosView(); }
    // The album as the numbers of its photos; "+" for the add item.
    QStringList order() const {
        // mid(4) drops the "hash" prefix, so "hash12" reads "12". The add item has no number and
        // reads "+".
        QStringList numbers;
        for (const UserPhotoInfoPtr& info : *album)
            numbers << (info->isAddObjectBtn ? QStringLiteral("+") : info->photoHash.mid(4));
        return numbers;
    }
    QPoint centreOf(int position) const {
        // Item origins are in the grid's content coordinates. Adding (38, 38) aims at the item's
        // middle, and subtracting the content offset turns the point into the grid's visible
        // coordinates. For example, origin (8, 0) with no scroll gives (46, 38).
        QPointF origin = grid()->layoutStrategy()->originForItemAtPosition(position);
        return (origin + QPointF(38, 38) - grid()->contentOffset()).toPoint();
    }
    // The avatar's centre in the grid's coordinates.
    QPoint avatarInGrid() const {
        // Subtracts the grid's frame origin from the avatar's centre. For example, a centre of
        // (46, 142) with the grid at (0, 100) gives (46, 42), a point above the grid's own items.
        return header->userAvatarView()->frame().center().toPoint() -
               grid()->frame().topLeft().toPoint();
    }
    // The colour in the middle of a grid position's picture.
    QRgb shownAt(int position) const {
        // A position without a loaded cell answers 0, which never equals a colourOf value because
        // those carry full alpha. Pixel (5, 5) is sampled near the corner, away from the centred
        // number.
        GridViewCell* cell = grid()->cellForItemAtIndex(position);
        if (cell == nullptr)
            return 0;
        return cell->getImageView()->image().qImage().pixel(5, 5);
    }
    QRgb avatarColour() const { return header->userAvatarView()->image().qImage().pixel(5, 5); }
    bool pickUp(int position) {
        // The press stays down after this returns, so later mouseMove and mouseRelease calls drag
        // the picked item. The result is false if no moving item appears within the wait.
        QTest::mousePress(grid(), Qt::LeftButton, {}, centreOf(position));
        return QTest::qWaitFor([this] { return grid()->movingItem() != nullptr; },
                               kWaitMilliseconds);
    }
    // Holds a press on `position` until twice the pick-up time has passed.
    void holdPastPickUpTime(int position) {
        // A second recognizer with twice the grid's pick-up duration fires only after the grid's
        // own long press could have started. Because it does not cancel touches, the grid still
        // gets the press.
        auto* watcher = new uikit::LongPressGestureRecognizer();
        watcher->setMinimumPressDuration(grid()->minimumPressDuration() * 2);
        watcher->setCancelsTouchesInView(false);
        bool held = false;
        // held is a local captured by reference, so the recognizer is removed below before the
        // function returns.
        watcher->addTarget(nullptr, [&held](uikit::GestureRecognizer*) { held = true; });
        grid()->addGestureRecognizer(watcher);
        QTest::mousePress(grid(), Qt::LeftButton, {}, centreOf(position));
        EXPECT_TRUE(QTest::qWaitFor([&held] { return held; }, kWaitMilliseconds));
        grid()->removeGestureRecognizer(watcher);
    }
    // Grid cells that lie anywhere but in the grid.
    int strandedCells() const {
        int stranded = 0;
        // The template keyword is needed because header has a dependent type. A cell counts as
        // stranded when it is a child of the header but not inside the grid, for example a dropped
        // cell left lying over the header.
        for (GridViewCell* cell : header->template findChildren<GridViewCell*>())
            if (!grid()->isAncestorOf(cell))
                ++stranded;
        return stranded;
    }

    // Declared first, so it is destroyed last: the photo files outlive the window and views that
    // show them.
    QTemporaryDir folder;
    UserPhotoAlbumPtr album;
    // The header keeps pointers to screen and rows through setDelegate and setDataSource. Both are
    // declared before window, so they outlive it.
    ProfileScreen screen;
    NoRows rows;
    uikit::Window window;
    uikit::TableView* table;
    Header* header;
};

using OwnHeader = HeaderScreen<UserInfoView>;
using OtherHeader = HeaderScreen<FriendInfoView>;

TEST(ProfileHeaderViewTest, AnAlbumWithoutPhotosShowsTheNoPhotoPictureNeverAnEmptyGrid) {
    // With one photo, that photo is only the avatar. The grid holds the photos after the avatar,
    // so zero and one photo both leave it empty.
    for (int photos : {0, 1}) {
        SCOPED_TRACE(photos);
        OwnHeader own(photos);
        OtherHeader other(photos);
        for (ProfileHeaderView* header : {static_cast<ProfileHeaderView*>(own.header),
                                          static_cast<ProfileHeaderView*>(other.header)}) {
            EXPECT_EQ(header->userPhotosView(), nullptr);
            ASSERT_NE(header->noPhotoView(), nullptr);
            // The no-photo picture takes a fixed 76×76 box at (8, 104) in both header kinds.
            EXPECT_EQ(header->noPhotoView()->frame(), QRectF(8, 104, 76, 76));
            ASSERT_NE(header->hintView(), nullptr);
            EXPECT_FALSE(header->hintView()->isHidden());
        }
        EXPECT_TRUE(mireval::test::screenshotShows(
            &own.window, QStringLiteral("profile_header_no_photo_%1").arg(photos),
            {own.header->noPhotoView(), own.header->hintView(), own.header->userAvatarView(),
             own.header->editMark()}));
    }
    // A photo comes and goes again.
    OwnHeader screen(1);
    // A second photo gives the grid one item, because photo 0 stays out of it as the avatar.
    screen.album->push_back(screen.photo(1));
    screen.header->setUserPhotosInfo(screen.album);
    ASSERT_NE(screen.grid(), nullptr);
    EXPECT_EQ(screen.grid()->numberOfItems(), 1);
    EXPECT_EQ(screen.header->noPhotoView(), nullptr);
    // Back to only the avatar: the grid goes away and the no-photo picture returns.
    screen.album->pop_back();
    screen.header->setUserPhotosInfo(screen.album);
    EXPECT_EQ(screen.grid(), nullptr);
    EXPECT_NE(screen.header->noPhotoView(), nullptr);
}

TEST(ProfileHeaderViewTest, EditModeAppendsTheAddItemWhileThereIsRoomAndLeavingRemovesIt) {
    struct Case {
        int photos;
        QStringList editing;  // the album in edit mode
        QStringList after;    // and after leaving it
        bool gridAfter;
    };
    // Eight photos leave no room, so the add item is not appended and the album reads the same in
    // and out of edit mode.
    const Case cases[] = {
        {0, {"+"}, {}, false},
        {1, {"0", "+"}, {"0"}, false},
        {4, {"0", "1", "2", "3", "+"}, {"0", "1", "2", "3"}, true},
        {7, {"0", "1", "2", "3", "4", "5", "6", "+"}, {"0", "1", "2", "3", "4", "5", "6"}, true},
        {8,
         {"0", "1", "2", "3", "4", "5", "6", "7"},
         {"0", "1", "2", "3", "4", "5", "6", "7"},
         true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.photos);
        OwnHeader screen(c.photos);
        screen.header->setIsEdit(true);
        // Calling setIsEdit(true) a second time must not append a second add item.
        screen.header->setIsEdit(true);  // once more: still one add item
        EXPECT_EQ(screen.order(), c.editing);
        ASSERT_NE(screen.grid(), nullptr);
        EXPECT_EQ(screen.header->noPhotoView(), nullptr);
        const int items = screen.grid()->numberOfItems();
        // The grid leaves out the avatar, except in an empty album, where the add item alone fills
        // it. For example, 4 photos give five album entries and four items: 1, 2, 3 and +.
        EXPECT_EQ(items, c.photos == 0 ? 1 : int(c.editing.size()) - 1);
        // The photos rock for moving; the add item is fixed.
        for (int position = 0; position < items; ++position) {
            // A cell may not be loaded until its item is scrolled into view. Without scrolling,
            // cellForItemAtIndex could answer null.
            screen.grid()->scrollToObjectAtIndex(position, GridView::ScrollPosition::None, false);
            GridViewCell* cell = screen.grid()->cellForItemAtIndex(position);
            ASSERT_NE(cell, nullptr) << position;
            // Grid position p shows album index p + 1, because the avatar is skipped. In an empty
            // album, position 0 is album index 0, the add item.
            const bool addItem = c.editing.value(c.photos == 0 ? position : position + 1) == "+";
            EXPECT_EQ(cell->canMove(), !addItem) << position;
        }

        // Leaving edit mode drops the add item. With a single photo, the grid disappears again.
        screen.header->setIsEdit(false);
        EXPECT_EQ(screen.order(), c.after);
        EXPECT_EQ(screen.grid() != nullptr, c.gridAfter);
        EXPECT_EQ(screen.header->noPhotoView() != nullptr, !c.gridAfter);
        if (c.gridAfter) {
            EXPECT_EQ(screen.grid()->numberOfItems(), c.photos - 1);
            screen.grid()->scrollToObjectAtIndex(0, GridView::ScrollPosition::None, false);
            // Forces layout so that cell 0 reflects the non-editing state before canMove is
            // checked.
            screen.grid()->layoutIfNeeded();
            ASSERT_NE(screen.grid()->cellForItemAtIndex(0), nullptr);
            EXPECT_FALSE(screen.grid()->cellForItemAtIndex(0)->canMove());
        }
    }
}

TEST(ProfileHeaderViewTest, TapsOpenTheBrowserAtTheAlbumIndexAndTheAddItemAdds) {
    OwnHeader own(3);
    // Position 1 is album index 2, hence "browse 2". In edit mode, position 0 is album index 1 and
    // position 2 is the add item after photos 1 and 2.
    QTest::mouseClick(own.grid(), Qt::LeftButton, {}, own.centreOf(1));
    own.header->setIsEdit(true);
    QTest::mouseClick(own.grid(), Qt::LeftButton, {}, own.centreOf(0));
    QTest::mouseClick(own.grid(), Qt::LeftButton, {}, own.centreOf(2));  // the add item
    EXPECT_EQ(own.screen.asked, (QStringList{"browse 2", "browse 1 editing", "add"}));

    // An empty album in edit mode: the add item alone, without an avatar before it.
    OwnHeader empty(0);
    empty.header->setIsEdit(true);
    QTest::mouseClick(empty.grid(), Qt::LeftButton, {}, empty.centreOf(0));
    EXPECT_EQ(empty.screen.asked, QStringList{"add"});

    OtherHeader other(4);
    // The friend header skips the avatar as well, so position 2 opens album index 3.
    QTest::mouseClick(other.grid(), Qt::LeftButton, {}, other.centreOf(2));
    EXPECT_EQ(other.screen.asked, QStringList{"browse 3"});
}

TEST(ProfileHeaderViewTest, APhotoDroppedOnTheAvatarBecomesTheAvatar) {
    OwnHeader screen(4);
    screen.header->setIsEdit(true);
    ASSERT_EQ(screen.order(), (QStringList{"0", "1", "2", "3", "+"}));
    // Position 1 holds photo "2". While it is held, the table's scrolling is turned off.
    ASSERT_TRUE(screen.pickUp(1));
    EXPECT_FALSE(screen.table->isScrollEnabled());
    // Setting the border to white first lets the test see it turn blue while the photo hovers over
    // the avatar, and back to white after the drop.
    screen.header->userAvatarView()->setBorderColor(Qt::white);
    QTest::mouseMove(screen.grid(), screen.centreOf(1) + QPoint(0, -40));
    QTest::mouseMove(screen.grid(), screen.avatarInGrid());
    EXPECT_TRUE(screen.grid()->replaceWithAvatar());
    EXPECT_EQ(screen.header->userAvatarView()->borderColor(), QColor(Qt::blue));
    EXPECT_TRUE(mireval::test::screenshotShows(
        &screen.window, "profile_header_avatar_drop",
        {screen.header->userAvatarView(), screen.grid()->movingItem()}));

    QTest::mouseRelease(screen.grid(), Qt::LeftButton, {}, screen.avatarInGrid());
    // The dropped photo and the avatar trade places: 0, 1, 2, 3 becomes 2, 1, 0, 3.
    EXPECT_EQ(screen.order(), (QStringList{"2", "1", "0", "3", "+"}));
    EXPECT_EQ(screen.header->avatarInfo(), screen.album->front());
    EXPECT_EQ(screen.avatarColour(), colourOf(2));
    EXPECT_EQ(screen.header->userAvatarView()->borderColor(), QColor(Qt::white));
    EXPECT_FALSE(screen.grid()->replaceWithAvatar());
    EXPECT_TRUE(screen.table->isScrollEnabled());
    // The former avatar took the dragged photo's place; the others kept theirs.
    EXPECT_EQ(screen.shownAt(0), colourOf(1));
    // The grid now shows photos 1, 0 and 3 at positions 0 to 2.
    EXPECT_EQ(screen.shownAt(1), colourOf(0));
    EXPECT_EQ(screen.shownAt(2), colourOf(3));
    EXPECT_EQ(screen.strandedCells(), 0);
    // A drag is neither a tap nor a browse, so the screen receives no request.
    EXPECT_TRUE(screen.screen.asked.isEmpty());
    EXPECT_TRUE(mireval::test::screenshotShows(
        &screen.window, "profile_header_new_avatar",
        {screen.header->userAvatarView(), screen.grid()->cellForItemAtIndex(1)}));
}

TEST(ProfileHeaderViewTest, ADropOnTheAvatarThatCannotBeTakenChangesNothing) {
    const QStringList start{"0", "1", "2", "+"};
    {
        SCOPED_TRACE("the add item held over the avatar");
        OwnHeader screen(3);
        screen.header->setIsEdit(true);
        // Position 2 is the add item, which cannot be picked up even when held past the pick-up
        // time.
        screen.holdPastPickUpTime(2);
        EXPECT_EQ(screen.grid()->movingItem(), nullptr);
        QTest::mouseMove(screen.grid(), screen.avatarInGrid());
        QTest::mouseRelease(screen.grid(), Qt::LeftButton, {}, screen.avatarInGrid());
        EXPECT_EQ(screen.order(), start);
        EXPECT_TRUE(screen.screen.asked.isEmpty());
        EXPECT_EQ(screen.avatarColour(), colourOf(0));
    }
    {
        SCOPED_TRACE("a photo dragged across the add item stays before it");
        OwnHeader screen(3);
        screen.header->setIsEdit(true);
        ASSERT_TRUE(screen.pickUp(0));
        // Photo 1, at position 0, is dragged onto the add item's position. The add item must still
        // end up last.
        QTest::mouseMove(screen.grid(), screen.centreOf(2));
        QTest::mouseRelease(screen.grid(), Qt::LeftButton, {}, screen.centreOf(2));
        EXPECT_EQ(screen.order().last(), "+");
        EXPECT_EQ(screen.avatarColour(), colourOf(0));
    }
    {
        SCOPED_TRACE("the album lost the photo while it was dragged");
        OwnHeader screen(3);
        screen.header->setIsEdit(true);
        // Position 1 holds photo 2, album index 2. Shrinking the album to two entries puts that
        // index outside it before the drop.
        ASSERT_TRUE(screen.pickUp(1));
        QTest::mouseMove(screen.grid(), screen.avatarInGrid());
        ASSERT_TRUE(screen.grid()->replaceWithAvatar());
        // The screen deleted the last photos meanwhile: the dragged one is outside the album.
        screen.album->resize(2);
        // The drop is abandoned: the avatar stays photo 0, the flag clears, the border turns white
        // again and scrolling comes back.
        QTest::mouseRelease(screen.grid(), Qt::LeftButton, {}, screen.avatarInGrid());
        EXPECT_EQ(screen.order(), (QStringList{"0", "1"}));
        EXPECT_EQ(screen.header->avatarInfo(), screen.album->front());
        EXPECT_EQ(screen.avatarColour(), colourOf(0));
        EXPECT_EQ(screen.header->userAvatarView()->borderColor(), QColor(Qt::white));
        EXPECT_FALSE(screen.grid()->replaceWithAvatar());
        // The dropped cell went back to the grid instead of lying over the header.
        EXPECT_EQ(screen.strandedCells(), 0);
        EXPECT_TRUE(screen.table->isScrollEnabled());
    }
    {
        SCOPED_TRACE("the grid reports the add item dropped on the avatar");
        OwnHeader screen(3);
        screen.header->setIsEdit(true);
        GridView& grid = *screen.grid();
        // Calls the header's sorting-delegate method directly, with the replace flag set and the
        // add item's cell, a combination a real drag cannot produce.
        grid.setReplaceWithAvatar(true);
        static_cast<GridViewSortingDelegate*>(screen.header)
            ->didEndMovingCell(grid, grid.cellForItemAtIndex(2));
        EXPECT_EQ(screen.order(), start);
        EXPECT_EQ(screen.header->avatarInfo(), screen.album->front());
        EXPECT_FALSE(grid.replaceWithAvatar());
    }
    {
        SCOPED_TRACE("a photo taken off the avatar before the drop");
        OwnHeader screen(3);
        screen.header->setIsEdit(true);
        ASSERT_TRUE(screen.pickUp(0));
        QTest::mouseMove(screen.grid(), screen.avatarInGrid());
        // Moving off the avatar clears the replace flag before release, so the drop lands back in
        // the grid.
        QTest::mouseMove(screen.grid(), screen.centreOf(0));
        EXPECT_FALSE(screen.grid()->replaceWithAvatar());
        EXPECT_EQ(screen.header->userAvatarView()->borderColor(), QColor(Qt::white));
        QTest::mouseRelease(screen.grid(), Qt::LeftButton, {}, screen.centreOf(0));
        // The dropped item settles after the release, so the test polls until no moving item is
        // left.
        ASSERT_TRUE(QTest::qWaitFor([&] { return screen.grid()->movingItem() == nullptr; },
                                    kWaitMilliseconds));
        EXPECT_EQ(screen.order(), start);
        EXPECT_EQ(screen.avatarColour(), colourOf(0));
    }
}

TEST(ProfileHeaderViewTest, AnotherUsersHeaderIsReadOnly) {
    OtherHeader screen(3);
    EXPECT_EQ(screen.header->getNickNameLab()->textColor(), QColor(Qt::white));
    // Repeated calls must return the same logo view, not a new one each time.
    uikit::ImageView* logo = screen.header->getModleLogo();
    EXPECT_EQ(screen.header->getModleLogo(), logo);
    EXPECT_EQ(logo->frame(), QRectF(290, 25, 20, 20));
    // Photos in another user's header cannot be picked up, and no cell can move.
    screen.holdPastPickUpTime(0);
    EXPECT_EQ(screen.grid()->movingItem(), nullptr);
    QTest::mouseRelease(screen.grid(), Qt::LeftButton, {}, screen.centreOf(0));
    EXPECT_EQ(screen.order(), (QStringList{"0", "1", "2"}));
    EXPECT_FALSE(screen.grid()->cellForItemAtIndex(0)->canMove());
    screen.header->setSignatureText("今天天气不错");
    EXPECT_TRUE(mireval::test::screenshotShows(
        &screen.window, "friend_info_header",
        {screen.header->getUserAvatarView(), screen.header->getNickNameLab(),
         screen.header->signatureLabel(), screen.grid()->cellForItemAtIndex(1)}));
}

TEST(ProfileHeaderViewTest, TheSignatureFitsItsBoxAndTheOwnHeaderInvitesOne) {
    OwnHeader screen(2);
    // The own header shows the invitation text when there is no signature, and also after an empty
    // one is set.
    EXPECT_EQ(screen.header->signatureLabel()->text(), "说点什么吧...");
    screen.header->setSignatureText(QString());
    EXPECT_EQ(screen.header->signatureLabel()->text(), "说点什么吧...");
    screen.header->setSignatureText("短");
    const QRectF shortBox = screen.header->signatureLabel()->frame();
    EXPECT_EQ(shortBox.topLeft(), QPointF(96, 42));
    // Forty wide characters wrap within the box. The top left stays at (96, 42), the height grows,
    // and the box stays within 176 × 50.
    screen.header->setSignatureText(QString(40, QChar(u'长')));
    const QRectF longBox = screen.header->signatureLabel()->frame();
    EXPECT_EQ(longBox.topLeft(), QPointF(96, 42));
    EXPECT_GT(longBox.height(), shortBox.height());
    EXPECT_LE(longBox.width(), 176);
    EXPECT_LE(longBox.height(), 50);
    EXPECT_TRUE(mireval::test::screenshotShows(
        &screen.window, "user_info_header",
        {screen.header->signatureLabel(), screen.header->userAvatarView(),
         screen.grid()->cellForItemAtIndex(0), screen.header->hintView()}));
}

}  // namespace
