// The people wall's list row: one cell reused for user after user shows each one's avatar, sex
// badge, age and photo mark, and nothing left over from the user before.
#include "Classes/People/PhotoViewListStyleCell.h"

#include <QDir>
#include <QTest>

#include "platform/foundation/Bundle.h"
#include "platform/foundation/DocumentsFolder.h"
#include "platform/uikit/ImageView.h"
#include "platform/uikit/Label.h"
#include "tests/support/ui/Screenshot.h"
#include "tests/support/ui/TestImages.h"

namespace {

// Drives one PhotoViewListStyleCell through a table of users in order and checks, after each
// setUserInfo call, that the avatar, sex badge, age label and photo mark match that user only; a
// second test draws a filled row and compares a screenshot. The shows helper compares images by
// their QImage cache key and treats a null view or a null image as not showing it. Because every
// step reuses the same cell, each step also checks that the previous user's badge, age or avatar
// did not stay behind.
bool shows(const uikit::ImageView* view, const uikit::Image& image) {
    return view && !view->image().isNull() &&
           view->image().qImage().cacheKey() == image.qImage().cacheKey();
}

// A null widget counts as not visible, so a cell that never created a badge or age label still
// meets an expectation of hidden.
bool visible(const QWidget* view) {
    return view && !view->isHidden();
}

class PhotoViewListStyleCellTest : public testing::Test {
  protected:
    void SetUp() override {
        // Points the main bundle at the build's resources folder before each test, ahead of the
        // named avatar and badge images the tests load.
        foundation::Bundle::mainBundle().setResourcePath(MIREVAL_BINARY_DIR "/resources");
    }
};

TEST_F(PhotoViewListStyleCellTest, AReusedCellShowsEachUserAndNothingOfTheOneBefore) {
    const QString iconPath = foundation::DocumentsFolder::pathFor("wall-avatar.png");
    // Writes a 60 by 60 dark green picture into the documents folder; the file step later reads
    // its centre pixel (30, 30), and the missing-file step appends .gone to this path so that no
    // file exists there.
    ASSERT_TRUE(mireval::test::filledImage(QSize(60, 60), Qt::darkGreen).qImage().save(iconPath));
    const uikit::Image male = uikit::Image::named("avatar_male.png");
    const uikit::Image female = uikit::Image::named("avatar_female.png");

    enum Badge { NoBadge, MaleBadge, FemaleBadge };
    struct Step {
        const char* what;
        UserObjectInfo user;
        const char* avatar;  // "male", "female" or "file"
        Badge badge;
        QString age;  // empty: hidden
        bool photoMark;
    };
    // Every user gets the same nickname and signature and a phone number ending in the sex digit,
    // so only sex, age, photo count and icon path change between steps.
    auto user = [](int sex, int age, int photos, const QString& icon = {}) {
        UserObjectInfo info;
        info.phoneNumber = "1380000000" + QString::number(sex);
        info.nickname = "Ann";
        info.signature = "Hello there";
        info.userSex = sex;
        info.age = age;
        info.photoCount = photos;
        info.userIconPath = icon;
        return info;
    };
    // Order matters: the unknown-sex step follows a man, so it checks that the badge is cleared,
    // and the sex 7 step follows a man of 40, so it checks that the badge is kept rather than
    // reset.
    const Step steps[] = {
        {"a woman of 25 without an avatar file, with photos", user(2, 25, 3), "female", FemaleBadge,
         "25岁", true},
        {"a man of 0 years: the age hides", user(1, 0, 3), "male", MaleBadge, {}, true},
        {"an unknown sex hides and clears the badge", user(0, 31, 0), "male", NoBadge, "31岁",
         false},
        {"a man again shows the badge again", user(1, 40, 0), "male", MaleBadge, "40岁", false},
        {"another sex value leaves the badge as it was", user(7, 40, 0), "male", MaleBadge, "40岁",
         false},
        {"an avatar file is shown", user(2, 19, 1, iconPath), "file", FemaleBadge, "19岁", true},
        {"a missing avatar file falls back", user(2, 19, 1, iconPath + ".gone"), "female",
         FemaleBadge, "19岁", true},
    };

    PhotoViewListStyleCell cell("listCell");
    cell.setFrame(QRectF(0, 0, 320, PhotoViewListStyleCell::Height));
    for (const Step& step : steps) {
        SCOPED_TRACE(step.what);
        cell.setUserInfo(step.user);
        const QString avatar = step.avatar;
        if (avatar == "file") {
            // The file case has no Image object to compare against, so the centre pixel of the
            // shown picture is checked against the fill colour.
            EXPECT_EQ(cell.avatarView()->image().qImage().pixelColor(30, 30),
                      QColor(Qt::darkGreen));
        } else {
            EXPECT_TRUE(shows(cell.avatarView(), avatar == "male" ? male : female));
        }
        EXPECT_EQ(cell.nameLabel()->text(), "Ann");
        EXPECT_EQ(cell.detailLabel()->text(), "Hello there");
        EXPECT_EQ(visible(cell.sexImage()), step.badge != NoBadge);
        if (step.badge != NoBadge) {
            const uikit::Image badge =
                uikit::Image::named(step.badge == MaleBadge ? "city_male.png" : "city_female.png");
            EXPECT_TRUE(shows(cell.sexImage(), badge));
            // Besides showing the right picture, the badge image must carry a left cap width of
            // 14.
            EXPECT_EQ(cell.sexImage()->image().leftCapWidth(), 14);
        } else if (cell.sexImage()) {
            EXPECT_TRUE(cell.sexImage()->image().isNull());
        }
        // The age label shows only when the step gives an age text; a user of age 0 expects it
        // hidden.
        EXPECT_EQ(visible(cell.ageLabel()), !step.age.isEmpty());
        if (!step.age.isEmpty())
            EXPECT_EQ(cell.ageLabel()->text(), step.age);
        EXPECT_EQ(visible(cell.photoMark()), step.photoMark);
    }
}

// Renders a woman of 23 with four photos in a white host 320 wide and compares it with the
// screenshot named people_wall_list_cell, passing the six cell parts listed.
TEST_F(PhotoViewListStyleCellTest, TheRowDrawsAvatarNamesBadgeAgeAndPhotoMark) {
    uikit::View host(QRectF(0, 0, 320, PhotoViewListStyleCell::Height));
    host.setBackgroundColor(Qt::white);
    auto* cell = new PhotoViewListStyleCell("listCell");
    host.addSubview(cell);
    cell->setFrame(host.bounds());
    UserObjectInfo user;
    user.phoneNumber = "13800000002";
    user.nickname = "Li Mei";
    user.signature = "Out with the camera";
    user.userSex = 2;
    user.age = 23;
    user.photoCount = 4;
    cell->setUserInfo(user);
    host.show();
    // Waits until the window is exposed and then forces layout, so the screenshot captures the
    // cell's final frames.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&host));
    cell->layoutIfNeeded();
    EXPECT_TRUE(
        mireval::test::screenshotShows(&host, "people_wall_list_cell",
                                       {cell->avatarView(), cell->nameLabel(), cell->detailLabel(),
                                        cell->sexImage(), cell->ageLabel(), cell->photoMark()}));
}

}  // namespace
