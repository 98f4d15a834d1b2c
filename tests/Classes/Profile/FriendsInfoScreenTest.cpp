// Another user's profile over a real database file, the real roster writer and a core that
// records what the screen asks: the bar and the menu that each relation offers, a user the
// store does not know fetched and shown, downloads filling the header, and each friendship
// action with its answers.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QBuffer>
#include <QFile>
#include <QImage>
#include <QTest>

#include <optional>

#include "Classes/Bridges/NotificationNames.h"
#include "Classes/Bridges/PhotoUploadResult.h"
#include "Classes/Bridges/RosterRecvHandler.h"
#include "Classes/Profile/FriendInfoView.h"
#include "Classes/Profile/FriendsInfoViewController.h"
#include "Classes/Profile/PhotoScrollViewController.h"
#include "Classes/Profile/ProfileAvatarView.h"
#include "Classes/Profile/UserPhotoInfo.h"
#include "Classes/Store/ContactsTable.h"
#include "Classes/Widgets/GridView/GridView.h"
#include "Classes/Widgets/GridView/GridViewCell.h"
#include "Classes/Store/DBManager.h"
#include "Classes/Store/FriendRequestTable.h"
#include "Classes/Store/FriendRequestWriter.h"
#include "Classes/Store/PhotoInfoTable.h"
#include "Classes/Store/RosterWriter.h"
#include "platform/coredata/ManagedObjectContext.h"
#include "platform/coredata/Predicate.h"
#include "Classes/Widgets/ProgressHUD.h"
#include "platform/foundation/Bundle.h"
#include "platform/foundation/DocumentsFolder.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/uikit/ActionSheet.h"
#include "platform/uikit/Button.h"
#include "platform/uikit/Label.h"
#include "platform/uikit/NavigationController.h"
#include "platform/uikit/PanelButton.h"
#include "platform/uikit/TableViewCell.h"
#include "platform/uikit/Window.h"
#include "tests/support/ScreenLinks.h"
#include "tests/support/FriendshipRecordingClient.h"
#include "tests/Classes/Chat/ChatStoreTest.h"
#include "tests/support/FixedSessionState.h"
#include "tests/support/ui/Screenshot.h"

namespace {

// Opens FriendsInfoViewController for one peer over the ChatStoreTest database, with a real
// RosterWriter and FriendRequestWriter and a recording client whose lists show what the screen
// asked of the network, all inside a navigation stack in a window. The fixture seeds contact,
// photo and friend-request rows, opens the screen in a given relation mode, and reads back the bar
// titles, the action sheet's buttons and stored rows. Service answers are posted through the
// default NotificationCenter. Loops call TearDown and SetUp by hand, so each case starts from a
// fresh store and navigation stack.
const QString kSelf = QStringLiteral("13800000000");
const QString kServer = QStringLiteral("mireval.test");
const QString kPeerNumber = QStringLiteral("13912345678");
// The peer's address is its number, then '@', then the server; answers and stored rows are matched
// against this form.
const QString kPeer = kPeerNumber + QStringLiteral("@") + kServer;

using RecordingClient = mireval::test::FriendshipRecordingClient;

// A picture file of one colour, as a downloaded photo.
QString pictureFile(const QString& name, const QColor& colour) {
    // Saved as JPEG in the documents folder, which is lossy, so the tests that read the colour
    // back check ranges rather than exact values.
    const QString path = foundation::DocumentsFolder::pathFor(name + QStringLiteral(".jpg"));
    QImage image(60, 60, QImage::Format_RGB32);
    image.fill(colour);
    image.save(path, "JPEG");
    return path;
}

class FriendsInfoScreenTest : public ChatStoreTest {
  protected:
    void TearDown() override {
        // Resetting the pointer to null lets the loops call TearDown again without deleting the
        // navigation controller a second time.
        delete navigation;
        navigation = nullptr;
        ChatStoreTest::TearDown();
    }

    // Inserts and saves a contact for the peer with a fixed nickname, sex and city, setting the
    // friend, black-list and recent-contact flags that the relation and black-list tests vary.
    std::shared_ptr<ContactsTable> storeContact(bool friends, bool blackListed, bool recent) {
        auto row = std::static_pointer_cast<ContactsTable>(
            db().objectContext()->insertNewObject(ContactsTable::EntityName));
        row->setUserJid(kPeer);
        row->setPhoneNumber(kPeerNumber);
        row->setIsFriends(friends);
        row->setInBlackList(blackListed);
        row->setValue("RecentContacts", recent);
        row->setValue("NickName", QStringLiteral("小李"));
        row->setValue("Sex", QStringLiteral("女"));
        row->setValue("City", QStringLiteral("广东 深圳"));
        row->setValue("SystemStype", 2);
        db().objectContext()->save(nullptr);
        return row;
    }

    // An empty path stands for a photo not on this device, which the screen is then expected to
    // download.
    void storePhoto(const QString& hash, int index, const QString& path = {}) {
        auto row = db().objectContext()->insertNewObject(PhotoInfoTable::EntityName);
        row->setValue("userJid", kPeer);
        row->setValue("photoHash", hash);
        row->setValue("photoIndex", index);
        row->setValue("photoPath", path);
        db().objectContext()->save(nullptr);
    }

    // The predicate's single %@ is filled with the peer address; a failed fetch returns an empty
    // list, so size checks still apply.
    std::vector<coredata::ManagedObjectPtr> rows(const char* entity, const QString& predicate) {
        std::optional<coredata::ObjectList> found;
        std::optional<DBManager::Error> error;
        db().findObjectsInEntityWithPredicate(
            entity, coredata::Predicate::format(predicate, {kPeer}), found, error);
        return found.value_or(coredata::ObjectList{});
    }

    // Opens the profile of kPeer by address (or by `row`) in `mode` over a root screen.
    void open(int mode, const std::shared_ptr<ContactsTable>& row = nullptr) {
        // Counts log-in requests from the hub so the not-connected case can expect exactly one.
        links.onLoginAgain = [this] { ++loginAgain; };
        FriendProfileServices services{client, db(), writer, requests, links, links};
        screen = new FriendsInfoViewController(services);
        // With a row, the screen starts from stored data; with only the address, the screen
        // creates the contact row itself, as the unknown-user test checks.
        if (row)
            screen->setFriendInfo(row);
        else
            screen->setUserJid(kPeer);
        screen->setFriendShip(mode);
        root = new uikit::ViewController;
        navigation = new uikit::NavigationController(root);
        navigation->showInHost(&window);
        window.makeKeyAndVisible();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
        // Pushed without animation after the window is exposed, then events are processed so the
        // screen's first loads and requests have run before anything is inspected.
        navigation->pushViewController(screen, false);
        QCoreApplication::processEvents();
    }

    QStringList barTitles() {
        // Pending events run first, so the bar reflects any mode change that a posted answer
        // caused.
        QCoreApplication::processEvents();
        QStringList titles;
        for (auto* button : screen->actionButtons())
            titles << button->titleForState(uikit::ControlStateNormal);
        return titles;
    }

    // The menu's buttons, cancel last; the menu is closed again.
    QStringList menuTitles() {
        // A mode without a menu, such as a peer who asked us, leaves no sheet, and the list comes
        // back empty.
        screen->controlFriendship();
        uikit::ActionSheet* sheet = screen->actionSheet();
        if (!sheet)
            return {};
        QStringList titles;
        for (int i = 0; i < sheet->numberOfButtons(); ++i)
            titles << sheet->buttonTitleAtIndex(i);
        // Cancel is pressed so that the next step starts with no sheet showing.
        QTest::mouseClick(sheet->buttonAtIndex(sheet->cancelButtonIndex()), Qt::LeftButton);
        QCoreApplication::processEvents();
        return titles;
    }

    // Presses button `index` of the menu on screen.
    void choose(int index) {
        ASSERT_NE(screen->actionSheet(), nullptr);
        ASSERT_TRUE(screen->actionSheet()->isShowing());
        QTest::mouseClick(screen->actionSheet()->buttonAtIndex(index), Qt::LeftButton);
        QCoreApplication::processEvents();
    }

    void rosterAnswer(int type, const QVariantMap& more = {}) {
        QVariantMap info = more;
        // The answer type is stored under NotifType on top of any extra keys, such as the jid that
        // the screen compares with its peer.
        info.insert(NoteKey::NotifType, type);
        foundation::NotificationCenter::defaultCenter().post(HandlerRosterRecvNotification, nullptr,
                                                             info);
        QCoreApplication::processEvents();
    }

    bool onScreen() { return navigation->topViewController() == screen; }

    RecordingClient client;
    // The roster writer acts as kSelf on kServer.
    mireval::test::FixedSessionState session{kSelf, kServer};
    RosterWriter writer{client, session};
    // Writes requests to the same database, so a refused request can be read back with rows.
    FriendRequestWriter requests{db()};
    uikit::Window window;
    uikit::ViewController* root = nullptr;
    uikit::NavigationController* navigation = nullptr;
    FriendsInfoViewController* screen = nullptr;
    mireval::test::ScreenLinks links;
    int loginAgain = 0;
};

TEST_F(FriendsInfoScreenTest, EachRelationOffersItsBarAndMenu) {
    const QStringList chatBar{"发消息", "发语音", "免费电话"};
    struct Case {
        const char* name;
        std::optional<bool> friends;  // no row when unset
        bool blackListed;
        int openedWith;
        int shownAs;
        QStringList bar;
        QStringList menu;
    };
    // Open mode 3 shows as a friend (1) when a friend row already exists, and mode 1 with a
    // black-listed row shows as 2; mode 4 stays 4 whatever the friendship, and only its menu
    // changes.
    const std::vector<Case> cases{
        {"stranger", std::nullopt, false, 0, 0, chatBar, {"列入黑名单", "加为好友", "取消"}},
        {"stored friend", true, false, 0, 1, chatBar, {"列入黑名单", "删除", "取消"}},
        {"asker already a friend", true, false, 3, 1, chatBar, {"列入黑名单", "删除", "取消"}},
        {"black-listed", false, true, 1, 2, {"发消息", "移出黑名单"}, {"移出黑名单", "取消"}},
        {"asked us", false, false, 3, 3, {"接受", "拒绝"}, {}},
        {"from chat, friend", true, false, 4, 4, chatBar, {"列入黑名单", "删除", "取消"}},
        {"from chat, not friend", false, false, 4, 4, chatBar, {"列入黑名单", "加为好友", "取消"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case rebuilds the store and the screen, so no row or navigation stack carries over
        // from the case before.
        TearDown();
        SetUp();
        if (c.friends)
            storeContact(*c.friends, c.blackListed, false);
        open(c.openedWith);
        EXPECT_EQ(screen->friendShip(), c.shownAs);
        EXPECT_EQ(barTitles(), c.bar);
        EXPECT_EQ(menuTitles(), c.menu);
    }
}

TEST_F(FriendsInfoScreenTest, AKnownUserShowsStoredDetailsAndAlbumAvatarFirst) {
    // Photos are stored out of index order, and the one at index 1 has no file.
    storeContact(true, false, true);
    storePhoto("second", 2, pictureFile("second", Qt::blue));
    storePhoto("avatar", 0, pictureFile("avatar", Qt::red));
    storePhoto("first", 1);
    open(FriendsInfoViewController::Friend);

    QStringList hashes;
    for (const auto& photo : *screen->userPhotosInfo())
        hashes << photo->photoHash;
    EXPECT_EQ(hashes, (QStringList{"avatar", "first", "second"}));
    // Only the photo not on this device is asked for.
    EXPECT_EQ(client.downloads, QStringList{kPeer + " first"});
    // The stored profile shows at once and is asked for again, in case it changed.
    EXPECT_EQ(client.calls, QStringList{"query " + kPeer});
    EXPECT_EQ(screen->headerView()->getNickNameLab()->text(), "小李");
    const QColor avatar =
        screen->headerView()->getUserAvatarView()->image().qImage().pixelColor(30, 30);
    // The header shows the red avatar file; the thresholds allow for JPEG loss.
    EXPECT_GT(avatar.red(), 200);
    EXPECT_LT(avatar.blue(), 80);
    // Section 1 holds the detail rows; the account row's text only has to differ from the full
    // number.
    auto* account = screen->tableView()->cellForRow({1, FriendsInfoViewController::AccountRow});
    // Not typed by the user nor in the address book: the number is masked.
    EXPECT_NE(account->detailText(), kPeerNumber);
    EXPECT_EQ(
        screen->tableView()->cellForRow({1, FriendsInfoViewController::CityRow})->detailText(),
        "广东 深圳");
    // The stored sex value is shown through its localized name, not as stored.
    EXPECT_EQ(screen->tableView()->cellForRow({1, FriendsInfoViewController::SexRow})->detailText(),
              foundation::localized("Girl"));

    // The missing photo arrives: its place in the grid fills; a second answer changes nothing.
    const QString firstPath = pictureFile("first", Qt::green);
    const QVariantMap downloaded{{NoteKey::UploadResult, int(PhotoDownloaded)},
                                 {NoteKey::photoHash, "first"},
                                 {NoteKey::localPath, firstPath},
                                 {NoteKey::isHDImage, false}};
    foundation::NotificationCenter::defaultCenter().post(UploadUserAvatatrNotification, nullptr,
                                                         downloaded);
    // The answer is matched by hash to the photo at index 1, and that photo's path is filled in.
    EXPECT_EQ(screen->userPhotosInfo()->at(1)->photoPath, firstPath);
    QVariantMap again = downloaded;
    again.insert(NoteKey::localPath, QStringLiteral("/elsewhere.jpg"));
    foundation::NotificationCenter::defaultCenter().post(UploadUserAvatatrNotification, nullptr,
                                                         again);
    // Once a path is set, a later download answer for the same hash does not replace it.
    EXPECT_EQ(screen->userPhotosInfo()->at(1)->photoPath, firstPath);
    QCoreApplication::processEvents();
    EXPECT_TRUE(mireval::test::screenshotShows(
        &window, "friend-profile-known",
        {screen->headerView(), screen->headerView()->getUserAvatarView(),
         screen->headerView()->getModleLogo(), screen->actionButtons().value(0)}));

    // A tap on a photo opens the browser at that photo.
    screen->checkPhotoDetailWithEidt(2, false);
    auto* browser = qobject_cast<PhotoScrollViewController*>(navigation->topViewController());
    ASSERT_NE(browser, nullptr);
    EXPECT_EQ(browser->photoCount(), 3);
}

TEST_F(FriendsInfoScreenTest, AnUnknownUserGetsARowAndItsFetchedProfile) {
    // Marking the number as typed by the user is what makes the new row keep the full number.
    writer.inputFullPhoneNumberUser().insert(kPeerNumber);
    open(FriendsInfoViewController::Stranger);
    // Opening by address alone created exactly one non-friend row for the peer.
    auto stored = rows(ContactsTable::EntityName, "UserJid == %@");
    ASSERT_EQ(stored.size(), 1U);
    EXPECT_FALSE(stored.front()->value("IsFriends").toBool());
    // Typed by the user: shown in full.
    EXPECT_TRUE(stored.front()->value("FullDisplayPhone").toBool());
    EXPECT_EQ(client.calls, QStringList{"query " + kPeer});
    // With no profile yet, the header falls back to the phone number.
    EXPECT_EQ(screen->headerView()->getNickNameLab()->text(), kPeerNumber);

    auto& center = foundation::NotificationCenter::defaultCenter();
    QVariantMap profile{
        {NoteKey::Result, true},
        {NoteKey::userjid, kPeer},
        {NoteKey::NickName, "阿强"},
        {NoteKey::Province, "广东"},
        {NoteKey::City, "广州"},
        {NoteKey::PhotoHash, "b"},
        {NoteKey::UserPhotos, QVariantList{QStringList{"a", "10"}, QStringList{"b", "20"}}}};
    // Another user's profile, or a failed one, leaves the screen waiting.
    QVariantMap other = profile;
    other.insert(NoteKey::userjid, "13000000000@" + kServer);
    center.post(UpdateRosterInfoNotification, nullptr, other);
    QVariantMap failed = profile;
    failed.insert(NoteKey::Result, false);
    center.post(UpdateRosterInfoNotification, nullptr, failed);
    // Both ignored answers leave the screen's nickname value empty.
    EXPECT_EQ(screen->detail("NickName"), "");

    center.post(UpdateRosterInfoNotification, nullptr, profile);
    EXPECT_EQ(screen->detail("NickName"), "阿强");
    // Province and city are joined with a space into one City value.
    EXPECT_EQ(screen->detail("City"), "广东 广州");
    EXPECT_EQ(screen->headerView()->getNickNameLab()->text(), "阿强");
    ASSERT_EQ(screen->userPhotosInfo()->size(), 2U);
    // The avatar leads the album though the service listed it second.
    EXPECT_EQ(screen->userPhotosInfo()->at(0)->photoHash, "b");
    // The second entry of each pair becomes the file size, so photo a with size 10 moves to index
    // 1 behind the avatar.
    EXPECT_EQ(screen->userPhotosInfo()->at(1)->photoFileSize.toLongLong(), 10);
    // Both photos are requested, in the service's order: a, then b.
    EXPECT_EQ(client.downloads, (QStringList{kPeer + " a", kPeer + " b"}));

    // A later answer while the screen is open is newer: it shows, and a photo already here is
    // not downloaded again.
    foundation::NotificationCenter::defaultCenter().post(
        UploadUserAvatatrNotification, nullptr,
        {{NoteKey::UploadResult, int(PhotoDownloaded)},
         {NoteKey::photoHash, "b"},
         {NoteKey::localPath, pictureFile("b", Qt::red)},
         {NoteKey::isHDImage, false}});
    // Cleared after b's file has arrived, so that only downloads caused by the next answer are
    // counted.
    client.downloads.clear();
    profile.insert(NoteKey::NickName, "强哥");
    profile.insert(NoteKey::UserPhotos,
                   QVariantList{QStringList{"b", "20"}, QStringList{"c", "30"}});
    center.post(UpdateRosterInfoNotification, nullptr, profile);
    EXPECT_EQ(screen->headerView()->getNickNameLab()->text(), "强哥");
    ASSERT_EQ(screen->userPhotosInfo()->size(), 2U);
    // b keeps the path it was downloaded to through the new answer, so only c is requested.
    EXPECT_FALSE(screen->userPhotosInfo()->at(0)->photoPath.isEmpty());
    EXPECT_EQ(client.downloads, QStringList{kPeer + " c"});
}

TEST_F(FriendsInfoScreenTest, FriendshipRequestsAndTheirAnswers) {
    open(FriendsInfoViewController::Stranger);
    // Calls made while opening are cleared, so lastCall and the list reflect only the actions
    // below.
    client.calls.clear();

    // The request went out: the panel says so with its check mark.
    screen->addBuddy();
    EXPECT_EQ(client.lastCall(), "add " + kPeer + " 0");
    ASSERT_NE(screen->waitingView(), nullptr);
    EXPECT_EQ(screen->waitingView()->labelText(), "好友请求已发送");
    // Custom view mode is the check-mark panel; a failure later switches it to indeterminate.
    EXPECT_EQ(screen->waitingView()->mode(), ProgressHUD::CustomView);

    // Not connected: the hub logs in again and nothing is shown.
    client.result = 12;
    screen->controlFriendship();
    // Two presses of button 0: the first picks black-listing from the menu, the second answers the
    // sheet that follows, and then the black-list request is sent.
    choose(0);
    choose(0);
    EXPECT_EQ(client.lastCall(), "black " + kPeer);
    // The failed result leads to one log-in request, and the panel text stays unchanged, as the
    // check below shows.
    EXPECT_EQ(loginAgain, 1);
    // Restored so that later requests succeed.
    client.result = 0;

    // A failure about someone else is not ours; ours is shown.
    rosterAnswer(RosterRecvHandler::AddFriendFailed, {{NoteKey::jid, "1@" + kServer}});
    EXPECT_EQ(screen->waitingView()->labelText(), "好友请求已发送");
    rosterAnswer(RosterRecvHandler::AddFriendFailed, {{NoteKey::jid, kPeer}});
    EXPECT_EQ(screen->waitingView()->labelText(), "添加好友失败");
    EXPECT_EQ(screen->waitingView()->mode(), ProgressHUD::Indeterminate);

    // The friend-added answer makes the stranger a friend, and the menu now offers delete.
    rosterAnswer(RosterRecvHandler::FriendAdded, {{NoteKey::jid, kPeer}});
    EXPECT_EQ(screen->friendShip(), FriendsInfoViewController::Friend);
    EXPECT_EQ(menuTitles(), (QStringList{"列入黑名单", "删除", "取消"}));

    // Deleting asks first; any removal reported returns to the root.
    screen->controlFriendship();
    // Button 1 is delete; it opens a second sheet tagged as the delete confirmation instead of
    // removing the friend at once.
    choose(1);
    ASSERT_NE(screen->actionSheet(), nullptr);
    EXPECT_EQ(screen->actionSheet()->tag(), FriendsInfoViewController::DeleteSheetTag);
    choose(0);
    EXPECT_EQ(client.lastCall(), "remove " + kPeer);
    EXPECT_EQ(screen->waitingView()->labelText(), "正在发送请求...");
    // The reported jid belongs to another user, yet the screen still leaves the stack.
    rosterAnswer(RosterRecvHandler::FriendRemoved, {{NoteKey::jid, "1@" + kServer}});
    EXPECT_FALSE(onScreen());
}

TEST_F(FriendsInfoScreenTest, FromAChatAnAddedFriendKeepsTheChatMode) {
    storeContact(false, false, true);
    open(FriendsInfoViewController::FromChat);
    rosterAnswer(RosterRecvHandler::FriendAdded, {{NoteKey::jid, kPeer}});
    // The relation stays FromChat while isFriend becomes true, and the menu switches to the friend
    // menu.
    EXPECT_EQ(screen->friendShip(), FriendsInfoViewController::FromChat);
    EXPECT_TRUE(screen->isFriend());
    EXPECT_EQ(menuTitles(), (QStringList{"列入黑名单", "删除", "取消"}));
}

TEST_F(FriendsInfoScreenTest, RefusingARequestStaysOnThisDevice) {
    storeContact(false, false, false);
    // A pending request (Status 0) from the peer is stored, so refusing has a row to update.
    auto request = db().objectContext()->insertNewObject(FriendRequestTable::EntityName);
    request->setValue("RequesterJid", kPeer);
    request->setValue("Status", 0);
    db().objectContext()->save(nullptr);
    open(FriendsInfoViewController::AskedUs);
    client.calls.clear();

    screen->refuseFriendRequest();
    EXPECT_TRUE(client.calls.isEmpty());
    // The manager is reset before reading, so the status is read from the store after the refusal.
    db().resetDBManager();
    const auto stored = rows(FriendRequestTable::EntityName, "RequesterJid == %@");
    ASSERT_EQ(stored.size(), 1U);
    EXPECT_EQ(stored.front()->value("Status").toInt(), 1);
    // After refusing, the screen becomes a stranger's and its bar offers the chat buttons.
    EXPECT_EQ(screen->friendShip(), FriendsInfoViewController::Stranger);
    EXPECT_EQ(barTitles(), (QStringList{"发消息", "发语音", "免费电话"}));
}

TEST_F(FriendsInfoScreenTest, TakingAStrangerOffTheBlackListForgetsItsRow) {
    struct Case {
        const char* name;
        bool friends;
        bool recent;
        bool kept;
    };
    // Only a row that is neither a friend nor a recent conversation is deleted on leaving the
    // black list.
    for (const Case& c : std::vector<Case>{{"stranger", false, false, false},
                                           {"friend", true, false, true},
                                           {"recent conversation", false, true, true}}) {
        SCOPED_TRACE(c.name);
        TearDown();
        SetUp();
        storeContact(c.friends, true, c.recent);
        open(FriendsInfoViewController::BlackListed);
        client.calls.clear();
        screen->removeBlacklist();
        EXPECT_EQ(client.calls, QStringList{"unblack " + kPeer});
        EXPECT_EQ(rows(ContactsTable::EntityName, "UserJid == %@").size(), c.kept ? 1U : 0U);
        // The new black list returns to the root.
        rosterAnswer(RosterRecvHandler::BlackList, {{NoteKey::count, 0}});
        EXPECT_FALSE(onScreen());
    }
}

TEST_F(FriendsInfoScreenTest, UntrustedPhotoFilesShowTheDefaultPictures) {
    // HTML text saved under a .jpg name, which must not be shown as a picture.
    const QString garbage = foundation::DocumentsFolder::pathFor("garbage.jpg");
    QFile file(garbage);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("<html>not a picture</html>");
    file.close();
    // A JPEG whose frame header declares 30000 x 30000 pixels.
    QByteArray huge;
    {
        QImage small(8, 8, QImage::Format_RGB32);
        small.fill(Qt::red);
        QBuffer buffer(&huge);
        buffer.open(QIODevice::WriteOnly);
        small.save(&buffer, "JPEG");
        // FF C0 marks a baseline frame header; at offsets 5 and 7 from it sit the height and width
        // as big-endian 16-bit values, and 30000 splits into the bytes 117 and 48.
        const int frame = huge.indexOf("\xFF\xC0");
        ASSERT_GE(frame, 0);
        for (int at : {5, 7}) {
            huge[frame + at] = char(30000 >> 8);
            huge[frame + at + 1] = char(30000 & 0xFF);
        }
    }
    const QString hugePath = foundation::DocumentsFolder::pathFor("huge.jpg");
    QFile hugeFile(hugePath);
    ASSERT_TRUE(hugeFile.open(QIODevice::WriteOnly));
    hugeFile.write(huge);
    hugeFile.close();
    storeContact(true, false, false);
    storePhoto("avatar", 0, garbage);
    storePhoto("big", 1, hugePath);
    // Both stored files must show as default pictures no wider than 200 pixels, not as empty
    // images.
    open(FriendsInfoViewController::Friend);

    const QImage avatar = screen->headerView()->getUserAvatarView()->image().qImage();
    EXPECT_FALSE(avatar.isNull());
    EXPECT_LE(avatar.width(), 200);
    GridView* grid = screen->headerView()->userPhotosView();
    ASSERT_NE(grid, nullptr);
    // The first grid cell must also hold a picture no wider than 200.
    GridViewCell* cell = grid->cellForItemAtIndex(0);
    ASSERT_NE(cell, nullptr);
    const QImage shown = cell->getImageView()->image().qImage();
    EXPECT_FALSE(shown.isNull());
    EXPECT_LE(shown.width(), 200);
    EXPECT_TRUE(mireval::test::screenshotShows(&window, "friend-profile-untrusted-photos",
                                               {screen->headerView()->getUserAvatarView(), cell}));
}

}  // namespace
