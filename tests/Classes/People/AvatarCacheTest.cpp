// The wall's tiles decode each avatar once, at their own pixels: a tile shown again reuses the
// decoded picture, a picture the core rewrote under the same name is read anew, the cache keeps
// only as many as it may, and a file that cannot be read leaves the default avatar of the
// person's sex. A tile decodes its avatar when drawn, a few tiles a turn of the event loop.
// The wall's list rows decode through the same cache at their own size.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QImage>
#include <QTemporaryDir>

#include <memory>
#include <vector>

#include "Classes/Widgets/AvatarCache.h"
#include "Classes/People/PhotoView.h"
#include "Classes/People/PhotoViewListStyleCell.h"
#include "platform/uikit/ImageView.h"
#include "platform/foundation/Bundle.h"

namespace {

// A 480 x 360 JPEG of one colour, as a phone's camera gives a picture (not square).
void writePicture(const QString& path, const QColor& colour) {
    QImage picture(480, 360, QImage::Format_RGB32);
    picture.fill(colour);
    ASSERT_TRUE(picture.save(path, "JPEG", 90));
}

bool near(const QColor& shown, const QColor& expected) {
    return std::abs(shown.red() - expected.red()) < 12 &&
           std::abs(shown.green() - expected.green()) < 12 &&
           std::abs(shown.blue() - expected.blue()) < 12;
}

// What the tile shows once drawn, in a turn of the event loop of its own.
uikit::Image drawn(PhotoView& tile) {
    QCoreApplication::processEvents();
    tile.grab();
    return tile.image();
}

UserObjectInfo personWithAvatar(const QString& phone, const QString& path) {
    UserObjectInfo user;
    user.phoneNumber = phone;
    user.nickname = phone;
    user.userIconPath = path;
    user.alreadyGetInfo = true;
    return user;
}

TEST(AvatarCacheTest, ATileShowsItsAvatarDecodedOnceAtItsPixelsUntilTheFileChanges) {
    QTemporaryDir folder;
    const QString path = folder.filePath("avatar_13900000001.jpg");
    writePicture(path, Qt::red);
    auto avatars = std::make_shared<AvatarCache>();
    PhotoView tile(QRectF(1, 1, 78, 78));
    tile.setAvatarCache(avatars);

    tile.setUserInfo(personWithAvatar("13900000001", path));
    EXPECT_TRUE(tile.avatarPending()) << "decoded before the tile was drawn";
    const uikit::Image first = drawn(tile);
    ASSERT_FALSE(first.isNull());
    EXPECT_FALSE(tile.avatarPending());
    // Stretched to the tile, as the tile fills itself with its picture, at the screen's pixels.
    const double scale = tile.devicePixelRatioF();
    EXPECT_EQ(first.size(), QSizeF(78, 78));
    EXPECT_EQ(first.qImage().size(), (QSizeF(78, 78) * scale).toSize());
    EXPECT_TRUE(near(first.qImage().pixelColor(10, 10), Qt::red));

    // Shown again (the wall reloaded, the row came back on screen): the same pixels, at once.
    tile.setUserInfo(std::nullopt);
    tile.setUserInfo(personWithAvatar("13900000001", path));
    EXPECT_FALSE(tile.avatarPending());
    EXPECT_EQ(tile.image().qImage().cacheKey(), first.qImage().cacheKey());
    EXPECT_EQ(avatars->count(), 1);

    // The core wrote the person's new avatar under the same name.
    writePicture(path, Qt::blue);
    QFile(path).setFileTime(QDateTime::currentDateTime().addSecs(5),
                            QFileDevice::FileModificationTime);
    tile.setUserInfo(personWithAvatar("13900000001", path));
    EXPECT_TRUE(near(drawn(tile).qImage().pixelColor(10, 10), Qt::blue));
    EXPECT_EQ(avatars->count(), 1);
}

TEST(AvatarCacheTest, KeepsNoMoreThanItsCapacityAndGivesNothingForAnUnreadableFile) {
    QTemporaryDir folder;
    AvatarCache avatars(2);
    const QColor colours[] = {Qt::red, Qt::green, Qt::blue};
    for (int i = 0; i < 3; ++i) {
        const QString path = folder.filePath(QStringLiteral("%1.jpg").arg(i));
        writePicture(path, colours[i]);
        const uikit::Image shown = avatars.avatar(path, QSize(78, 78), 1);
        ASSERT_FALSE(shown.isNull());
        EXPECT_TRUE(near(shown.qImage().pixelColor(39, 39), colours[i])) << i;
    }
    EXPECT_EQ(avatars.count(), 2);
    // The first went out to make room; asked for again it is read again.
    EXPECT_TRUE(
        near(avatars.avatar(folder.filePath("0.jpg"), QSize(78, 78), 1).qImage().pixelColor(39, 39),
             Qt::red));
    EXPECT_EQ(avatars.count(), 2);

    // Missing, not a picture, empty.
    QFile broken(folder.filePath("broken.jpg"));
    ASSERT_TRUE(broken.open(QIODevice::WriteOnly));
    broken.write("not a picture at all");
    broken.close();
    for (const QString& path :
         {folder.filePath("none.jpg"), folder.filePath("broken.jpg"), QString(), folder.path()})
        EXPECT_TRUE(avatars.avatar(path, QSize(78, 78), 1).isNull()) << path.toStdString();

    // A tile whose person's avatar cannot be read shows the default avatar of their sex.
    foundation::Bundle::mainBundle().setResourcePath(MIREVAL_BINARY_DIR "/resources");
    PhotoView tile(QRectF(1, 1, 78, 78));
    tile.setAvatarCache(std::make_shared<AvatarCache>());
    UserObjectInfo woman = personWithAvatar("13900000002", folder.filePath("broken.jpg"));
    woman.userSex = 2;
    tile.setUserInfo(woman);
    EXPECT_EQ(tile.image().qImage(), uikit::Image::named("avatar_female.png").qImage());
}

TEST(AvatarCacheTest, TilesDrawnTogetherDecodeAFewATurnShowingTheDefaultMeanwhile) {
    foundation::Bundle::mainBundle().setResourcePath(MIREVAL_BINARY_DIR "/resources");
    QTemporaryDir folder;
    auto avatars = std::make_shared<AvatarCache>();
    // A row of tiles whose lookups were all answered in one turn.
    std::vector<std::unique_ptr<PhotoView>> tiles;
    for (int i = 0; i < 7; ++i) {
        const QString path = folder.filePath(QStringLiteral("%1.jpg").arg(i));
        writePicture(path, Qt::darkBlue);
        tiles.push_back(std::make_unique<PhotoView>(QRectF(1, 1, 78, 78)));
        tiles.back()->setAvatarCache(avatars);
        tiles.back()->setUserInfo(personWithAvatar(QString::number(13900000010LL + i), path));
    }
    const QImage male = uikit::Image::named("avatar_male.png").qImage();
    QCoreApplication::processEvents();
    // Drawn in one pass: a few decode, the others show the default avatar for now.
    for (auto& tile : tiles)
        tile->grab();
    int decoded = 0;
    for (auto& tile : tiles) {
        decoded += tile->avatarPending() ? 0 : 1;
        if (tile->avatarPending())
            EXPECT_EQ(tile->image().qImage(), male);
    }
    EXPECT_EQ(decoded, AvatarCache::DecodesPerTurn);
    // The following turns decode the rest, each drawing what it decoded.
    for (int turn = 0; turn < 7 && decoded < 7; ++turn) {
        QCoreApplication::processEvents();
        decoded = 0;
        for (auto& tile : tiles) {
            tile->grab();
            decoded += tile->avatarPending() ? 0 : 1;
        }
    }
    for (auto& tile : tiles)
        EXPECT_TRUE(near(tile->image().qImage().pixelColor(39, 39), Qt::darkBlue));
    EXPECT_EQ(avatars->count(), 7);
}

TEST(AvatarCacheTest, AListRowDecodesThroughTheWallsCacheAtItsOwnSize) {
    QTemporaryDir folder;
    const QString path = folder.filePath("avatar_13900000003.jpg");
    writePicture(path, Qt::darkGreen);
    const UserObjectInfo person = personWithAvatar("13900000003", path);
    auto avatars = std::make_shared<AvatarCache>();
    PhotoView tile(QRectF(1, 1, 78, 78));
    tile.setAvatarCache(avatars);
    tile.setUserInfo(person);
    drawn(tile);
    PhotoViewListStyleCell row;
    row.setAvatarCache(avatars);
    row.setUserInfo(person);

    // The row's own size beside the tile's, both kept.
    const double scale = row.devicePixelRatioF();
    const double side = PhotoViewListStyleCell::AvatarSide;
    const QImage shown = row.avatarView()->image().qImage();
    EXPECT_EQ(shown.size(), (QSizeF(side, side) * scale).toSize());
    EXPECT_TRUE(near(shown.pixelColor(shown.width() / 2, shown.height() / 2), Qt::darkGreen));
    EXPECT_EQ(avatars->count(), 2);
    // Shown again (the row reused for the same person): the same pixels, nothing read anew.
    row.setUserInfo(personWithAvatar("13900000004", QString()));
    row.setUserInfo(person);
    EXPECT_EQ(row.avatarView()->image().qImage().cacheKey(), shown.cacheKey());
    EXPECT_EQ(avatars->count(), 2);

    // A row without the wall's cache still decodes no larger than it shows the picture.
    PhotoViewListStyleCell alone;
    alone.setUserInfo(person);
    const QSize pixels = alone.avatarView()->image().qImage().size();
    EXPECT_LE(pixels.width(), int(side * scale));
    EXPECT_LE(pixels.height(), int(side * scale));
    EXPECT_FALSE(pixels.isEmpty());
}

}  // namespace
