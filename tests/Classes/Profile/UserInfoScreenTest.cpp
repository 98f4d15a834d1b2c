// The own profile screen over a real database file and profile file: what it shows, the
// editors' results reaching the rows and the published profile, the album's photos added, moved,
// deleted and made the avatar and published in that order, and a publication that fails kept for
// another try.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QFile>
#include <QImage>
#include <QDialog>
#include <QDir>
#include <QFileDialog>
#include <QTest>

#include <optional>

#include "Classes/Bridges/NotificationNames.h"
#include "Classes/Bridges/PhotoUploadResult.h"
#include "Classes/Profile/ProfileAvatarView.h"
#include "Classes/Profile/UserInfoView.h"
#include "Classes/Profile/UserInfoViewController.h"
#include "Classes/Profile/UserPhotoInfo.h"
#include "Classes/Store/DBManager.h"
#include "Classes/Support/AccountFolders.h"
#include "Classes/Store/OwnProfileWriter.h"
#include "Classes/Store/PhotoInfoTable.h"
#include "Classes/Widgets/CustemSectionAndRowTableView.h"
#include "Classes/Widgets/GridView/GridView.h"
#include "Classes/Widgets/GridView/GridViewCell.h"
#include "core/CXmppClient.h"
#include "core/UserInfoRecord.h"
#include "platform/coredata/ManagedObjectContext.h"
#include "platform/coredata/Predicate.h"
#include "platform/foundation/Bundle.h"
#include "platform/foundation/DocumentsFolder.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/PropertyList.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/uikit/DatePicker.h"
#include <QLocale>
#include "platform/uikit/PickerView.h"
#include "platform/foundation/BundleTranslator.h"
#include "platform/uikit/Label.h"
#include "platform/uikit/NavigationController.h"
#include "platform/uikit/TableViewCell.h"
#include "platform/uikit/Window.h"
#include "tests/support/ScreenLinks.h"
#include "tests/support/ui/Screenshot.h"

namespace {

// The account's jid is the phone at the "host" server that open() hands to the screen. Stored rows
// are looked up by this jid.
const QString kPhone = QStringLiteral("13800000001");
const QString kJid = kPhone + QStringLiteral("@host");

// The core without a session, recording what the screen asks of it. Uploads and publications
// answer with the results the test sets.
class RecordingClient : public CXmppClient {
  public:
    // Records every upload path. A nonzero uploadResult is returned before any hashing, as a
    // refused upload. Otherwise HashFile supplies both the hash and the result.
    int UploadPhoto(const char* path, const char* inlinePath, char* hashOut, int length) override {
        uploads << QString::fromUtf8(path);
        Q_UNUSED(inlinePath);
        if (uploadResult != 0)
            return uploadResult;
        return HashFile(path, hashOut, length);
    }
    int SetOwnUserInfo(const UserInfoRecord* record) override {
        // Flattens the record into a map, writing "(null)" for null fields. A test can then
        // compare the whole publication at once and tell a null field from an empty one. Photo
        // hashes keep the record's order, and sizes are dropped.
        published.emplace();
        auto& profile = *published;
        const auto text = [](const char* value) {
            return value ? QString::fromUtf8(value) : QStringLiteral("(null)");
        };
        profile = {{"nickname", text(record->nickname)},
                   {"avatarHash", text(record->avatarHash)},
                   {"province", text(record->province)},
                   {"city", text(record->city)},
                   {"sex", text(record->sex)},
                   {"birthday", text(record->birthday)},
                   {"signature", text(record->signature)}};
        QStringList photos;
        for (const auto& [hash, size] : record->photos)
            photos << QString::fromStdString(hash);
        profile.insert("photos", photos);
        return publishResult;
    }
    int DeletePhoto(const char* hash) override {
        deleted << QString::fromUtf8(hash);
        return 0;
    }
    int CancelPhotoUpload(const char*) override { return 0; }
    // Recorded as "jid hash inlineFlag", for example "13800000001@host ddd 1".
    int DownloadPhoto(const char* jid, const char* hash, unsigned, int inlineFlag) override {
        downloads << QString("%1 %2 %3").arg(jid, hash).arg(inlineFlag);
        return 0;
    }

    int uploadResult = 0;
    int publishResult = 0;
    QStringList uploads;
    QStringList deleted;
    QStringList downloads;
    // Stays empty until SetOwnUserInfo runs, so it shows whether a publication was attempted at
    // all. Tests reset it between tries.
    std::optional<QVariantMap> published;
};

class UserInfoScreenTest : public testing::Test {
  protected:
    void SetUp() override {
        // The static counter gives each SetUp a new folder, for example "profile-<test>-3". Tests
        // that call TearDown and SetUp in a loop therefore never reopen the previous round's
        // database.
        static int stores = 0;
        folders.setPath(foundation::DocumentsFolder::pathFor(
            QString("profile-%1-%2")
                .arg(testing::UnitTest::GetInstance()->current_test_info()->name())
                .arg(++stores)));
        DBManager::sharedDBManager().setStoreFolder(folders.path());
        DBManager::sharedDBManager().resetDBManager();
        // The profile file sits in the documents root, not in the per-test folder, so it is
        // removed to start every test without a stored profile.
        QFile::remove(plistPath());
        foundation::UserDefaults::standardUserDefaults().setObject("UseTime", 10);
        foundation::Bundle::mainBundle().setResourcePath(MIREVAL_BINARY_DIR "/resources");
    }
    void TearDown() override {
        // The screen is only cleared here, never deleted directly. The navigation controller is
        // deleted before the database is reset, so no view still reads from it.
        delete navigation;
        navigation = nullptr;
        screen = nullptr;
        DBManager::sharedDBManager().resetDBManager();
        DBManager::sharedDBManager().setStoreFolder({});
        folders.clear();
        foundation::Bundle::mainBundle().setResourcePath({});
    }
    static QString plistPath() { return foundation::DocumentsFolder::pathFor("UserInfo.plist"); }
    static QVariantMap storedProfile() {
        const auto stored = foundation::PropertyList::readFile(plistPath());
        // An unreadable or missing file gives an empty map.
        return stored ? stored->toMap() : QVariantMap();
    }

    // Opens the screen in the window, in edit mode when `edit` (as the hub opens it) or as the
    // settings open it.
    void open(bool edit) {
        // The fixture's client, writer, folders and links outlive the screen, because TearDown
        // deletes the navigation before the fixture is destroyed.
        links.onOwnNicknamePublished = [this](const QString& name) { shownNickName = name; };
        links.self = kPhone;
        links.server = QStringLiteral("host");
        ProfileServices services{client, writer, DBManager::sharedDBManager(), folders, links};
        screen = new UserInfoViewController(services);
        screen->setIsEdit(edit);
        screen->setPushFromSettingView(!edit);
        screen->setShowDetailInfoAlert(true);
        root = new uikit::ViewController;
        navigation = new uikit::NavigationController(root);
        navigation->showInHost(&window);
        window.makeKeyAndVisible();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
        // The screen is pushed over a plain root without animation. processEvents lets it load and
        // lay out before the test reads its rows.
        navigation->pushViewController(screen, false);
        QCoreApplication::processEvents();
    }

    uikit::TableViewCell* row(int index) { return screen->tableView()->cellForRow({0, index}); }

    // Picks a picture of one colour and waits until the album took it (or refused it).
    void pick(const QColor& colour) {
        // A duplicate picture does not grow the album but raises an alert, so either one ends the
        // wait. After five seconds the wait ends silently, and the callers check the result
        // themselves.
        QImage image(40, 30, QImage::Format_RGB32);
        image.fill(colour);
        const std::size_t before = screen->userPhotos()->size();
        screen->addPickedImage(image);
        QDeadlineTimer deadline(5000);
        while (screen->userPhotos()->size() == before && !screen->alert() && !deadline.hasExpired())
            QTest::qWait(5);
    }

    QStringList albumHashes() {
        // The add item is skipped, so the list holds only real photo hashes.
        QStringList hashes;
        for (const auto& photo : *screen->userPhotos())
            if (!photo->isAddObjectBtn)
                hashes << photo->photoHash;
        return hashes;
    }

    // The server's report that each upload has ended.
    void finishUploads() {
        // Posts one progress report per photo still marked uploading, keyed by its HD path, with
        // 1000 of 1000 bytes sent. The tests expect this to complete the upload and allow
        // publication.
        for (const auto& photo : *screen->userPhotos()) {
            if (!photo->isUploading)
                continue;
            foundation::NotificationCenter::defaultCenter().post(
                UploadUserAvatatrNotification, nullptr,
                {{NoteKey::UploadResult, int(PhotoUploadProgress)},
                 {NoteKey::FilePathHD, photo->photoHDPath},
                 {NoteKey::SendSize, 1000},
                 {NoteKey::FileSize, 1000}});
        }
    }

    QMap<QString, int> storedIndexes() {
        // Maps each stored hash of this account to its photoIndex. On an error or with no rows,
        // the map is empty.
        QMap<QString, int> indexes;
        std::optional<coredata::ObjectList> rows;
        std::optional<DBManager::Error> error;
        DBManager::sharedDBManager().findObjectsInEntityWithPredicate(
            "PhotoInfoTable", coredata::Predicate::format("userJid==%@", {kJid}), rows, error);
        for (const auto& photo : rows.value_or(coredata::ObjectList{}))
            indexes.insert(photo->value("photoHash").toString(),
                           photo->value("photoIndex").toInt());
        return indexes;
    }

    AccountFolders folders;
    RecordingClient client;
    // The writer is built on the same shared DBManager that SetUp points at the test's folder.
    OwnProfileWriter writer{DBManager::sharedDBManager()};
    uikit::Window window;
    uikit::ViewController* root = nullptr;
    uikit::NavigationController* navigation = nullptr;
    UserInfoViewController* screen = nullptr;
    mireval::test::ScreenLinks links;
    QString shownNickName;
};

TEST_F(UserInfoScreenTest, ShowsTheStoredProfileAndAlbumInItsOrder) {
    // Thumbnails of three stored photos, stored out of order; the avatar is photoIndex 0.
    QDir().mkpath(folders.path());
    // Rows are stored out of index order. The screen must sort them by photoIndex: aaa (0), ccc
    // (1), bbb (2), ddd (3). The red one is the avatar.
    auto* context = DBManager::sharedDBManager().objectContext();
    const QList<std::pair<QString, int>> stored{{"bbb", 2}, {"aaa", 0}, {"ccc", 1}};
    for (const auto& [hash, index] : stored) {
        QImage image(60, 60, QImage::Format_RGB32);
        image.fill(index == 0 ? Qt::red : Qt::blue);
        const QString path = folders.path() + "/" + hash + ".jpg";
        image.save(path);
        auto photo = std::static_pointer_cast<PhotoInfoTable>(
            context->insertNewObject(PhotoInfoTable::EntityName));
        photo->setUserJid(kJid);
        photo->setPhotoHash(hash);
        photo->setPhotoPath(path);
        photo->setPhotoIndex(index);
    }
    // A fourth photo whose thumbnail is not here yet.
    auto missing = std::static_pointer_cast<PhotoInfoTable>(
        context->insertNewObject(PhotoInfoTable::EntityName));
    // This row has no path, so opening the screen should request a download of its thumbnail,
    // which is the inline flag 1 in the expected download entry.
    missing->setUserJid(kJid);
    missing->setPhotoHash("ddd");
    missing->setPhotoIndex(3);
    ASSERT_TRUE(context->save(nullptr));
    foundation::PropertyList::writeFile(plistPath(), QVariantMap{{"NickName", "小明"},
                                                                 {"Sex", "女"},
                                                                 {"Province", "广东"},
                                                                 {"City", "深圳"},
                                                                 {"Signature", "你好"}});
    open(false);

    EXPECT_EQ(albumHashes(), (QStringList{"aaa", "ccc", "bbb", "ddd"}));
    EXPECT_EQ(client.downloads, QStringList{kJid + " ddd 1"});
    const QString arrived = folders.path() + "/ccc.jpg";
    // Reports the thumbnail as arrived, reusing ccc's file as the downloaded one. The last photo
    // must take that path.
    foundation::NotificationCenter::defaultCenter().post(
        UploadUserAvatatrNotification, nullptr,
        {{NoteKey::UploadResult, int(PhotoDownloaded)},
         {NoteKey::isHDImage, false},
         {NoteKey::photoHash, "ddd"},
         {NoteKey::localPath, arrived}});
    EXPECT_EQ(screen->userPhotos()->back()->photoPath, arrived);
    EXPECT_EQ(screen->headerView()->avatarInfo()->photoHash, "aaa");
    EXPECT_EQ(screen->headerView()->nickNameLab()->text(), "小明");
    EXPECT_EQ(screen->sexSetting(), SexFemale);
    EXPECT_EQ(row(0)->detailText(), kPhone);
    EXPECT_EQ(row(3)->detailText(), "广东 深圳");
    // Birthday is empty and required: the row says it must be set.
    EXPECT_EQ(row(2)->detailText(), foundation::localized("MustSetting"));
    // Outside edit mode, the sex row has no disclosure arrow.
    EXPECT_EQ(row(1)->accessoryType(), uikit::TableViewCell::Accessory::None);
    EXPECT_EQ(screen->rightButton()->title(), foundation::localized("EditBtnTitle"));
    EXPECT_TRUE(mireval::test::screenshotShows(
        &window, "own-profile",
        {screen->headerView(), screen->headerView()->userAvatarView(), row(1), row(3)}));

    // A tap outside edit mode opens nothing of the editors; the avatar opens the browser.
    screen->didSelectRow(*screen->tableView(), {0, 1});
    // A row tap outside edit mode pushes nothing, while tapping the avatar opens the browser on
    // top.
    EXPECT_EQ(navigation->topViewController(), screen);
    screen->checkPhotoDetailWithEidt(0, false);
    EXPECT_NE(navigation->topViewController(), screen);
}

TEST_F(UserInfoScreenTest, EditorsResultsReachTheRowsAndThePublishedProfile) {
    foundation::PropertyList::writeFile(plistPath(), QVariantMap{{"Brithday", "19"}});
    // "Brithday" is the key the profile file uses. A UseTime of 4 lets the test see editUserInfo
    // raise it to 5 and show the drag hint.
    foundation::UserDefaults::standardUserDefaults().setObject("UseTime", 4);
    open(false);
    screen->editUserInfo();
    EXPECT_TRUE(screen->isEdit());
    // The drag hint shows a fifth time, and a touch takes it away.
    EXPECT_EQ(foundation::UserDefaults::standardUserDefaults().integerForKey("UseTime"), 5);
    uikit::View* hint = screen->view()->viewWithTag(UserInfoViewController::DragHintTag);
    ASSERT_NE(hint, nullptr);
    QTest::mouseClick(hint, Qt::LeftButton);
    EXPECT_EQ(screen->view()->viewWithTag(UserInfoViewController::DragHintTag), nullptr);
    EXPECT_EQ(row(1)->accessoryType(), uikit::TableViewCell::Accessory::DisclosureIndicator);
    // An empty nickname is shown as the must-have prompt in the header.
    EXPECT_EQ(screen->headerView()->nickNameLab()->text(),
              foundation::localized("NickNameMustHave"));
    EXPECT_TRUE(mireval::test::screenshotShows(
        &window, "own-profile-edit",
        {screen->headerView(), screen->headerView()->userPhotosView(), row(2)}));

    // Without a nickname and a sex Save does nothing.
    screen->editDone();
    // Save with no nickname and no sex publishes nothing.
    EXPECT_FALSE(client.published);

    // The sex row opens the choice list, titled; "Girl" comes back and the row says "女".
    screen->didSelectRow(*screen->tableView(), {0, 1});
    auto* list = dynamic_cast<CustemSectionAndRowTableView*>(navigation->topViewController());
    ASSERT_NE(list, nullptr);
    EXPECT_EQ(list->title(), foundation::localized("Sex"));
    // Row 1 of the choice list is the female choice. Choosing it pops the list and updates both
    // the setting and the row.
    list->didSelectRow(*list->tableView(), {0, 1});
    QCoreApplication::processEvents();
    EXPECT_EQ(navigation->topViewController(), screen);
    EXPECT_EQ(screen->sexSetting(), SexFemale);
    EXPECT_EQ(row(1)->detailText(), QStringLiteral("女"));

    // A birthday too short to read opens the picker at 1990-01-01.
    screen->createBirthdayEditView();
    // "19" is too short to read as a date, so the picker starts at 1990-01-01. Save stays disabled
    // while the picker is open.
    ASSERT_NE(screen->datePicker(), nullptr);
    EXPECT_EQ(screen->datePicker()->date().date(), QDate(1990, 1, 1));
    EXPECT_FALSE(screen->rightButton()->isEnabled());
    screen->setDateDone();
    EXPECT_EQ(row(2)->detailText(), "1990-01-01");
    EXPECT_TRUE(screen->rightButton()->isEnabled());

    screen->SaveData("小红", 1);
    screen->saveSignature("签名");
    // Province and city are the same name, and the row shows it once. The publication then sends
    // the province as null.
    screen->didSelectProvince("北京", "北京");  // a municipality: the city once
    EXPECT_EQ(screen->headerView()->nickNameLab()->text(), "小红");
    EXPECT_EQ(screen->headerView()->signatureText(), "签名");
    EXPECT_EQ(row(3)->detailText(), "北京");

    screen->editDone();
    ASSERT_TRUE(client.published);
    // No photos were added, so the avatar hash is null and the photo list is empty.
    EXPECT_EQ(*client.published, (QVariantMap{{"nickname", "小红"},
                                              {"avatarHash", "(null)"},
                                              {"province", "(null)"},
                                              {"city", "北京"},
                                              {"sex", "女"},
                                              {"birthday", "1990-01-01"},
                                              {"signature", "签名"},
                                              {"photos", QStringList{}}}));
    const QVariantMap stored = storedProfile();
    EXPECT_EQ(stored.value("NickName"), "小红");
    EXPECT_EQ(stored.value("Brithday"), "1990-01-01");
    // The nickname reaches the rest of the program through the links callback set in open().
    EXPECT_EQ(shownNickName, "小红");
    EXPECT_FALSE(screen->isEdit());
    EXPECT_EQ(screen->rightButton()->title(), foundation::localized("EditBtnTitle"));
}

TEST_F(UserInfoScreenTest, PhotosAddedMovedDeletedAndMadeAvatarArePublishedInAlbumOrder) {
    foundation::PropertyList::writeFile(plistPath(),
                                        QVariantMap{{"NickName", "小明"}, {"Sex", "男"}});
    open(true);
    // The first comes through the add item and the picture file dialog.
    QImage red(40, 30, QImage::Format_RGB32);
    // The screen opens in edit mode with an empty album, so grid position 0 is the add item that
    // opens the file dialog.
    red.fill(Qt::red);
    const QString file = QDir(folders.path()).filePath("red.png");
    QDir().mkpath(folders.path());
    ASSERT_TRUE(red.save(file));
    GridView* grid = screen->headerView()->userPhotosView();
    ASSERT_NE(grid, nullptr);
    screen->headerView()->didTapOnItemAtIndex(*grid, 0);
    ASSERT_NE(screen->imagePicker(), nullptr);
    ASSERT_NE(screen->imagePicker()->dialog(), nullptr);
    screen->imagePicker()->dialog()->selectFile(file);
    static_cast<QDialog*>(screen->imagePicker()->dialog())->accept();
    // The first picture replaces the add item at the front as the avatar. Three more picks make
    // four photos, with the add item appended after them.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !screen->userPhotos()->front()->isAddObjectBtn; }));
    pick(Qt::green);
    pick(Qt::blue);
    pick(Qt::yellow);
    ASSERT_EQ(albumHashes().size(), 4);
    const QStringList picked = albumHashes();
    EXPECT_EQ(screen->headerView()->avatarInfo()->photoHash, picked[0]);
    EXPECT_TRUE(screen->userPhotos()->back()->isAddObjectBtn);

    // The same picture again is refused with an alert.
    pick(Qt::green);
    // The second green picture is refused: an alert appears and the album keeps its four hashes.
    ASSERT_NE(screen->alert(), nullptr);
    EXPECT_EQ(albumHashes(), picked);

    // Green and blue change places; yellow is dropped on the avatar; green is deleted, and the
    // avatar cannot be.
    grid = screen->headerView()->userPhotosView();
    // Positions 0 and 1 show album entries 1 and 2, green and blue, which swap. Position 2,
    // yellow, is then dropped on the avatar and trades places with red. The album becomes yellow,
    // blue, green, red.
    ASSERT_NE(grid, nullptr);
    screen->headerView()->exchangeItemAtIndex(*grid, 0, 1);
    screen->headerView()->theMoveItemFrame(*grid, screen->headerView()->userAvatarView()->frame());
    screen->headerView()->didEndMovingCell(*grid, grid->cellForItemAtIndex(2));
    EXPECT_EQ(albumHashes(), (QStringList{picked[3], picked[2], picked[1], picked[0]}));
    for (int index : {0, 2}) {
        // Index 0 is the avatar, which the delete does not remove. Index 2 is then green, which is
        // removed, leaving picked 3, 2 and 0.
        screen->checkPhotoDetailWithEidt(index, true);
        ASSERT_NE(screen->actionSheet(), nullptr);
        screen->actionSheetClickedButtonAtIndex(screen->actionSheet(),
                                                screen->actionSheet()->destructiveButtonIndex());
    }
    const QStringList order{picked[3], picked[2], picked[0]};
    EXPECT_EQ(albumHashes(), order);
    EXPECT_TRUE(client.deleted.isEmpty());  // never uploaded: nothing to delete on the server

    // Save uploads the three, then publishes them in the album's order, avatar first.
    screen->editDone();
    // Save starts one upload per photo and waits for all three before publishing.
    EXPECT_EQ(client.uploads.size(), 3);
    EXPECT_EQ(screen->needUploadCount(), 3);
    EXPECT_FALSE(client.published);
    finishUploads();
    ASSERT_TRUE(client.published);
    EXPECT_EQ(client.published->value("photos").toStringList(), order);
    EXPECT_EQ(client.published->value("avatarHash").toString(), order[0]);
    // Stored photoIndex values follow the album order, with the avatar at 0. The profile file's
    // icon path is the avatar's path.
    EXPECT_EQ(storedIndexes(), (QMap<QString, int>{{order[0], 0}, {order[1], 1}, {order[2], 2}}));
    EXPECT_EQ(storedProfile().value("IconPath"), screen->userPhotos()->front()->photoPath);

    // An uploaded photo deleted later is deleted on the server, and its row when confirmed.
    screen->editUserInfo();
    // Index 2 is the last photo, which has been uploaded by now, so deleting it asks the server.
    // Its stored row goes only when the deletion notification arrives.
    screen->checkPhotoDetailWithEidt(2, true);
    screen->actionSheetClickedButtonAtIndex(screen->actionSheet(),
                                            screen->actionSheet()->destructiveButtonIndex());
    EXPECT_EQ(client.deleted, QStringList{order[2]});
    foundation::NotificationCenter::defaultCenter().post(
        UploadUserAvatatrNotification, nullptr,
        {{NoteKey::UploadResult, int(PhotoDeleted)}, {NoteKey::FileHash, order[2]}});
    EXPECT_FALSE(storedIndexes().contains(order[2]));
}

// A save whose upload cannot start, whose upload fails, or whose publication the client refuses
// tells the user, keeps the photo new and the fields changed, stores nothing, and lets Save try
// again; the next try publishes.
TEST_F(UserInfoScreenTest, FailedPublicationIsShownAndKeptForAnotherTry) {
    enum Fault { UploadRefused, UploadFailed, PublishRefused };
    // Each fault gets a fresh fixture state through TearDown and SetUp. The client belongs to the
    // fixture object, so its records are cleared by hand.
    for (Fault fault : {UploadRefused, UploadFailed, PublishRefused}) {
        SCOPED_TRACE(int(fault));
        TearDown();
        SetUp();
        client.uploads.clear();
        client.deleted.clear();
        client.published.reset();
        foundation::PropertyList::writeFile(plistPath(),
                                            QVariantMap{{"NickName", "小明"}, {"Sex", "男"}});
        open(true);
        pick(Qt::red);
        ASSERT_EQ(albumHashes().size(), 1);
        screen->SaveData("新名字", 1);
        // Any nonzero result counts as a refusal. The first makes UploadPhoto fail at once, and
        // the second makes SetOwnUserInfo refuse after the upload finishes.
        client.uploadResult = fault == UploadRefused ? 12 : 0;
        client.publishResult = fault == PublishRefused ? 12 : 0;
        screen->editDone();
        if (fault == UploadFailed) {
            // The upload fails through a cancellation report for the new photo's hash.
            foundation::NotificationCenter::defaultCenter().post(
                UploadUserAvatatrNotification, nullptr,
                {{NoteKey::UploadResult, int(PhotoTransferCancelled)},
                 {NoteKey::FileHash, screen->userPhotos()->front()->photoHash}});
        } else if (fault == PublishRefused) {
            finishUploads();
        }
        ASSERT_NE(screen->alert(), nullptr);
        EXPECT_EQ(screen->alert()->message(), foundation::localized("PublishProfileFailed"));
        EXPECT_TRUE(screen->isEdit());
        EXPECT_TRUE(screen->rightButton()->isEnabled());
        // The unsaved nickname stays in the screen's fields, while the stored profile keeps the
        // old one.
        EXPECT_EQ(screen->userInfoDicy().value("NickName"), "新名字");
        EXPECT_EQ(storedProfile().value("NickName"), "小明");
        // After a refused publication the upload has finished, so the photo's new flag is not
        // checked there.
        if (fault != PublishRefused) {
            EXPECT_TRUE(screen->userPhotos()->front()->isNewPhoto);
            EXPECT_FALSE(client.published);
        }

        client.uploadResult = 0;
        client.publishResult = 0;
        client.published.reset();
        // Dismissing the alert and saving again must upload, if still needed, and publish the kept
        // changes.
        screen->alert()->dismissWithClickedButtonIndex(0, false);
        screen->editDone();
        finishUploads();
        ASSERT_TRUE(client.published);
        EXPECT_EQ(client.published->value("nickname"), "新名字");
        EXPECT_EQ(client.published->value("photos").toStringList(), albumHashes());
        EXPECT_EQ(storedProfile().value("NickName"), "新名字");
        EXPECT_FALSE(screen->userPhotos()->front()->isNewPhoto);
    }
}

}  // namespace

namespace {

// With the program's words installed, as the program installs them at launch, the birthday
// picker names its months in Chinese.
TEST_F(UserInfoScreenTest, TheBirthdayPickerNamesItsMonthsInTheWindowsLanguage) {
    // Installing the bundle's words makes the month names in picker component 1 Chinese. The
    // selected row follows the stored June birthday.
    foundation::BundleTranslator words(foundation::Bundle::mainBundle());
    words.install();
    foundation::PropertyList::writeFile(plistPath(), QVariantMap{{"Brithday", "1985-06-15"}});
    open(true);
    screen->createBirthdayEditView();
    ASSERT_NE(screen->datePicker(), nullptr);
    uikit::PickerView* picker = screen->datePicker()->pickerView();
    EXPECT_EQ(picker->titleForRow(0, 1), QStringLiteral("1月"));
    EXPECT_EQ(picker->titleForRow(picker->selectedRowInComponent(1), 1), QStringLiteral("6月"));
    EXPECT_TRUE(mireval::test::screenshotShows(&window, "profile-birthday-picker-months",
                                               {screen->datePicker()}));
    screen->setDateCancel();
    // Resets Qt's default locale to C afterwards, so later tests start from a known locale.
    QLocale::setDefault(QLocale::c());
}

// Where the birthday picker opens for each stored birthday: a readable date as it stands, one
// outside the last hundred years at the nearest end, anything else at 1990-01-01.
TEST_F(UserInfoScreenTest, TheBirthdayPickerOpensWithinTheLastHundredYears) {
    // today is read once before the loop, and the expected clamps are computed from it. A future
    // birthday opens at today, and one older than a hundred years opens at today minus a hundred
    // years.
    const QDate today = QDate::currentDate();
    const struct {
        QString stored;
        QDate shown;
    } cases[] = {
        {"1985-06-15", QDate(1985, 6, 15)},
        {"", QDate(1990, 1, 1)},
        {"19", QDate(1990, 1, 1)},
        {"1985-13-40", QDate(1990, 1, 1)},
        {"not a date", QDate(1990, 1, 1)},
        {"2999-01-01", today},
        {"1800-01-01", today.addYears(-100)},
    };
    for (const auto& item : cases) {
        SCOPED_TRACE(item.stored.toStdString());
        TearDown();
        // A fresh fixture for each case, so every stored birthday is read from a new profile file.
        SetUp();
        foundation::PropertyList::writeFile(
            plistPath(), QVariantMap{{"NickName", "小明"}, {"Brithday", item.stored}});
        open(true);
        screen->createBirthdayEditView();
        ASSERT_NE(screen->datePicker(), nullptr);
        EXPECT_EQ(screen->datePicker()->date().date(), item.shown);
        screen->setDateCancel();
    }
}

}  // namespace
