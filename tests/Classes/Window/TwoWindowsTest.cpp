// Two users chat through the local service, each in the whole program's window: A in this
// process, B in a process of its own (mireval_window_peer), both driven like users. Every step
// leaves a screenshot of each window in screenshots/two-windows-TEST-A-*.png
// and two-windows-TEST-B-*.png.
#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileDialog>

#include <optional>
#include <string>

#include "Classes/Support/HandPhoneNumber.h"
#include "Classes/Support/KeychainUtils.h"
#include "Classes/Store/DBManager.h"
#include "Classes/App/MirevalAppDelegate.h"
#include "Classes/Store/ChatMessageCodes.h"
#include "Classes/Chat/ChatTexts.h"
#include "Classes/Chat/Cells/ImageMessageCell.h"
#include "Classes/Chat/Input/InputMoreView.h"
#include "Classes/Chat/Cells/UploadProgressView.h"
#include "platform/uikit/Label.h"
#include "Classes/Chat/SendImageController.h"
#include "Classes/Chat/VoiceClipPlayer.h"
#include "Classes/Friends/AddFriendViewController.h"
#include "Classes/Friends/SmsInvitation.h"
#include "Classes/Profile/FriendsInfoViewController.h"
#include "Classes/People/PhotoWellViewController.h"
#include "platform/messageui/MessageComposeViewController.h"
#include "platform/uikit/AlertView.h"
#include "platform/uikit/Button.h"
#include "tests/platform/messageui/OutboxFile.h"
#include "Classes/Friends/MyFriendsViewController.h"
#include "Classes/Profile/ProfileAvatarView.h"
#include "Classes/Profile/UserInfoView.h"
#include "Classes/Profile/UserInfoViewController.h"
#include "Classes/Profile/UserPhotoInfo.h"
#include "Classes/Widgets/CustemSectionAndRowTableView.h"
#include "Classes/Widgets/GridView/GridView.h"
#include "Classes/Widgets/GridView/GridViewCell.h"
#include "platform/uikit/NavigationController.h"
#include "platform/uikit/TabBarController.h"
#include "platform/uikit/TableView.h"
#include "platform/uikit/Window.h"
#include "tests/support/ui/TestImages.h"
#include "platform/audio/AudioRecorder.h"
#include "platform/audio/FileAudioDevice.h"
#include "platform/audio/WavFile.h"
#include "tests/platform/audio/AudioTestClip.h"
#include "Classes/Friends/BlackListViewController.h"
#include "Classes/Store/MessageTabel.h"
#include "core/IXmppClient.h"
#include "platform/coredata/ManagedObjectContext.h"
#include "platform/foundation/Bundle.h"
#include "platform/foundation/NotificationCenter.h"
#include "tests/support/ChildProcess.h"
#include "tests/support/LocalService.h"
#include "tests/support/window/DatabaseRows.h"
#include "tests/support/window/PeerProcess.h"
#include "tests/support/window/WindowDriver.h"

namespace {

using mireval::test::LocalService;
using mireval::test::PeerProcess;
using mireval::test::readRows;
using mireval::test::WindowDriver;

// The README's two users: numbers outside the service's generated people.
const QString kPhoneA = QStringLiteral("13700000001");
const QString kPhoneB = QStringLiteral("13700000002");
const QString kOnlineTitle = QStringLiteral("Mireval");
const QString kOfflineTitle = QStringLiteral("Mireval(未连接)");

// The password this process's window keeps for `phone` (its keychain file).
QString keptPassword(const QString& phone) {
    std::optional<int> error;
    return KeychainUtils::getPasswordForUsername(phone, QStringLiteral("Mireval"), error);
}

// What a fresh install records in: its voice quality level is 1.
audio::AudioFormat recordingFormat() {
    return InputMoreView::formatForQuality(1);
}

// Every status that A's saves gave its own messages, for as long as it lives.
class StatusRecorder {
  public:
    StatusRecorder() {
        token_ = foundation::NotificationCenter::defaultCenter().addObserver(
            coredata::ManagedObjectContext::DidSaveNotification, nullptr,
            [this](const foundation::Notification& note) {
                for (const QString& key : {coredata::ManagedObjectContext::InsertedObjectsKey,
                                           coredata::ManagedObjectContext::UpdatedObjectsKey})
                    for (const QVariant& object : note.userInfo.value(key).toList()) {
                        const auto row = object.value<coredata::ConstObjectPtr>();
                        if (row->entityName() == MessageTabel::EntityName &&
                            row->value("MessageFrom").toBool())
                            seen_ << row->value("MessageStatus").toInt();
                    }
            });
    }
    ~StatusRecorder() { foundation::NotificationCenter::defaultCenter().removeObserver(token_); }
    StatusRecorder(const StatusRecorder&) = delete;
    StatusRecorder& operator=(const StatusRecorder&) = delete;
    bool saw(int status) const { return seen_.contains(status); }

  private:
    quint64 token_ = 0;
    QList<int> seen_;
};

class TwoWindows : public testing::Test {
  protected:
    void SetUp() override {
        ASSERT_TRUE(service.running()) << service.log();
        // A's microphone hears a WAV file of tone; each of its playbacks goes to a file.
        const audio::AudioFormat format = recordingFormat();
        ASSERT_TRUE(audio::WavFile::write(a.home() + "/microphone.wav", format,
                                          mireval::test::toneSamples(format, 3.0)));
        audio::AudioDevice::setCurrent(std::make_unique<audio::FileAudioDevice>(
            a.home() + "/microphone.wav", a.home() + "/speaker"));
        const QString test = testing::UnitTest::GetInstance()->current_test_info()->name();
        prefix = "two-windows-" + test + "-";
        a.setScreenshotPrefix(prefix + "A-");
    }
    void TearDown() override {
        audio::AudioDevice::setCurrent(nullptr);
        qunsetenv("MIREVAL_CALL_PORT");
        if (b.running()) {
            b.run("quit");
            b.waitForExit(WindowDriver::StepTimeoutMs);
        }
        mireval::test::removeFolder(homeB);
    }

    QString jid(const QString& phone) const {
        return QString::fromStdString(service.jid(phone.toStdString()));
    }

    // Starts B's window on its documents folder (again, after a quit: it finds its login).
    bool startB() {
        const int from = b.mark();
        return b.start({MIREVAL_WINDOW_PEER, homeB, service.address(), service.logPath(),
                        service.certificatePath(), b.commandFile()}) &&
               !b.waitForLine("ready", from).isEmpty() && b.run("prefix " + prefix + "B-") == "ok";
    }

    // A's and B's database files.
    QString databaseA() const {
        return DBManager::sharedDBManager().storeFolder() + "/mireval.sqlite";
    }
    QString databaseB() const {
        return QString::fromStdString(homeB) + "/" + HandPhoneNumber::stringMD5(kPhoneB) +
               "/mireval.sqlite";
    }
    // Waits until `select` finds exactly `rows` in the database file at `path`.
    static bool waitForRows(const QString& path, const QString& select, const QStringList& rows) {
        return WindowDriver::waitFor([&] { return readRows(path, select) == rows; });
    }

    // Both windows' screenshots of a step.
    void screenshots(const QString& step) {
        EXPECT_TRUE(a.screenshot(step));
        EXPECT_EQ(b.run("screenshot " + step), "ok");
    }

    std::string describe() const {
        return ("B said:\n" + b.log()).toStdString() + "\nservice:\n" + service.log();
    }

    // Both sign up; A asks B to be friends; B accepts in the system account's dialogue; B is
    // back on the conversation list.
    void becomeFriends() {
        signUpBoth();
        if (HasFatalFailure())
            return;
        // The window has no screen yet to ask someone to be a friend: A's core is asked as that
        // screen will ask it.
        ASSERT_EQ(ixmppClient->AddFriend(jid(kPhoneB).toUtf8().constData(), nullptr, 0), 0);
        acceptAtB();
    }
    // Both sign up.
    void signUpBoth() {
        a.launch();
        QString failure;
        ASSERT_TRUE(a.signUp(kPhoneA.toStdString(), &failure)) << failure.toStdString();
        ASSERT_TRUE(startB()) << describe();
        ASSERT_EQ(b.run("sign-up " + kPhoneB), "ok") << describe();
        screenshots("01-signed-up");
    }
    // A's friend request reaches B, who accepts it in the system account's dialogue; both are
    // friends and B is back on the conversation list.
    void acceptAtB() {
        ASSERT_TRUE(waitForRows(databaseB(), "SELECT RequesterJid, Status FROM FriendRequestTable",
                                {jid(kPhoneA) + "|0"}))
            << describe();
        screenshots("02-friend-request");

        ASSERT_EQ(b.run("tap-text 10000"), "ok") << describe();
        ASSERT_EQ(b.run("wait acceptRequest_" + jid(kPhoneA)), "ok") << describe();
        screenshots("03-system-dialogue");
        ASSERT_EQ(b.run("tap acceptRequest_" + jid(kPhoneA)), "ok") << describe();
        const QString friends = "SELECT IsFriends FROM ContactsTable WHERE UserJid = '%1'";
        ASSERT_TRUE(waitForRows(databaseB(), friends.arg(jid(kPhoneA)), {"1"})) << describe();
        ASSERT_TRUE(waitForRows(databaseA(), friends.arg(jid(kPhoneB)), {"1"})) << describe();
        screenshots("04-friends");
        ASSERT_EQ(b.run("back"), "ok") << describe();
        ASSERT_EQ(b.run("wait-text 10000"), "ok") << describe();
    }

    // A opens "添加好友" from the "+" menu of the friends tab and types B's number.
    void typeBsNumberToAddAtA() {
        ASSERT_TRUE(a.tapText(QStringLiteral("通讯录")));
        ASSERT_TRUE(a.tap("addFriendBarButton"));
        ASSERT_TRUE(a.waitForText(QStringLiteral("添加好友")));
        EXPECT_TRUE(a.screenshot("01a-plus-menu"));
        ASSERT_TRUE(a.tapText(QStringLiteral("添加好友")));
        ASSERT_TRUE(a.waitForWidget("addFriendNumber"));
        ASSERT_TRUE(a.type("addFriendNumber", kPhoneB));
        EXPECT_TRUE(a.screenshot("01b-add-friend-by-number"));
    }

    // On B's profile, A asks B to be friends from its menu ("加为好友"); B accepts.
    void askBFromItsProfileAtA() {
        ASSERT_TRUE(a.waitForWidget("friendshipMenuButton")) << describe();
        EXPECT_TRUE(a.screenshot("01c-profile-of-the-number"));
        ASSERT_TRUE(a.tap("friendshipMenuButton"));
        ASSERT_TRUE(a.tapText(QStringLiteral("加为好友")));
        acceptAtB();
    }

    // A opens the chat with B: B's number in the conversation list's search, then its button.
    void openChatAtA() {
        ASSERT_TRUE(a.search(kPhoneB));
        ASSERT_TRUE(a.tapText(QStringLiteral("聊天")));
        ASSERT_TRUE(a.waitForWidget("chatInputText")) << describe();
    }
    // Both are friends and A has the chat with B open; false when a step failed.
    bool friendsWithTheChatOpenAtA() {
        becomeFriends();
        if (!HasFatalFailure())
            openChatAtA();
        return !HasFatalFailure();
    }
    // Waits until A's one message has one of `statuses`.
    bool waitForStatusAtA(const QStringList& statuses,
                          int timeoutMs = WindowDriver::StepTimeoutMs) const {
        return WindowDriver::waitFor(
            [&] {
                const QStringList rows =
                    readRows(databaseA(), "SELECT MessageStatus FROM MessageTabel");
                return rows.size() == 1 && statuses.contains(rows.first());
            },
            timeoutMs);
    }
    // A types `text` into the chat's input and sends it with the return key.
    void sendFromA(const QString& text) {
        ASSERT_TRUE(a.type("chatInputText", text));
        ASSERT_TRUE(a.pressReturn("chatInputText"));
    }
    // The messages of a database file: "type|from me|status|text" in the order stored.
    static QStringList messages(const QString& database) {
        return readRows(database,
                        "SELECT MessageType, MessageFrom, MessageStatus, MessageText "
                        "FROM MessageTabel ORDER BY Z_PK");
    }
    // A sends a picture from its files at full size from the confirmation screen.
    void sendPictureFromA() {
        const QString picture = a.home() + "/picture.png";
        EXPECT_TRUE(mireval::test::filledImage(kPictureSize, Qt::darkCyan).qImage().save(picture));
        if (a.visibleWidget("chatPanelPhotoButton") == nullptr) {
            EXPECT_TRUE(a.tap("chatMoreButton"));
            EXPECT_TRUE(a.waitForWidget("chatPanelPhotoButton"));
        }
        EXPECT_TRUE(a.tap("chatPanelPhotoButton"));
        QFileDialog* dialog = nullptr;
        EXPECT_TRUE(WindowDriver::waitFor([&] {
            for (QWidget* widget : QApplication::allWidgets())
                if ((dialog = qobject_cast<QFileDialog*>(widget)) != nullptr && dialog->isVisible())
                    return true;
            return false;
        }));
        if (dialog == nullptr)
            return;
        dialog->selectFile(picture);
        static_cast<QDialog*>(dialog)->accept();
        uikit::View* full = nullptr;
        EXPECT_TRUE(WindowDriver::waitFor([&] {
            full = a.window()->viewWithTag(SendImageController::OrigButtonTag);
            return full != nullptr && full->isVisible();
        }));
        EXPECT_TRUE(a.screenshot("09-picture-confirmation"));
        if (full != nullptr)
            QTest::mouseClick(full, Qt::LeftButton, {}, full->rect().center());
    }
    // The file A uploaded for its one picture: the PNG file A picked, as it is.
    QString uploadedAtA() const {
        return readRows(databaseA(), "SELECT SendFilePath FROM MessageTabel WHERE MessageType = 1")
            .value(0);
    }
    // Waits until B holds one picture, whole (the service answers the preview with the picture
    // itself): its row names the file, which holds the bytes of the file A picked.
    void expectPictureAtB() {
        QStringList rows;
        const QByteArray picked = fileBytes(a.home() + "/picture.png");
        EXPECT_EQ(fileBytes(uploadedAtA()), picked);
        EXPECT_TRUE(WindowDriver::waitFor([&] {
            rows = readRows(databaseB(),
                            "SELECT MessageStatus, SendFilePath FROM MessageTabel "
                            "WHERE MessageType = 1");
            const QString status = rows.value(0).section('|', 0, 0);
            return rows.size() == 1 && (status == "5" || status == "3") &&
                   fileBytes(rows[0].section('|', 1)) == picked;
        })) << describe()
            << messages(databaseB()).join('\n').toStdString();
    }
    // B's chat shows the picture's file as its newest message, at the picture's size.
    void expectPictureShownAtB() {
        const int from = b.mark();
        EXPECT_EQ(b.run("wait-picture"), "ok") << describe();
        const QString shown = b.waitForLine("picture ", from).section(' ', 1);
        const QString stored =
            readRows(databaseB(), "SELECT MessageText FROM MessageTabel WHERE MessageType = 1")
                .value(0);
        EXPECT_EQ(shown,
                  stored + QString(" %1x%2").arg(kPictureSize.width()).arg(kPictureSize.height()))
            << "B draws another file than the one it stored";
        EXPECT_EQ(fileBytes(stored), fileBytes(uploadedAtA()));
    }
    // A's picture row has `status` (B has the file), and its cell says so without the upload's
    // shade.
    void expectUploadFinishedAtA(int status) {
        EXPECT_TRUE(waitForRows(databaseA(),
                                "SELECT MessageStatus FROM MessageTabel WHERE MessageType = 1",
                                {QString::number(status)}))
            << messages(databaseA()).join('\n').toStdString();
        ImageMessageCell* cell = nullptr;
        EXPECT_TRUE(WindowDriver::waitFor([&] {
            cell = a.lowestPictureCell();
            return cell != nullptr && cell->progressView()->isHidden() &&
                   cell->messageStatusLable()->isVisible() &&
                   cell->messageStatusLable()->text() == ChatTexts::messageStatusLable(status);
        })) << "A's newest message shows "
            << (cell == nullptr ? std::string("no picture")
                                : cell->messageStatusLable()->text().toStdString());
    }
    static QByteArray fileBytes(const QString& path) {
        QFile file(path);
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("(unreadable)");
    }
    static constexpr QSize kPictureSize{64, 48};

    // A holds the talk button of the chat's more panel until the recorder heard `seconds`; B's
    // chat says meanwhile that A talks.
    void recordAtA(double seconds) {
        if (a.visibleWidget("chatPanelTalkButton") == nullptr) {
            ASSERT_TRUE(a.tap("chatMoreButton"));
            ASSERT_TRUE(a.waitForWidget("chatPanelTalkButton"));
        }
        QWidget* talk = a.visibleWidget("chatPanelTalkButton");
        auto* panel = qobject_cast<InputMoreView*>(a.visibleWidget("chatMorePanel"));
        ASSERT_NE(panel, nullptr);
        QTest::mousePress(talk, Qt::LeftButton, {}, talk->rect().center());
        EXPECT_EQ(b.run("wait-text " + foundation::localized("Talking")), "ok") << describe();
        ASSERT_TRUE(WindowDriver::waitFor([&] {
            return panel->audioRecorder() != nullptr &&
                   panel->audioRecorder()->currentTime() >= seconds;
        }));
        screenshots("07-recording");
        QTest::mouseRelease(talk, Qt::LeftButton, {}, talk->rect().center());
    }

    QString prefix;
    LocalService service;
    WindowDriver a{service};
    std::string homeB = mireval::test::makeTempFolder("mireval-home-b");
    PeerProcess b{"window-peer-b"};
};

TEST_F(TwoWindows, ATextWithEmojiIsCountedInTheListReadAndShownReadToItsSender) {
    if (!friendsWithTheChatOpenAtA())
        return;
    const QString text = QStringLiteral("你好 😀 hello");
    sendFromA(text);
    // B is online with its list on screen: A's row says the text reached an online peer.
    EXPECT_TRUE(waitForRows(databaseA(), "SELECT MessageStatus, MessageText FROM MessageTabel",
                            {"2|" + text}))
        << describe() << messages(databaseA()).join('\n').toStdString();
    EXPECT_TRUE(waitForRows(databaseB(),
                            "SELECT NewMessageCount, LastMessage FROM ContactsTable WHERE "
                            "UserJid = '" +
                                jid(kPhoneA) + "'",
                            {"1|" + text}))
        << describe();
    screenshots("05-text-in-the-list");

    // B opens the conversation from the list: A's text shows read; the count goes once B is
    // back on the list.
    ASSERT_EQ(b.run("tap-text " + WindowDriver::signUpNickname(kPhoneA.toStdString())), "ok")
        << describe();
    ASSERT_EQ(b.run("wait chatInputText"), "ok") << describe();
    EXPECT_TRUE(waitForRows(databaseA(), "SELECT MessageStatus, MessageText FROM MessageTabel",
                            {"3|" + text}))
        << describe() << messages(databaseA()).join('\n').toStdString();
    screenshots("06-text-read");
    ASSERT_EQ(b.run("back"), "ok") << describe();
    EXPECT_TRUE(waitForRows(
        databaseB(),
        "SELECT NewMessageCount FROM ContactsTable WHERE UserJid = '" + jid(kPhoneA) + "'", {"0"}))
        << describe();
    screenshots("07-list-after-reading");
}

// The samples of a WAV file (empty when it cannot be read).
QByteArray wavSamples(const QString& path) {
    audio::AudioFormat format;
    QByteArray samples;
    return audio::WavFile::read(path, &format, &samples) ? samples : QByteArray();
}

// What Debian's speexdec makes of a clip.
QByteArray decodedBySpeexdec(const QString& clip) {
    const QString decoded = clip + ".speexdec.wav";
    if (mireval::test::runCommand({"/usr/bin/speexdec", clip.toStdString(), decoded.toStdString()},
                                  "") != 0)
        return {};
    return wavSamples(decoded);
}

TEST_F(TwoWindows, AVoiceClipAPictureAndANudgeReachTheFriend) {
    if (!friendsWithTheChatOpenAtA())
        return;
    ASSERT_EQ(b.run("search " + kPhoneA), "ok") << describe();
    ASSERT_EQ(b.run("tap-text 聊天"), "ok") << describe();
    ASSERT_EQ(b.run("wait chatInputText"), "ok") << describe();

    // A voice clip recorded from the WAV file plays at B as speexdec decodes the clip.
    // B's chat says when A types.
    ASSERT_TRUE(a.type("chatInputText", "hm"));
    EXPECT_EQ(b.run("wait-text " + foundation::localized("Inputing")), "ok") << describe();
    screenshots("06-typing");

    recordAtA(1.5);
    if (HasFatalFailure())
        return;
    // The clip's row at B once its file is here.
    const QString voiceAtB =
        "SELECT MessageText FROM MessageTabel WHERE MessageType = 2 AND "
        "ifnull(MessageText, '') != ''";
    ASSERT_TRUE(WindowDriver::waitFor([&] { return readRows(databaseB(), voiceAtB).size() == 1; }))
        << describe() << messages(databaseB()).join('\n').toStdString();
    ASSERT_EQ(b.run("tap-lowest chatBubble"), "ok") << describe();
    // The clip A sent, as speexdec decodes it; B keeps the clip as it came.
    const QString clip = readRows(databaseA(),
                                  "SELECT SendFilePath FROM MessageTabel WHERE "
                                  "MessageType = 2")
                             .value(0);
    const QByteArray expected = decodedBySpeexdec(clip);
    ASSERT_FALSE(expected.isEmpty()) << clip.toStdString();
    const auto bytesOf = [](const QString& path) {
        QFile file(path);
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    };
    EXPECT_TRUE(bytesOf(readRows(databaseB(), voiceAtB).value(0)) == bytesOf(clip))
        << "B keeps something else than the clip A sent";
    // A clip plays from 0.1 s into it. B's speaker writes each playback (sounds of arrival too)
    // to a file of its own.
    const QByteArray heard = expected.mid(
        recordingFormat().bytesForMicroseconds(qint64(VoiceClipPlayer::kStartSeconds * 1e6)));
    const QDir speaker(QString::fromStdString(homeB) + "/speaker");
    QStringList playedSizes;
    const bool playedAsDecoded = WindowDriver::waitFor([&] {
        playedSizes.clear();
        for (const QString& name : speaker.entryList({"playback-*.wav"}, QDir::Files)) {
            const QByteArray played = wavSamples(speaker.filePath(name));
            if (played == heard)
                return true;
            playedSizes << name + ": " + QString::number(played.size()) +
                               (expected.startsWith(played) ? " (its start)" : "") +
                               (expected.endsWith(played) ? " (its end)" : "");
        }
        return false;
    });
    EXPECT_TRUE(playedAsDecoded) << "speexdec: " << expected.size() << " bytes, from 0.1 s "
                                 << heard.size() << "; B played "
                                 << playedSizes.join(", ").toStdString();
    screenshots("08-voice-played");

    // A picture: B's open chat draws it once it is here; A's row says B has it.
    sendPictureFromA();
    if (HasFatalFailure())
        return;
    expectPictureAtB();
    expectPictureShownAtB();
    expectUploadFinishedAtA(ChatMessageStatusRead);
    screenshots("10-picture");

    // A nudge.
    ASSERT_TRUE(a.tap("chatPanelVibrateButton"));
    EXPECT_TRUE(
        waitForRows(databaseB(), "SELECT count(*) FROM MessageTabel WHERE MessageType = 6", {"1"}))
        << describe() << messages(databaseB()).join('\n').toStdString();
    screenshots("11-nudge");
}

// B is on its conversation list while the picture comes: it downloads all the same, and the
// chat B opens afterwards draws it.
TEST_F(TwoWindows, APictureDownloadsWhileTheFriendsChatIsClosedAndShowsWhenItOpens) {
    if (!friendsWithTheChatOpenAtA())
        return;
    sendPictureFromA();
    if (HasFatalFailure())
        return;
    expectPictureAtB();
    expectUploadFinishedAtA(ChatMessageStatusPeerOnline);
    screenshots("10-picture-in-the-list");

    ASSERT_EQ(b.run("tap-text " + WindowDriver::signUpNickname(kPhoneA.toStdString())), "ok")
        << describe();
    expectPictureShownAtB();
    screenshots("11-picture-opened");
}

// A picture sent while B is away waits at the service; B downloads it when it starts again.
TEST_F(TwoWindows, APictureWhileTheFriendIsAwayDownloadsWhenItStartsAgain) {
    if (!friendsWithTheChatOpenAtA())
        return;
    ASSERT_EQ(b.run("quit"), "ok");
    ASSERT_TRUE(b.waitForExit(WindowDriver::StepTimeoutMs));

    sendPictureFromA();
    if (HasFatalFailure())
        return;
    expectUploadFinishedAtA(ChatMessageStatusPeerOffline);
    EXPECT_TRUE(a.screenshot("10-picture-while-away"));
    ASSERT_TRUE(startB()) << describe();
    ASSERT_EQ(b.run("wait-online"), "ok") << describe();
    expectPictureAtB();
    expectUploadFinishedAtA(ChatMessageStatusPeerOnline);
    ASSERT_EQ(b.run("tap-text " + WindowDriver::signUpNickname(kPhoneA.toStdString())), "ok")
        << describe();
    expectPictureShownAtB();
    screenshots("11-picture-after-restart");
}

TEST_F(TwoWindows, ATextWhileTheFriendIsAwayArrivesWhenItStartsAgain) {
    if (!friendsWithTheChatOpenAtA())
        return;
    ASSERT_EQ(b.run("quit"), "ok");
    ASSERT_TRUE(b.waitForExit(WindowDriver::StepTimeoutMs));

    const QString text = QStringLiteral("while you were away");
    sendFromA(text);
    EXPECT_TRUE(a.screenshot("05-sent-while-away"));
    // Signed up by SMS code alone, B logs in by itself with what it kept.
    ASSERT_TRUE(startB()) << describe();
    ASSERT_EQ(b.run("wait-online"), "ok") << describe();
    EXPECT_TRUE(waitForRows(databaseB(),
                            "SELECT MessageText FROM MessageTabel WHERE MessageType = 0", {text}))
        << describe() << messages(databaseB()).join('\n').toStdString();
    EXPECT_TRUE(waitForStatusAtA({"1", "2"})) << messages(databaseA()).join('\n').toStdString();
    screenshots("06-arrived-after-restart");
}

// A signs up with an SMS code alone, quits, and on its next start is back in the conversation
// list without typing anything: the service handed it a password with the code login. B logs in
// with a password. The service restarts under both windows and each reconnects by itself. A's
// text reaches B before they are friends; then they become friends as the README tells: A's
// request through the service's command line, accepted in B's system dialogue.
TEST_F(TwoWindows, ACodeUserComesBackAfterARestartAndBothReconnectWhenTheServiceDoes) {
    a.launch();
    QString failure;
    ASSERT_TRUE(a.signUp(kPhoneA.toStdString(), &failure)) << failure.toStdString();
    // What the next start reads: the password the service handed out with the code login, and
    // the own profile that the first session fetched.
    ASSERT_TRUE(WindowDriver::waitFor([&] {
        return !keptPassword(kPhoneA).isEmpty() && QFile::exists(a.home() + "/UserInfo.plist");
    })) << describe();
    a.quit();

    a.launch();
    EXPECT_EQ(a.hub().wayIn().userLoginViewController(), nullptr);
    EXPECT_EQ(a.hub().wayIn().loginNavigationController(), nullptr);
    ASSERT_TRUE(a.waitForTabBar()) << describe();
    ASSERT_NE(a.hub().dialogueList(), nullptr);
    EXPECT_EQ(a.shownOwnName(), WindowDriver::signUpNickname(kPhoneA.toStdString()));
    EXPECT_EQ(a.shownNetworkStatus(), kOnlineTitle);
    EXPECT_TRUE(a.screenshot("01-back-without-typing"));

    ASSERT_TRUE(service.addAccount(kPhoneB.toStdString(), "secret-b"));
    ASSERT_TRUE(startB()) << describe();
    ASSERT_EQ(b.run("log-in " + kPhoneB + " secret-b"), "ok") << describe();
    screenshots("02-both-online");

    service.stop();
    ASSERT_TRUE(a.waitForNetworkStatus(kOfflineTitle)) << a.shownNetworkStatus().toStdString();
    ASSERT_EQ(b.run("wait-offline"), "ok") << describe();
    ASSERT_EQ(b.run("wait-status " + kOfflineTitle), "ok") << describe();
    screenshots("03-service-gone");

    ASSERT_TRUE(service.restart()) << service.log();
    EXPECT_TRUE(a.waitForTabBar()) << describe();
    EXPECT_EQ(b.run("wait-online"), "ok") << describe();
    EXPECT_EQ(a.shownNetworkStatus(), kOnlineTitle);
    EXPECT_EQ(b.run("wait-status " + kOnlineTitle), "ok") << describe();
    screenshots("04-both-back");

    // A text reaches a registered number that is no friend: typed into the conversation list's
    // search, the number opens its chat.
    openChatAtA();
    const QString text = QStringLiteral("before we are friends");
    sendFromA(text);
    EXPECT_TRUE(waitForRows(databaseB(),
                            "SELECT MessageText FROM MessageTabel WHERE MessageType = 0", {text}))
        << describe();

    ASSERT_EQ(
        service.admin({"--friend-request", kPhoneA.toStdString(), kPhoneB.toStdString(), "hello"}),
        0)
        << service.log();
    ASSERT_TRUE(waitForRows(databaseB(), "SELECT RequesterJid, Status FROM FriendRequestTable",
                            {jid(kPhoneA) + "|0"}))
        << describe();
    ASSERT_EQ(b.run("tap-text 10000"), "ok") << describe();
    ASSERT_EQ(b.run("wait acceptRequest_" + jid(kPhoneA)), "ok") << describe();
    ASSERT_EQ(b.run("tap acceptRequest_" + jid(kPhoneA)), "ok") << describe();
    const QString friends = "SELECT IsFriends FROM ContactsTable WHERE UserJid = '%1'";
    EXPECT_TRUE(waitForRows(databaseB(), friends.arg(jid(kPhoneA)), {"1"})) << describe();
    EXPECT_TRUE(waitForRows(databaseA(), friends.arg(jid(kPhoneB)), {"1"})) << describe();
    screenshots("05-friends-by-the-command-line");
}

// Without acks from the service (switched off for A) A cannot tell that the service took the
// text. The service loses B's receipts: 10 s on, A's core sends the text twice more and then
// reports it failed. With the receipts back, A resends it from its row.
TEST_F(TwoWindows, ATextWhoseReceiptNeverCameFailsAndIsResent) {
    ASSERT_TRUE(service.addAccount(kPhoneA.toStdString(), "unused"));
    ASSERT_TRUE(service.setFlag(kPhoneA.toStdString(), "no_acks", true));
    if (!friendsWithTheChatOpenAtA())
        return;
    ASSERT_TRUE(service.setFlag(kPhoneB.toStdString(), "lose_receipts", true));
    const QString text = QStringLiteral("once more");
    sendFromA(text);
    EXPECT_TRUE(waitForStatusAtA({"4"}, 3 * WindowDriver::StepTimeoutMs))
        << messages(databaseA()).join('\n').toStdString();
    ASSERT_TRUE(a.waitForWidget("chatResendButton"));
    EXPECT_TRUE(a.screenshot("05-failed"));

    ASSERT_TRUE(service.setFlag(kPhoneB.toStdString(), "lose_receipts", false));
    ASSERT_TRUE(a.tapLowest("chatResendButton"));
    EXPECT_TRUE(waitForStatusAtA({"2", "3"})) << messages(databaseA()).join('\n').toStdString();
    // B got the first sending; only its receipts were lost: it keeps that one and the resent one.
    EXPECT_EQ(readRows(databaseB(), "SELECT MessageText FROM MessageTabel WHERE MessageType = 0"),
              QStringList({text, text}))
        << messages(databaseB()).join('\n').toStdString();
    screenshots("06-resent");
}

// The service loses B's receipts. It took A's text, so A's window shows it sent ("已发送"), neither
// sent again nor failed, and B keeps it once.
TEST_F(TwoWindows, ATextWhoseReceiptIsLostShowsSentAndIsNotSentAgain) {
    if (!friendsWithTheChatOpenAtA())
        return;
    ASSERT_TRUE(service.setFlag(kPhoneB.toStdString(), "lose_receipts", true));
    const QString text = QStringLiteral("once more");
    const StatusRecorder statuses;
    sendFromA(text);
    EXPECT_TRUE(waitForStatusAtA({"1"})) << messages(databaseA()).join('\n').toStdString();
    EXPECT_TRUE(WindowDriver::waitFor([&] {
        return service.log().find("lost on purpose") != std::string::npos;
    })) << describe();
    EXPECT_TRUE(a.waitForText(ChatTexts::messageStatusLable(ChatMessageStatusPeerOffline)));
    EXPECT_EQ(a.visibleWidget("chatResendButton"), nullptr);
    EXPECT_TRUE(a.screenshot("05-sent-receipt-lost"));
    EXPECT_EQ(readRows(databaseB(), "SELECT MessageText FROM MessageTabel WHERE MessageType = 0"),
              QStringList{text})
        << messages(databaseB()).join('\n').toStdString();
    EXPECT_FALSE(statuses.saw(ChatMessageStatusFailed));
}

// A adds B by number on the add-friend screen: the service knows B, so B's profile opens, and
// A asks B there to be friends; B accepts in its system dialogue and both are friends. B's
// number typed again opens the known friend's profile at once. A number the service does not
// know is offered an SMS invitation, whose text goes to A's outbox.
TEST_F(TwoWindows, AAddsBByNumberAndInvitesAnUnregisteredNumberBySms) {
    signUpBoth();
    if (HasFatalFailure())
        return;
    const auto profileAtA = [&]() -> FriendsInfoViewController* {
        auto* navigation = qobject_cast<uikit::NavigationController*>(
            a.hub().tabBarController()->selectedViewController());
        return navigation
                   ? qobject_cast<FriendsInfoViewController*>(navigation->topViewController())
                   : nullptr;
    };
    typeBsNumberToAddAtA();
    if (HasFatalFailure())
        return;
    ASSERT_TRUE(a.tap("addFriendSearch"));
    ASSERT_TRUE(WindowDriver::waitFor([&] { return profileAtA() != nullptr; })) << describe();
    EXPECT_EQ(profileAtA()->userJid(), jid(kPhoneB));
    EXPECT_EQ(profileAtA()->friendShip(), FriendsInfoViewController::Stranger);
    EXPECT_TRUE(a.hub().inputFullPhoneNumberUser().contains(kPhoneB));
    askBFromItsProfileAtA();
    if (HasFatalFailure())
        return;

    // B is a known friend now: the profile opens at once, without asking the service.
    ASSERT_TRUE(a.tapBackButton());
    ASSERT_TRUE(a.waitForWidget("addFriendNumber"));
    ASSERT_TRUE(a.clear("addFriendNumber"));
    ASSERT_TRUE(a.type("addFriendNumber", kPhoneB));
    ASSERT_TRUE(a.tap("addFriendSearch"));
    ASSERT_NE(profileAtA(), nullptr);
    EXPECT_EQ(profileAtA()->friendShip(), FriendsInfoViewController::Friend);
    EXPECT_EQ(a.hub().loadingPanel().hud(), nullptr);
    EXPECT_TRUE(waitForRows(
        databaseA(),
        "SELECT FullDisplayPhone FROM ContactsTable WHERE UserJid = '" + jid(kPhoneB) + "'",
        {"1"}));
    EXPECT_TRUE(a.screenshot("05-known-friend"));
    ASSERT_TRUE(a.tapBackButton());

    const QString stranger = QStringLiteral("13700137000");
    mireval::test::clearOutbox();
    ASSERT_TRUE(a.waitForWidget("addFriendNumber"));
    ASSERT_TRUE(a.clear("addFriendNumber"));
    ASSERT_TRUE(a.type("addFriendNumber", stranger));
    ASSERT_TRUE(a.tap("addFriendSearch"));
    EXPECT_EQ(a.waitForAlert(), foundation::localized("AlertTitle") + " / " +
                                    foundation::localized("AlertMsg_InviteFriends"))
        << describe();
    EXPECT_TRUE(a.screenshot("06-invitation-offered"));
    ASSERT_TRUE(a.dismissAlert(1));  // "确定"
    messageui::MessageComposeViewController* composer = a.hub().smsInvitation().composer();
    ASSERT_NE(composer, nullptr);
    ASSERT_TRUE(WindowDriver::waitFor([&] { return composer->view()->isVisible(); }));
    EXPECT_EQ(composer->recipients(), QStringList{stranger});
    EXPECT_EQ(composer->body(), foundation::localized("SMSContent"));
    EXPECT_TRUE(a.screenshot("07-sms-composer"));
    QTest::mouseClick(composer->sendButton(), Qt::LeftButton, {},
                      composer->sendButton()->rect().center());
    const QString written = QString::fromUtf8(mireval::test::outboxContents());
    EXPECT_TRUE(written.contains("] to " + stranger + "\n  " + foundation::localized("SMSContent")))
        << written.toStdString();
    EXPECT_EQ(a.waitForAlert(), QStringLiteral(" / 发送成功"));
    EXPECT_TRUE(a.screenshot("08-sms-sent"));
}

// Friends show in each other's friends tab; A deletes B there by swipe and the confirmation,
// and both tabs lose the other.
TEST_F(TwoWindows, FriendsShowInBothFriendsTabsAndADeletionReachesBoth) {
    becomeFriends();
    if (HasFatalFailure())
        return;
    const QString nameA = WindowDriver::signUpNickname(kPhoneA.toStdString());
    const QString nameB = WindowDriver::signUpNickname(kPhoneB.toStdString());
    a.hub().tabBarController()->setSelectedIndex(2);
    ASSERT_TRUE(a.waitForText(nameB)) << describe();
    ASSERT_EQ(b.run("tap-text 通讯录"), "ok") << describe();
    ASSERT_EQ(b.run("wait-text " + nameA), "ok") << describe();
    screenshots("05-friends-tabs");
    // Each sees the other's number the same way: in full, as friends.
    const QString fullNumber = "SELECT FullDisplayPhone FROM ContactsTable WHERE UserJid = '%1'";
    EXPECT_TRUE(waitForRows(databaseA(), fullNumber.arg(jid(kPhoneB)), {"1"})) << describe();
    EXPECT_TRUE(waitForRows(databaseB(), fullNumber.arg(jid(kPhoneA)), {"1"})) << describe();

    auto* friendsTab = qobject_cast<MyFriendsViewController*>(
        qobject_cast<uikit::NavigationController*>(
            a.hub().tabBarController()->viewControllers().value(2))
            ->viewControllers()
            .value(0));
    ASSERT_NE(friendsTab, nullptr);
    friendsTab->commitEditingStyle(*friendsTab->tableView(), uikit::CellEditingStyle::Delete,
                                   {0, 0});
    ASSERT_TRUE(a.tapText(foundation::localized("Done")));
    const QString friends =
        "SELECT COUNT(*) FROM ContactsTable WHERE UserJid = '%1' AND IsFriends = 1";
    EXPECT_TRUE(waitForRows(databaseA(), friends.arg(jid(kPhoneB)), {"0"})) << describe();
    EXPECT_TRUE(waitForRows(databaseB(), friends.arg(jid(kPhoneA)), {"0"})) << describe();
    EXPECT_TRUE(WindowDriver::waitFor([&] { return friendsTab->shownRows().empty(); }));
    EXPECT_TRUE(WindowDriver::waitFor([&] { return a.visibleText(nameB) == nullptr; }));
    screenshots("06-friend-deleted");
}

// A's own profile screen, opened as the hub opens it, edited through its editors; false when it
// did not open.
UserInfoViewController* openOwnProfile(WindowDriver& window) {
    window.hub().jumpToUserInfoView();
    auto* navigation = qobject_cast<uikit::NavigationController*>(
        window.hub().tabBarController()->selectedViewController());
    return navigation ? qobject_cast<UserInfoViewController*>(navigation->topViewController())
                      : nullptr;
}

// The album's photos in their order, the add item left out.
QStringList albumHashes(const UserInfoViewController& screen) {
    QStringList hashes;
    for (const auto& photo : *screen.userPhotos())
        if (!photo->isAddObjectBtn)
            hashes << photo->photoHash;
    return hashes;
}

// Saves the profile and waits until it was published (the screen leaves).
bool saveOwnProfile(WindowDriver& window, UserInfoViewController* screen) {
    QPointer<UserInfoViewController> open = screen;
    screen->editDone();
    return WindowDriver::waitFor([&] {
        return open == nullptr || open->navigationController() == nullptr ||
               open->navigationController()->topViewController() != open;
    });
}

// A edits the profile (nickname, sex, area, three photos reordered, the last one made the
// avatar); B opens A's profile from their chat and sees the same fields and photos, and A's
// avatar in the chat and the conversation list; A changes the nickname while B's window stays
// open and B's next look shows it; B black-lists A from the profile and A's next text never
// reaches B.
TEST_F(TwoWindows, AnEditedProfileIsSeenByTheFriendWhoThenBlackListsItsOwner) {
    becomeFriends();
    if (HasFatalFailure())
        return;
    UserInfoViewController* profile = openOwnProfile(a);
    ASSERT_NE(profile, nullptr);
    profile->SaveData(QStringLiteral("阿明"), 1);
    CustemSectionAndRowTableView sexList;
    profile->selectRowAtIndexPath(sexList, {0, 1});
    profile->didSelectProvince(QStringLiteral("广东"), QStringLiteral("深圳"));
    for (const QColor colour : {QColor(Qt::red), QColor(Qt::green), QColor(Qt::blue)}) {
        QImage picture(120, 90, QImage::Format_RGB32);
        picture.fill(colour);
        const int before = int(albumHashes(*profile).size());
        profile->addPickedImage(picture);
        ASSERT_TRUE(WindowDriver::waitFor([&] { return albumHashes(*profile).size() > before; }));
    }
    const QStringList picked = albumHashes(*profile);
    // Green and blue change places, then green is dropped on the avatar and changes places
    // with red.
    UserInfoView* header = profile->headerView();
    GridView* grid = header->userPhotosView();
    ASSERT_NE(grid, nullptr);
    header->exchangeItemAtIndex(*grid, 0, 1);
    QApplication::processEvents();
    header->theMoveItemFrame(*grid, header->userAvatarView()->frame());
    header->didEndMovingCell(*grid, grid->cellForItemAtIndex(1));
    const QStringList order = albumHashes(*profile);
    ASSERT_EQ(order, (QStringList{picked[1], picked[2], picked[0]}));
    EXPECT_TRUE(a.screenshot("05-own-profile-edited"));
    ASSERT_TRUE(saveOwnProfile(a, profile)) << describe();

    // A says hello, so that B has a conversation with A in its list.
    openChatAtA();
    if (HasFatalFailure())
        return;
    sendFromA(QStringLiteral("你好"));
    ASSERT_TRUE(waitForStatusAtA({"1", "2", "3"})) << describe();

    // B opens the chat, then A's profile from it.
    ASSERT_EQ(b.run("search " + kPhoneA), "ok") << describe();
    ASSERT_EQ(b.run("tap-text 聊天"), "ok") << describe();
    ASSERT_EQ(b.run("tap chatFriendInfoButton"), "ok") << describe();
    ASSERT_EQ(b.run("wait-text 阿明"), "ok") << describe();
    const QString photos =
        "SELECT photoHash FROM PhotoInfoTable WHERE userJid = '%1' AND photoPath != '' "
        "ORDER BY photoIndex";
    ASSERT_TRUE(waitForRows(databaseB(), photos.arg(jid(kPhoneA)), order)) << describe();
    EXPECT_TRUE(
        waitForRows(databaseB(),
                    QString("SELECT NickName, Sex, City FROM ContactsTable WHERE UserJid = '%1'")
                        .arg(jid(kPhoneA)),
                    {"阿明|女|广东 深圳"}))
        << describe();
    EXPECT_EQ(b.run("screenshot 05-friends-profile userAvatarView userPhotosView nickNameLab"),
              "ok")
        << describe();
    EXPECT_EQ(b.run("back"), "ok") << describe();
    EXPECT_EQ(b.run("screenshot 06-chat-with-avatar"), "ok") << describe();
    EXPECT_EQ(b.run("back"), "ok") << describe();
    EXPECT_EQ(b.run("wait-text 阿明"), "ok") << describe();
    EXPECT_EQ(b.run("screenshot 07-list-with-avatar"), "ok") << describe();

    // A's new nickname shows the next time B looks, without a restart.
    profile = openOwnProfile(a);
    ASSERT_NE(profile, nullptr);
    profile->SaveData(QStringLiteral("明哥"), 1);
    ASSERT_TRUE(saveOwnProfile(a, profile)) << describe();
    // The row may show the new name already (the profile's change reached B's list).
    if (b.run("tap-text 阿明") != "ok")
        ASSERT_EQ(b.run("tap-text 明哥"), "ok") << describe();
    ASSERT_EQ(b.run("tap chatFriendInfoButton"), "ok") << describe();
    ASSERT_EQ(b.run("wait-text 明哥"), "ok") << describe();

    // B black-lists A from the profile, confirming; the profile goes back to the list.
    ASSERT_EQ(b.run("tap friendshipMenuButton"), "ok") << describe();
    ASSERT_EQ(b.run("tap-text 列入黑名单"), "ok") << describe();
    ASSERT_EQ(b.run("tap-text 确定"), "ok") << describe();
    ASSERT_TRUE(waitForRows(
        databaseB(),
        QString("SELECT InBlackList FROM ContactsTable WHERE UserJid = '%1'").arg(jid(kPhoneA)),
        {"1"}))
        << describe();
    EXPECT_EQ(b.run("wait-text 10000"), "ok") << describe();
    screenshots("08-black-listed");

    // A's next text is withheld: no receipt ever comes, A's window reports it failed, and B
    // has only the hello.
    openChatAtA();
    if (HasFatalFailure())
        return;
    const QString blocked = QStringLiteral("还在吗");
    sendFromA(blocked);
    const QString status = "SELECT MessageStatus FROM MessageTabel WHERE MessageText = '%1'";
    EXPECT_TRUE(waitForRows(databaseA(), status.arg(blocked), {"4"}))
        << messages(databaseA()).join('\n').toStdString();
    EXPECT_EQ(readRows(databaseB(), "SELECT MessageText FROM MessageTabel WHERE MessageType = 0"),
              QStringList{QStringLiteral("你好")})
        << messages(databaseB()).join('\n').toStdString();
}

// B is away: the service keeps A's text, and A's window shows it sent ("已发送") at once, never
// failed, until B's return makes it delivered.
TEST_F(TwoWindows, ATextKeptForAnAwayFriendShowsSentThenDeliveredNeverFailed) {
    if (!friendsWithTheChatOpenAtA())
        return;
    ASSERT_EQ(b.run("quit"), "ok");
    ASSERT_TRUE(b.waitForExit(WindowDriver::StepTimeoutMs));
    const StatusRecorder statuses;
    sendFromA(QStringLiteral("kept for you"));
    EXPECT_TRUE(waitForStatusAtA({"1"})) << messages(databaseA()).join('\n').toStdString();
    EXPECT_TRUE(a.waitForText(ChatTexts::messageStatusLable(ChatMessageStatusPeerOffline)));
    EXPECT_EQ(a.visibleWidget("chatResendButton"), nullptr);
    EXPECT_TRUE(a.screenshot("05-kept-for-an-away-friend"));

    ASSERT_TRUE(startB()) << describe();
    ASSERT_EQ(b.run("wait-online"), "ok") << describe();
    EXPECT_TRUE(waitForRows(databaseB(),
                            "SELECT MessageText FROM MessageTabel WHERE MessageType = 0",
                            {QStringLiteral("kept for you")}))
        << describe();
    EXPECT_TRUE(waitForStatusAtA({"2", "3"})) << messages(databaseA()).join('\n').toStdString();
    EXPECT_FALSE(statuses.saw(ChatMessageStatusFailed));
    screenshots("06-delivered-after-the-return");
}

// A text written while the connection is being made again (the service went away) goes out
// once it is back: A's row ends delivered, never left "发送中".
TEST_F(TwoWindows, ATextWrittenWhileReconnectingGoesOutOnceTheServiceIsBack) {
    if (!friendsWithTheChatOpenAtA())
        return;
    const QString text = QStringLiteral("written while away");
    bool written = false;
    // Typed the moment the window starts connecting again, as a user typing then would.
    const QMetaObject::Connection typing =
        QObject::connect(&a.hub(), &MirevalAppDelegate::currNetworkStatusChanged, [&](int status) {
            if (status == Session::Connecting && !written) {
                written = true;
                sendFromA(text);
            }
        });
    service.stop();
    ASSERT_TRUE(WindowDriver::waitFor([&] { return written; })) << describe();
    QObject::disconnect(typing);
    EXPECT_TRUE(a.screenshot("05-written-while-reconnecting"));
    ASSERT_TRUE(service.restart()) << service.log();
    ASSERT_TRUE(a.waitForTabBar()) << describe();
    EXPECT_TRUE(waitForRows(databaseB(),
                            "SELECT MessageText FROM MessageTabel WHERE MessageType = 0", {text}))
        << describe() << messages(databaseA()).join('\n').toStdString();
    EXPECT_TRUE(waitForStatusAtA({"1", "2", "3"}))
        << messages(databaseA()).join('\n').toStdString();
    screenshots("06-gone-out-after-the-return");
}

// Both have their chat open when the service goes away and comes back: neither heard the other
// go offline, yet each tells the other again that it is in the chat, so texts of both ways show
// read, not just delivered.
TEST_F(TwoWindows, ChatsOpenOnBothSidesThroughAServiceRestartStillShowTextsRead) {
    if (!friendsWithTheChatOpenAtA())
        return;
    ASSERT_EQ(b.run("search " + kPhoneA), "ok") << describe();
    ASSERT_EQ(b.run("tap-text 聊天"), "ok") << describe();
    ASSERT_EQ(b.run("wait chatInputText"), "ok") << describe();

    service.stop();
    ASSERT_TRUE(a.waitForOffline()) << describe();
    ASSERT_EQ(b.run("wait-offline"), "ok") << describe();
    ASSERT_TRUE(service.restart()) << service.log();
    ASSERT_TRUE(a.waitForTabBar()) << describe();
    ASSERT_EQ(b.run("wait-online"), "ok") << describe();
    screenshots("05-both-back-in-the-chat");

    const QString status = "SELECT MessageStatus FROM MessageTabel WHERE MessageText = '%1'";
    const QString fromA = QStringLiteral("after the restart from A");
    sendFromA(fromA);
    EXPECT_TRUE(waitForRows(databaseA(), status.arg(fromA), {"3"}))
        << describe() << messages(databaseA()).join('\n').toStdString();
    const QString fromB = QStringLiteral("after the restart from B");
    ASSERT_EQ(b.run("type chatInputText " + fromB), "ok") << describe();
    ASSERT_EQ(b.run("return chatInputText"), "ok") << describe();
    EXPECT_TRUE(waitForRows(databaseB(), status.arg(fromB), {"3"}))
        << describe() << messages(databaseB()).join('\n').toStdString();
    screenshots("06-read-both-ways");
}

// A leaves the chat with B through B's profile, black-lists B there and takes B off the list
// again: B's next text is delivered, not read, until A opens the chat and sees it.
TEST_F(TwoWindows, ReadMarksGoOnlyForTextsShownInAnOpenChat) {
    if (!friendsWithTheChatOpenAtA())
        return;
    ASSERT_EQ(b.run("search " + kPhoneA), "ok") << describe();
    ASSERT_EQ(b.run("tap-text 聊天"), "ok") << describe();
    ASSERT_EQ(b.run("wait chatInputText"), "ok") << describe();

    ASSERT_TRUE(a.tap("chatFriendInfoButton"));
    ASSERT_TRUE(a.waitForWidget("friendshipMenuButton"));
    ASSERT_TRUE(a.tap("friendshipMenuButton"));
    ASSERT_TRUE(a.tapText(QStringLiteral("列入黑名单")));
    ASSERT_TRUE(a.tapText(QStringLiteral("确定")));
    const QString blackListed =
        "SELECT InBlackList FROM ContactsTable WHERE UserJid = '" + jid(kPhoneB) + "'";
    ASSERT_TRUE(waitForRows(databaseA(), blackListed, {"1"})) << describe();
    // The window stores its change when it sends it; what B's text meets is the service's list.
    const QString serviceDenies = "SELECT count(*) FROM privacy_items WHERE value_key LIKE '" +
                                  kPhoneB + "%' AND action = 'deny'";
    const QString serviceDatabase = QString::fromStdString(service.stateFolder()) + "/service.db";
    ASSERT_TRUE(waitForRows(serviceDatabase, serviceDenies, {"1"})) << describe();
    ASSERT_TRUE(WindowDriver::waitFor([&] {
        return a.visibleWidget("friendshipMenuButton") == nullptr &&
               a.visibleWidget("chatInputText") == nullptr;
    })) << describe();
    EXPECT_TRUE(a.screenshot("05-after-black-listing"));
    BlackListViewController* list = a.hub().navigator().showBlackList(nullptr);
    ASSERT_NE(list, nullptr);
    ASSERT_TRUE(WindowDriver::waitFor([&] { return list->blackListArray().size() == 1; }));
    EXPECT_TRUE(a.screenshot("06-black-list"));
    list->commitEditingStyle(*list->tableView(), uikit::CellEditingStyle::Delete, {0, 0});
    ASSERT_TRUE(waitForRows(databaseA(), blackListed, {"0"})) << describe();
    ASSERT_TRUE(waitForRows(serviceDatabase, serviceDenies, {"0"})) << describe();
    ASSERT_TRUE(a.tapBackButton());

    const QString text = QStringLiteral("are you there?");
    ASSERT_EQ(b.run("type chatInputText " + text), "ok") << describe();
    ASSERT_EQ(b.run("return chatInputText"), "ok") << describe();
    const QString status = "SELECT MessageStatus FROM MessageTabel WHERE MessageText = '%1'";
    EXPECT_TRUE(waitForRows(databaseB(), status.arg(text), {"2"})) << describe();
    EXPECT_EQ(b.run("screenshot 07-delivered-not-read"), "ok") << describe();

    openChatAtA();
    EXPECT_TRUE(waitForRows(databaseB(), status.arg(text), {"3"})) << describe();
    screenshots("08-read-once-shown");
}

// A friend request sent after a restart carries the nickname A keeps, though the restart asked
// the service for no profile.
TEST_F(TwoWindows, AFriendRequestAfterARestartCarriesTheKeptNickname) {
    signUpBoth();
    if (HasFatalFailure())
        return;
    ASSERT_TRUE(WindowDriver::waitFor([&] { return QFile::exists(a.home() + "/UserInfo.plist"); }));
    a.quit();
    a.launch();
    ASSERT_TRUE(a.waitForTabBar()) << describe();
    ASSERT_EQ(ixmppClient->AddFriend(jid(kPhoneB).toUtf8().constData(), nullptr, 0), 0);
    const QString nickname = WindowDriver::signUpNickname(kPhoneA.toStdString());
    EXPECT_TRUE(waitForRows(databaseB(), "SELECT RequesterJid, NickName FROM FriendRequestTable",
                            {jid(kPhoneA) + "|" + nickname}))
        << describe();
    // B's system dialogue names A by that nickname ("User0001 请求加你为好友").
    ASSERT_EQ(b.run("tap-text 10000"), "ok") << describe();
    EXPECT_EQ(b.run("wait acceptRequest_" + jid(kPhoneA)), "ok") << describe();
    screenshots("05-request-with-the-nickname");
}

// A picture that reached B while B was online is confirmed: B's next start lists it no more,
// and B keeps one row of it.
TEST_F(TwoWindows, APictureReceivedOnlineIsNotStoredAgainAtTheNextStart) {
    if (!friendsWithTheChatOpenAtA())
        return;
    sendPictureFromA();
    if (HasFatalFailure())
        return;
    expectPictureAtB();
    ASSERT_EQ(b.run("quit"), "ok");
    ASSERT_TRUE(b.waitForExit(WindowDriver::StepTimeoutMs));
    ASSERT_TRUE(startB()) << describe();
    ASSERT_EQ(b.run("wait-online"), "ok") << describe();
    // The service answers B's list of kept files before it routes a text sent after B's login
    // (sent by A's core: A's chat shows its more panel).
    ASSERT_EQ(ixmppClient->SendChatText(jid(kPhoneB).toUtf8().constData(), "after your start"), 0);
    ASSERT_TRUE(waitForRows(databaseB(),
                            "SELECT MessageText FROM MessageTabel WHERE MessageType = 0",
                            {QStringLiteral("after your start")}))
        << describe();
    EXPECT_EQ(
        readRows(databaseB(),
                 "SELECT count(*), min(MessageStatus) FROM MessageTabel WHERE MessageType = 1"),
        QStringList{"1|5"})
        << messages(databaseB()).join('\n').toStdString();
    ASSERT_EQ(b.run("tap-text " + WindowDriver::signUpNickname(kPhoneA.toStdString())), "ok")
        << describe();
    screenshots("10-one-picture-after-the-start");
}

// The README's road for two new users on a service with generated people: both sign up by SMS
// code; A adds B by number from the friends tab's "+" menu and B accepts in the "10000"
// conversation; they exchange a text; A calls B from the chat and B answers; each finds the
// other with "查找在线好友" (B by A's number, A by B's nickname) and on the people wall among
// the people online, once its conditions take people without an avatar, newest first too.
TEST_F(TwoWindows, TwoNewUsersFollowTheReadmeFromSignUpToThePeopleLists) {
    ASSERT_EQ(service.admin({"--seed-people", "12"}), 0) << service.log();
    // Two programs on one machine: each takes a call port of its own.
    qputenv("MIREVAL_CALL_PORT", "0");
    ASSERT_TRUE(audio::WavFile::write(QString::fromStdString(homeB) + "/microphone.wav",
                                      audio::AudioFormat::call(),
                                      mireval::test::toneSamples(audio::AudioFormat::call(), 8.0)));
    signUpBoth();
    if (HasFatalFailure())
        return;
    const QString nameA = WindowDriver::signUpNickname(kPhoneA.toStdString());
    const QString nameB = WindowDriver::signUpNickname(kPhoneB.toStdString());

    // "通讯录" → "+" → "添加好友": B's number, "查找", and on B's profile its menu's "加为好友".
    typeBsNumberToAddAtA();
    if (HasFatalFailure())
        return;
    ASSERT_TRUE(a.tapText(QStringLiteral("查找")));
    askBFromItsProfileAtA();
    if (HasFatalFailure())
        return;

    // A text each way: A from the conversation list's search, B from its conversation's row.
    // The profile and the add-friend screen cover the tab bar: A goes back past them.
    ASSERT_TRUE(a.tapBackButton());
    ASSERT_TRUE(a.waitForWidget("addFriendNumber"));
    ASSERT_TRUE(a.tapBackButton());
    ASSERT_TRUE(a.tapText(QStringLiteral("Mireval")));
    openChatAtA();
    if (HasFatalFailure())
        return;
    sendFromA(QStringLiteral("你好"));
    // A's conversation reaches B's list with the text.
    ASSERT_EQ(b.run("wait-text " + nameA), "ok") << describe();
    ASSERT_EQ(b.run("tap-text " + nameA), "ok") << describe();
    ASSERT_EQ(b.run("wait chatInputText"), "ok") << describe();
    ASSERT_EQ(b.run("type chatInputText 你好，我是B"), "ok") << describe();
    ASSERT_EQ(b.run("return chatInputText"), "ok") << describe();
    ASSERT_TRUE(waitForRows(databaseA(),
                            "SELECT MessageText FROM MessageTabel WHERE MessageFrom = 0",
                            {QStringLiteral("你好，我是B")}))
        << describe() << messages(databaseA()).join('\n').toStdString();
    screenshots("06-texts");

    // A calls from the chat's call button; B's window rings and "接通" answers.
    ASSERT_TRUE(a.tap("chatCallButton"));
    ASSERT_EQ(b.run("wait callAcceptButton"), "ok") << describe();
    screenshots("07-ringing");
    ASSERT_EQ(b.run("tap-text 接通"), "ok") << describe();
    ASSERT_EQ(b.run("wait-text 正在通话(" + kPhoneA + ")"), "ok") << describe();
    ASSERT_TRUE(a.waitForText("正在通话(" + kPhoneB + ")")) << describe();
    // The call's clock runs on A's screen.
    ASSERT_TRUE(a.waitForText(QStringLiteral("00:02"))) << describe();
    screenshots("08-talking");
    ASSERT_TRUE(a.tapText(QStringLiteral("挂断")));
    ASSERT_EQ(b.run("wait-gone callCancelButton"), "ok") << describe();
    ASSERT_TRUE(WindowDriver::waitFor([&] { return a.visibleWidget("callView") == nullptr; }));
    const QString calls = "SELECT phoneNumber, status FROM RecentCallsTable";
    EXPECT_TRUE(waitForRows(databaseA(), calls, {kPhoneB + "|2"})) << describe();
    EXPECT_TRUE(waitForRows(databaseB(), calls, {kPhoneA + "|1"})) << describe();

    // "查找在线好友": A searches B's nickname, B searches A's number, each from the friends tab
    // once back from the chat.
    ASSERT_TRUE(a.tapBackButton());
    ASSERT_TRUE(a.tapText(QStringLiteral("通讯录")));
    ASSERT_TRUE(a.tap("addFriendBarButton"));
    // The menu's titles stand beside their icons: "  查找在线好友".
    ASSERT_TRUE(a.waitForWidget("addFriendMenuItem1"));
    ASSERT_TRUE(a.tap("addFriendMenuItem1"));
    ASSERT_TRUE(a.waitForWidget("onlineUserSearch"));
    ASSERT_TRUE(a.tap("onlineUserSearch"));
    ASSERT_TRUE(a.waitForWidget("nickNameOrPhoneNO"));
    ASSERT_TRUE(a.type("nickNameOrPhoneNO", nameB));
    ASSERT_TRUE(a.tap("onlineUserSearch"));
    // Before the search everybody is listed; after it B alone.
    ASSERT_TRUE(WindowDriver::waitFor([&] {
        auto* list = a.visible<uikit::TableView>("onlineUserTable");
        return list != nullptr && list->numberOfRowsInSection(0) == 1 && a.visibleText(nameB);
    })) << describe();
    for (const QString& step :
         QStringList{"back", "tap-text 通讯录", "tap addFriendBarButton", "wait addFriendMenuItem1",
                     "tap addFriendMenuItem1", "wait onlineUserSearch", "tap onlineUserSearch",
                     "wait nickNameOrPhoneNO", "type nickNameOrPhoneNO " + kPhoneA,
                     "tap onlineUserSearch", "wait-rows onlineUserTable 1", "wait-text " + nameA})
        ASSERT_EQ(b.run(step), "ok") << step.toStdString() << "\n" << describe();
    screenshots("09-online-users-search");

    // The people wall: "更多" → "同城交友". It lists people with an avatar at first: its search
    // panel's "头像" set to "不限" lists both.
    ASSERT_TRUE(a.tapBackButton());
    ASSERT_TRUE(a.tapText(QStringLiteral("更多")));
    // Its icon above the caption "同城交友" opens it.
    ASSERT_TRUE(a.waitForWidget("embeddedApp2"));
    ASSERT_TRUE(a.tap("embeddedApp2"));
    // Without an area of its own the account is shown its profile first: 地区 → 上海, 保存.
    ASSERT_TRUE(a.waitForText(QStringLiteral("地区")));
    EXPECT_TRUE(a.screenshot("10-wall-asks-for-the-area"));
    ASSERT_TRUE(a.tapText(QStringLiteral("地区")));
    ASSERT_TRUE(a.waitForText(QStringLiteral("上海")));
    ASSERT_TRUE(a.tapText(QStringLiteral("上海")));
    ASSERT_TRUE(a.waitForText(QStringLiteral("保存")));
    ASSERT_TRUE(a.tapRightBarButton());
    ASSERT_TRUE(a.waitForWidget("photoWellSearch"));
    EXPECT_TRUE(a.screenshot("11-wall-with-avatars"));
    ASSERT_TRUE(a.tap("photoWellSearch"));
    ASSERT_TRUE(a.waitForText(QStringLiteral("头像")));
    ASSERT_TRUE(a.tapText(QStringLiteral("头像")));
    ASSERT_TRUE(a.waitForText(QStringLiteral("不限")));
    ASSERT_TRUE(a.tapText(QStringLiteral("不限")));
    ASSERT_TRUE(a.waitForWidget("photoWellSearch"));
    ASSERT_TRUE(a.tap("photoWellSearch"));
    ASSERT_TRUE(a.waitForText(nameB)) << describe();
    for (const QString& step :
         QStringList{"back", "tap-text 更多", "wait embeddedApp2", "tap embeddedApp2",
                     "wait-text 地区", "tap-text 地区", "wait-text 上海", "tap-text 上海",
                     "wait-text 保存", "tap-right", "wait photoWellSearch", "tap photoWellSearch",
                     "wait-text 头像", "tap-text 头像", "wait-text 不限", "tap-text 不限",
                     "wait photoWellSearch", "tap photoWellSearch", "wait-text " + nameA})
        ASSERT_EQ(b.run(step), "ok") << step.toStdString() << "\n" << describe();
    screenshots("12-wall");
    // 最新, the left half of the wall's switch: the newest accounts first, B the newest of all.
    QWidget* modes = a.visibleWidget("photoWellSegment");
    ASSERT_NE(modes, nullptr);
    QTest::mouseClick(modes, Qt::LeftButton, {}, QPoint(modes->width() / 4, modes->height() / 2));
    auto* navigation = qobject_cast<uikit::NavigationController*>(
        a.hub().tabBarController()->selectedViewController());
    auto* wall = qobject_cast<PhotoWellViewController*>(navigation->topViewController());
    ASSERT_NE(wall, nullptr);
    EXPECT_TRUE(WindowDriver::waitFor([&] {
        return !wall->isQueryRecently() && wall->pendingMerges() == 0 &&
               !wall->userInfos().isEmpty() && wall->userInfos().first().phoneNumber == kPhoneB;
    })) << (wall->userInfos().isEmpty()
                ? "nobody"
                : wall->userInfos().first().phoneNumber.toStdString() + " first");
    EXPECT_TRUE(a.screenshot("13-wall-newest"));
}

}  // namespace
