// The own profile screen in the whole program's window against the local service: a saved
// profile with a new photo is uploaded and published for real, and another user's login reads
// it back.
#include <gtest/gtest.h>

#include <QImage>
#include <QTest>

#include "Classes/App/MirevalAppDelegate.h"
#include "Classes/Profile/UserInfoViewController.h"
#include "Classes/Profile/UserPhotoInfo.h"
#include "Classes/Widgets/CustemSectionAndRowTableView.h"
#include "platform/uikit/BarButtonItem.h"
#include "platform/uikit/NavigationController.h"
#include "platform/uikit/TabBarController.h"
#include "tests/support/window/WindowAndPeerTest.h"

namespace {

const QString kOwnPhone = QStringLiteral("13800138031");
const QString kPeerPhone = QStringLiteral("13800138032");
const QString kPassword = QStringLiteral("secret-profile");

class OwnProfileService : public mireval::test::WindowAndPeerTest {};

TEST_F(OwnProfileService, ASavedProfileWithANewPhotoIsPublishedAndReadBackByAnotherUser) {
    logInBoth(kOwnPhone, kPeerPhone, kPassword);
    if (HasFatalFailure())
        return;

    auto* navigation = qobject_cast<uikit::NavigationController*>(
        app.hub().tabBarController()->selectedViewController());
    ASSERT_NE(navigation, nullptr);
    auto profile = [&] {
        return qobject_cast<UserInfoViewController*>(navigation->topViewController());
    };
    if (!profile())
        app.hub().jumpToUserInfoView();
    ASSERT_NE(profile(), nullptr);
    UserInfoViewController* screen = profile();

    screen->SaveData(QStringLiteral("小王"), 1);
    CustemSectionAndRowTableView sexList;
    screen->selectRowAtIndexPath(sexList, {0, 0});
    screen->didSelectProvince(QStringLiteral("广东"), QStringLiteral("深圳"));
    QImage picture(300, 200, QImage::Format_RGB32);
    picture.fill(QColor(30, 120, 200));
    screen->addPickedImage(picture);
    ASSERT_TRUE(waitFor([&] {
        return !screen->userPhotos()->empty() && !screen->userPhotos()->front()->isAddObjectBtn;
    }));

    screen->editDone();
    const QString avatarHash = screen->userPhotos()->front()->photoHash;
    ASSERT_EQ(avatarHash.size(), 40);
    // Published: the screen that the hub opened pops itself.
    ASSERT_TRUE(waitFor([&] { return profile() == nullptr; })) << service.log();

    const std::string ownJid = service.jid(kOwnPhone.toStdString());
    ASSERT_EQ(peer.client.QueryUserInfo(ownJid.c_str()), 0);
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

}  // namespace
