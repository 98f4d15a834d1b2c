// A room's member pictures over a real database file and real picture files: kept for every row
// of a member, and read again at once when the member's picture changes, in the store or on
// disk; a new unread count changes nothing.
#include <gtest/gtest.h>

#include <QColor>
#include <QCoreApplication>
#include <QDir>
#include <QImage>

#include "Classes/Chat/MemberAvatars.h"
#include "Classes/Store/ContactsTable.h"
#include "platform/coredata/ManagedObjectContext.h"
#include "platform/uikit/Image.h"
#include "tests/Classes/Chat/ChatStoreTest.h"

namespace {

const QString kMember = QStringLiteral("13900000021");

class MemberAvatarsTest : public ChatStoreTest {
  protected:
    QString picture(const QString& name, const QColor& colour, int side = 60) {
        QImage image(side, side, QImage::Format_RGB32);
        image.fill(colour);
        EXPECT_TRUE(QDir().mkpath(folders.path()));
        const QString path = folders.path() + "/" + name + ".png";
        EXPECT_TRUE(image.save(path));
        return path;
    }
    static QColor centre(const uikit::Image& image) {
        const QImage pixels = image.qImage();
        return pixels.isNull() ? QColor()
                               : pixels.pixelColor(pixels.width() / 2, pixels.height() / 2);
    }
    coredata::ManagedObjectPtr storeMember(const QString& iconPath) {
        auto row = db().insertNewRecodeToTable(
            ContactsTable::EntityName,
            {{"UserJid", kMember + "@host"}, {"PhoneNumber", kMember}, {"Icon_URL", iconPath}});
        EXPECT_TRUE(db().objectContext()->save(nullptr));
        return row;
    }
    void save() { ASSERT_TRUE(db().objectContext()->save(nullptr)); }
    // Lets the event loop go round: a new turn's decodes.
    static void nextTurn() { QCoreApplication::processEvents(); }
};

TEST_F(MemberAvatarsTest, AChangedPictureShowsAtOnceAndAnUnreadCountChangesNothing) {
    const auto row = storeMember(picture("red", Qt::red));
    int changes = 0;
    MemberAvatars avatars(db(), [&] { ++changes; });
    EXPECT_EQ(centre(avatars.avatarOfNumber(kMember)), QColor(Qt::red));
    EXPECT_EQ(centre(avatars.avatarOfNumber(kMember)), QColor(Qt::red));
    EXPECT_EQ(avatars.count(), 1);

    // A text's unread count changes the contact's row, not its picture.
    row->setValue("NewMessageCount", 3);
    save();
    EXPECT_EQ(changes, 0);

    // A new picture in the profile: the screen is told, and the next row shows it.
    row->setValue("Icon_URL", picture("blue", Qt::blue));
    save();
    EXPECT_EQ(changes, 1);
    nextTurn();
    EXPECT_EQ(centre(avatars.avatarOfNumber(kMember)), QColor(Qt::blue));

    // The same file written again with another picture, saved with the profile.
    picture("blue", Qt::green, 64);
    row->setValue("Signature", "new");
    save();
    EXPECT_EQ(changes, 2);
    nextTurn();
    EXPECT_EQ(centre(avatars.avatarOfNumber(kMember)), QColor(Qt::green));

    // Taken from the roster: the default picture.
    db().objectContext()->deleteObject(row);
    save();
    EXPECT_EQ(changes, 3);
    nextTurn();
    EXPECT_EQ(centre(avatars.avatarOfNumber(kMember)),
              centre(uikit::Image::named("friend_icon.png")));
}

// A page of rows of many members decodes a few pictures a turn: the others show the default
// picture, and the screen is told once on a later turn, when the next few are decoded.
TEST_F(MemberAvatarsTest, APageOfMembersDecodesAFewPicturesATurn) {
    QStringList numbers;
    for (int i = 0; i < 5; ++i) {
        const QString number = QStringLiteral("1390000010%1").arg(i);
        db().insertNewRecodeToTable(ContactsTable::EntityName,
                                    {{"UserJid", number + "@host"},
                                     {"PhoneNumber", number},
                                     {"Icon_URL", picture("red" + number, Qt::red)}});
        numbers << number;
    }
    save();
    int changes = 0;
    MemberAvatars avatars(db(), [&] { ++changes; });
    const auto redOnes = [&] {
        int red = 0;
        for (const QString& number : numbers)
            red += centre(avatars.avatarOfNumber(number)) == QColor(Qt::red) ? 1 : 0;
        return red;
    };
    EXPECT_EQ(redOnes(), MemberAvatars::DecodesPerTurn);
    EXPECT_EQ(redOnes(), MemberAvatars::DecodesPerTurn) << "nothing more in the same turn";
    EXPECT_EQ(changes, 0);
    nextTurn();
    EXPECT_EQ(changes, 1);
    EXPECT_EQ(redOnes(), 2 * MemberAvatars::DecodesPerTurn);
    for (int turn = 0; turn < 3; ++turn) {
        nextTurn();
        redOnes();
    }
    EXPECT_EQ(redOnes(), 5);
}

TEST_F(MemberAvatarsTest, AMemberWhoBecomesAContactShowsItsPicture) {
    int changes = 0;
    MemberAvatars avatars(db(), [&] { ++changes; });
    EXPECT_EQ(centre(avatars.avatarOfNumber(kMember)),
              centre(uikit::Image::named("friend_icon.png")));
    storeMember(picture("red", Qt::red));
    EXPECT_EQ(changes, 1);
    nextTurn();
    EXPECT_EQ(centre(avatars.avatarOfNumber(kMember)), QColor(Qt::red));
}

}  // namespace
