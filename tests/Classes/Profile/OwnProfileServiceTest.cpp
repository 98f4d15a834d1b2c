// The own profile screen in the whole program's window against the local service: a saved
// profile with a new photo is uploaded and published for real, and another user's login reads
// it back.
#include <gtest/gtest.h>

#include <QImage>
#include <QTest>

#include "Classes/App/MirevalAppDelegate.h"
#include "Classes/Bridges/NotificationNames.h"
#include "Classes/Bridges/PhotoUploadResult.h"
#include "Classes/Profile/UserInfoViewController.h"
#include "Classes/Profile/UserPhotoInfo.h"
#include "Classes/Widgets/CustemSectionAndRowTableView.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/uikit/BarButtonItem.h"
#include "platform/uikit/NavigationController.h"
#include "platform/uikit/TabBarController.h"
#include "tests/support/window/WindowAndPeerTest.h"

namespace {

const QString kOwnPhone = QStringLiteral("13800138031");
const QString kPeerPhone = QStringLiteral("13800138032");
const QString kPassword = QStringLiteral("secret-profile");

class OwnProfileService : public mireval::test::WindowAndPeerTest {
  protected:
    // The own profile screen on the selected tab, as the hub opens it; null when it did not.
    UserInfoViewController* openOwnProfile() {
        // The selected tab must hold a navigation controller; when it holds anything else, the
        // qobject_cast yields null and so does openOwnProfile.
        navigation = qobject_cast<uikit::NavigationController*>(
            app.hub().tabBarController()->selectedViewController());
        if (navigation == nullptr)
            return nullptr;
        // The hub is asked to jump only when the profile screen is not already on top, so a screen
        // already shown is returned as it is.
        if (!profile())
            app.hub().jumpToUserInfoView();
        return profile();
    }
    UserInfoViewController* profile() const {
        // The caller must first set navigation through openOwnProfile; until then it is null and
        // this dereference has nothing to read.
        return qobject_cast<UserInfoViewController*>(navigation->topViewController());
    }

    uikit::NavigationController* navigation = nullptr;
};

TEST_F(OwnProfileService, ASavedProfileWithANewPhotoIsPublishedAndReadBackByAnotherUser) {
    logInBoth(kOwnPhone, kPeerPhone, kPassword);
    // ASSERTs inside logInBoth return only from that helper, so the test must check for a fatal
    // failure itself before going on.
    if (HasFatalFailure())
        return;

    UserInfoViewController* screen = openOwnProfile();
    ASSERT_NE(screen, nullptr);

    screen->SaveData(QStringLiteral("小王"), 1);
    CustemSectionAndRowTableView sexList;
    screen->selectRowAtIndexPath(sexList, {0, 0});
    screen->didSelectProvince(QStringLiteral("广东"), QStringLiteral("深圳"));
    QImage picture(300, 200, QImage::Format_RGB32);
    picture.fill(QColor(30, 120, 200));
    screen->addPickedImage(picture);
    // The first photo slot counts as filled only once its entry stops being the add button, which
    // happens some time after addPickedImage returns.
    ASSERT_TRUE(waitFor([&] {
        return !screen->userPhotos()->empty() && !screen->userPhotos()->front()->isAddObjectBtn;
    }));

    screen->editDone();
    // The hash is read before the screen pops itself, while the screen pointer still refers to the
    // shown controller.
    const QString avatarHash = screen->userPhotos()->front()->photoHash;
    ASSERT_EQ(avatarHash.size(), 40);
    // Published: the screen that the hub opened pops itself.
    ASSERT_TRUE(waitFor([&] { return profile() == nullptr; })) << service.log();

    const std::string ownJid = service.jid(kOwnPhone.toStdString());
    ASSERT_EQ(peer.client.QueryUserInfo(ownJid.c_str()), 0);
    // The peer's answer arrives asynchronously, so the wait scans every received profile for one
    // whose Jid matches the own account.
    ASSERT_TRUE(waitFor([&] {
        for (const auto& received : peer.social.profiles)
            if (received[ReceivedUserInfo::Jid] == ownJid)
                return true;
        return false;
    })) << service.log();
    const auto& received = peer.social.profiles.back();
    EXPECT_EQ(received[ReceivedUserInfo::Nickname], std::optional<std::string>("小王"));
    EXPECT_EQ(received[ReceivedUserInfo::Sex], std::optional<std::string>("男"));
    EXPECT_EQ(received[ReceivedUserInfo::City], std::optional<std::string>("深圳"));
    EXPECT_EQ(received[ReceivedUserInfo::AvatarHash],
              std::optional<std::string>(avatarHash.toStdString()));
    ASSERT_EQ(received.photos.size(), 1U);
    EXPECT_EQ(received.photos.front().first, avatarHash.toStdString());
}

// A save that uploads a large photo shows how far the upload is, on the panel over the screen.
TEST_F(OwnProfileService, ALargePhotosUploadShowsItsProgress) {
    logInBoth(kOwnPhone, kPeerPhone, kPassword);
    if (HasFatalFailure())
        return;
    UserInfoViewController* screen = openOwnProfile();
    ASSERT_NE(screen, nullptr);
    screen->SaveData(QStringLiteral("小王"), 1);
    CustemSectionAndRowTableView sexList;
    screen->selectRowAtIndexPath(sexList, {0, 0});
    // Noise keeps the photo's file large, as a camera's is.
    QImage picture(1000, 800, QImage::Format_RGB32);
    // A fixed seed makes every run draw the same pixels; from 7, the first step gives 3429651764,
    // and after the shift the first pixel is 13397077.
    quint32 noise = 7;
    for (int y = 0; y < picture.height(); ++y)
        for (int x = 0; x < picture.width(); ++x) {
            // The multiply and add wrap modulo 2^32 because noise is a quint32.
            noise = noise * 1103515245u + 12345u;
            picture.setPixel(x, y, noise >> 8);
        }
    screen->addPickedImage(picture);
    ASSERT_TRUE(waitFor([&] {
        return !screen->userPhotos()->empty() && !screen->userPhotos()->front()->isAddObjectBtn;
    }));

    // Heard after the screen heard the same notice: the panel shows the part sent then.
    QList<float> shown;
    QString caption;
    auto& center = foundation::NotificationCenter::defaultCenter();
    center.addObserver(
        UploadUserAvatatrNotification, nullptr,
        [&](const foundation::Notification& notice) {
            const qint64 sent = notice.userInfo.value(NoteKey::SendSize).toLongLong();
            const qint64 size = notice.userInfo.value(NoteKey::FileSize).toLongLong();
            // Notices that report no progress, the final one where sent equals size, and notices
            // arriving while no panel is shown are all skipped, so every recorded value comes from
            // a partial upload.
            if (notice.userInfo.value(NoteKey::UploadResult).toInt() != PhotoUploadProgress ||
                sent >= size || !screen->uploadView())
                return;
            EXPECT_EQ(screen->uploadView()->mode(), ProgressHUD::Determinate);
            shown << screen->uploadView()->progress();
            // Caption and screenshot are taken at the second partial notice, when the panel has
            // already moved once.
            if (shown.size() == 2) {
                caption = screen->uploadView()->detailsLabelText();
                EXPECT_TRUE(app.screenshot("own-profile-upload-progress", {"profileUploadHUD"}));
            }
        },
        &shown);
    screen->editDone();
    ASSERT_TRUE(waitFor([&] { return profile() == nullptr; })) << service.log();
    // The observer must go before shown and caption leave scope, because the lambda holds
    // references to them.
    center.removeObserversOf(&shown);
    ASSERT_GE(shown.size(), 2) << "the upload showed no progress on its way";
    EXPECT_GT(shown.back(), shown.front());
    // Since the final notice was filtered out, even the last recorded value must stay below a full
    // bar.
    EXPECT_LT(shown.back(), 1.0F);
    EXPECT_TRUE(caption.endsWith('%')) << caption.toStdString();
}

}  // namespace
