// What the chat screen hands the core and stores when the user sends, and the signals it
// gives the peer.
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QPointer>

#include "Classes/Store/ChatMessageCodes.h"
#include "Classes/App/MirevalAppDelegate.h"
#include "Classes/Bridges/NotificationNames.h"
#include "Classes/Store/DBManager.h"
#include "Classes/Chat/ChatSignals.h"
#include "Classes/Chat/Input/HPGrowingTextView.h"
#include "Classes/Chat/Input/TextInputView.h"
#include "Classes/Chat/VibrateGuard.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/uikit/AlertView.h"
#include "platform/uikit/Button.h"
#include "tests/Classes/Chat/ChatSamples.h"
#include "tests/Classes/Chat/SingleChatScreenTest.h"

namespace {

class SingleChatSendingTest : public SingleChatScreenTest {
  protected:
    HPGrowingTextView& field() { return *chat->inputBar()->textView(); }
    void type(const QString& text) {
        field().setText(text);
        chat->growingTextViewDidChange(field());
    }
    void send(const QString& text) {
        field().setText(text);
        EXPECT_TRUE(chat->growingTextViewShouldReturn(field()));
    }
    coredata::ConstObjectPtr lastShown() const { return chat->history().messages().back(); }
    static qint64 status(const coredata::ConstObjectPtr& row) {
        return row->value("MessageStatus").toLongLong();
    }
    void postStatus(const QVariantMap& info) {
        foundation::NotificationCenter::defaultCenter().post(MessageStatusNotication, nullptr,
                                                             info);
    }
};

// A text goes to the core and is stored waiting, or failed while the window is offline (the
// send is tried anyway); "not connected" starts a new login.
TEST_F(SingleChatSendingTest, SendingATextStoresItWithTheNetworksStatus) {
    struct Case {
        int network;
        int result;
        qint64 stored;
        int logins;
    };
    for (const Case& c : {Case{Session::Online, 0, ChatMessageStatusWaiting, 0},
                          Case{Session::Offline, 12, ChatMessageStatusFailed, 1},
                          Case{Session::Online, 12, ChatMessageStatusWaiting, 1}}) {
        SCOPED_TRACE(c.network * 100 + c.result);
        networkStatus = c.network;
        client.result = c.result;
        client.calls.clear();
        loginAgainCalls = 0;
        db().cleanMessageWithPredicate({});
        open();
        send(QStringLiteral("你好 😀"));
        ASSERT_EQ(client.callsOf("text").size(), 1u);
        EXPECT_EQ(client.callsOf("text")[0].to, kPeer.toStdString());
        EXPECT_EQ(client.callsOf("text")[0].value, "你好 😀");
        EXPECT_EQ(status(lastShown()), c.stored);
        EXPECT_EQ(lastShown()->value("MessageFrom").toBool(), true);
        EXPECT_EQ(loginAgainCalls, c.logins);
        EXPECT_TRUE(field().text().isEmpty());
        EXPECT_EQ(named("chatResendButton") != nullptr && named("chatResendButton")->isVisible(),
                  c.stored == ChatMessageStatusFailed);
    }
}

// The first text after opening an old conversation is dated; texts within 180 s of that date
// share it.
TEST_F(SingleChatSendingTest, SentTextsGetDateRowsEveryThreeMinutes) {
    message(kPeer, now.addSecs(-600), {{"MessageText", "old"}});
    message(kPeer, now.addSecs(-5), {{"MessageText", "recent"}});
    open();
    send("a");
    now = now.addSecs(180);
    send("b");
    now = now.addSecs(1);
    send("c");
    EXPECT_EQ(shownRows(), (QStringList{"D", "old", "D", "recent", "D", "a", "b", "D", "c"}));
}

// A failed text resent waits for its receipt like a new one (the writer then marks it read,
// delivered or failed); a resend the core refuses stays failed.
TEST_F(SingleChatSendingTest, AResentTextWaitsForItsReceipt) {
    peer(2);
    const auto failed = message(
        kPeer, now, {{"MessageFrom", true}, {"MessageStatus", 4}, {"MessageText", "again"}});
    open();
    ASSERT_TRUE(chat->chatSignals().othersInChatView());
    tap(named("chatResendButton"));
    ASSERT_EQ(client.callsOf("text").size(), 1u);
    EXPECT_EQ(client.callsOf("text")[0].value, "again");
    EXPECT_EQ(status(failed), ChatMessageStatusWaiting);
    EXPECT_FALSE(db().objectContext()->hasChanges());

    failed->setValue("MessageStatus", 4);
    client.result = 12;
    chat->resendMessage(failed);
    EXPECT_EQ(status(failed), ChatMessageStatusFailed);
    EXPECT_EQ(loginAgainCalls, 1);
}

// Pictures and clips are resent by their file; a cancelled upload is told to the core and
// shows its resend button.
TEST_F(SingleChatSendingTest, FilesAreResentAndCancelled) {
    const auto picture = message(kPeer, now,
                                 {{"MessageFrom", true},
                                  {"MessageType", 1},
                                  {"MessageStatus", 0},
                                  {"MessageText", "/p/aP.jpg"},
                                  {"SendFilePath", "/p/a.jpg"}});
    open();
    chat->handleImageMessage(picture, SingleChatViewController::CancelUpload);
    ASSERT_EQ(client.callsOf("cancel").size(), 1u);
    EXPECT_EQ(client.callsOf("cancel")[0].value, "/p/a.jpg");
    EXPECT_EQ(status(picture), ChatMessageStatusFailed);
    chat->handleImageMessage(picture, SingleChatViewController::ResendFile);
    ASSERT_EQ(client.callsOf("file").size(), 1u);
    EXPECT_EQ(client.callsOf("file")[0].value, "/p/a.jpg");
    EXPECT_EQ(client.callsOf("file")[0].kind, 1);
    EXPECT_EQ(status(picture), ChatMessageStatusWaiting);
}

// Nothing is told to a peer who is offline; "in the chat" is told once and "left" only after
// it; a peer that goes offline and comes back is told again.
TEST_F(SingleChatSendingTest, SignalsFollowThePeersPresence) {
    struct Case {
        int onlineStatus;
        bool friends;
        std::vector<int> onOpen;
    };
    for (const Case& c :
         {Case{0, true, {}}, Case{1, false, {}}, Case{1, true, {3}}, Case{2, true, {3}}}) {
        SCOPED_TRACE(c.onlineStatus * 10 + c.friends);
        std::optional<DBManager::Error> error;
        db().deleteObjectInEntityWithPredicate(ContactsTable::EntityName, {}, error);
        peer(c.onlineStatus, c.friends);
        client.calls.clear();
        open();
        EXPECT_EQ(client.states(), c.onOpen);
        leave();
        std::vector<int> all = c.onOpen;
        if (!c.onOpen.empty())
            all.push_back(4);
        EXPECT_EQ(client.states(), all);
    }

    client.calls.clear();
    open();  // the peer is online from the last case
    const QVariantMap offline{{"StatusMode", 2}, {"Jid", kPeer}, {"Status", 5}};
    const QVariantMap online{{"StatusMode", 2}, {"Jid", kPeer}, {"Status", 0}};
    postStatus(offline);
    type("x");  // nothing for an offline peer
    postStatus(online);
    postStatus(online);
    postStatus({{"StatusMode", 2}, {"Jid", "someone@host"}, {"Status", 5}});
    EXPECT_EQ(client.states(), (std::vector<int>{3, 3}));
}

// One character sends "typing" once; six quiet ticks send "stopped"; typing again sends
// "typing" again; a sent text restarts the count without "stopped".
TEST_F(SingleChatSendingTest, TheTypingCounter) {
    peer(1);
    open();
    client.calls.clear();
    type("h");
    type("he");
    EXPECT_EQ(client.states(), std::vector<int>{0});
    for (int tick = 0; tick < 5; ++tick)
        chat->userStopInput();
    EXPECT_EQ(client.states(), std::vector<int>{0}) << "five seconds are not a pause yet";
    chat->userStopInput();
    EXPECT_EQ(client.states(), (std::vector<int>{0, 2}));
    type("hel");
    EXPECT_EQ(client.states(), (std::vector<int>{0, 2, 0}));
    send("hello");
    type("n");
    EXPECT_EQ(client.states(), (std::vector<int>{0, 2, 0, 0}));
}

// The peer's signals change the title and the read marks.
TEST_F(SingleChatSendingTest, ThePeersSignalsShowInTheTitle) {
    peer(1);
    open();
    struct Case {
        int status;
        QString title;
    };
    for (const Case& c : {Case{0, foundation::localized("Inputing")}, Case{2, "Li Lei"},
                          Case{1, foundation::localized("Talking")}}) {
        postStatus({{"Jid", kPeer}, {"Status", c.status}});
        EXPECT_EQ(chat->title(), c.title);
    }
    postStatus({{"Jid", kPeer}, {"Status", 3}});
    EXPECT_TRUE(chat->chatSignals().othersInChatView());
    postStatus({{"Jid", kPeer}, {"Status", 4}});
    EXPECT_FALSE(chat->chatSignals().othersInChatView());
}

// A second nudge to the same peer within 120 s is refused with an alert and nothing is sent
// or stored; after that it goes.
TEST_F(SingleChatSendingTest, ANudgeAtMostEveryTwoMinutes) {
    open();
    chat->sendVibrate();
    ASSERT_EQ(client.callsOf("vibrate").size(), 1u);
    EXPECT_EQ(lastShown()->value("MessageType").toLongLong(), ChatMessageTypeVibration);
    EXPECT_FALSE(lastShown()->value("MessageStatus").isValid())
        << "a nudge has no receipt to wait for";
    struct Step {
        int after;
        bool sent;
    };
    const QDateTime first = now;
    for (const Step& step : {Step{119, false}, Step{121, true}}) {
        SCOPED_TRACE(step.after);
        now = first.addSecs(step.after);
        const size_t before = chat->history().messages().size();
        chat->sendVibrate();
        EXPECT_EQ(client.callsOf("vibrate").size(), step.sent ? 2u : 1u);
        EXPECT_EQ(chat->history().messages().size(), before + (step.sent ? 1 : 0));
        auto* alert = named<uikit::AlertView>("chatVibrateBusyAlert");
        EXPECT_EQ(alert != nullptr, !step.sent);
        if (alert) {
            QPointer<uikit::AlertView> closing(alert);
            alert->dismissWithClickedButtonIndex(0, false);
            EXPECT_TRUE(QTest::qWaitFor([&] { return closing.isNull(); }, 5000));
        }
    }
    EXPECT_EQ(VibrateGuard::keyFor(kPeer), "13800000001");
    EXPECT_EQ(VibrateGuard::keyFor("10086@host"), "10086");
    EXPECT_EQ(VibrateGuard::keyFor(""), "");
}

// A pasted preview sends its full picture with the source's hash and stores a new own row; a
// text that reads like the path is never taken for the source.
TEST_F(SingleChatSendingTest, PastingForwardsACopiedPictureOrClip) {
    const QString preview = "/u/SourceFolder/20260504P.jpg";
    message("other@host", now,
            {{"MessageType", 1},
             {"MessageText", preview},
             {"SendFilePath", "/u/SourceFolder/20260504.jpg"},
             {"FileHashValue", "h1"},
             {"FileName", "a.jpg"},
             {"FileSize", 1000}});
    message("other@host", now, {{"MessageText", preview}});  // a text of the same words
    message("other@host", now,
            {{"MessageType", 2},
             {"MessageText", "/u/VoiceFolder/c.wav"},
             {"SendFilePath", "/u/media/c.spx"},
             {"FileHashValue", "h2"}});
    open();
    chat->growingTextViewSendCopyFile(*chat->inputBar()->textView(), preview, 1);
    chat->growingTextViewSendCopyFile(*chat->inputBar()->textView(), "/u/VoiceFolder/c.wav", 2);
    chat->growingTextViewSendCopyFile(*chat->inputBar()->textView(), "/nowhere", 1);
    chat->growingTextViewSendCopyFile(*chat->inputBar()->textView(), preview, 7);
    const auto files = client.callsOf("file");
    ASSERT_EQ(files.size(), 2u);
    EXPECT_EQ(files[0].value, "/u/SourceFolder/20260504.jpg");
    EXPECT_EQ(files[0].hash, "h1");
    EXPECT_EQ(files[0].kind, 1);
    EXPECT_EQ(files[1].value, "/u/media/c.spx");
    EXPECT_EQ(files[1].hash, "h2");
    const auto rows = chat->history().messages();
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(rows[0]->value("MessageText").toString(), "/u/SourceFolder/20260504.jpg");
    EXPECT_EQ(rows[0]->value("FileHashValue").toString(), "h1");
    EXPECT_EQ(rows[0]->value("UserJid").toString(), kPeer);
    EXPECT_EQ(rows[1]->value("SendFilePath").toString(), "/u/media/c.spx");
    EXPECT_EQ(status(rows[1]), ChatMessageStatusWaiting);
}

// Progress finds a row without a hash by its path and gives it the hash; later progress finds
// it by the hash; the end marks it sent. A received copy of the same file is never touched.
TEST_F(SingleChatSendingTest, UploadProgressFindsItsRow) {
    const auto own = message(kPeer, now,
                             {{"MessageFrom", true},
                              {"MessageType", 1},
                              {"MessageStatus", 0},
                              {"MessageText", "/p/aP.jpg"},
                              {"SendFilePath", "/p/a.jpg"}});
    // The peer sends the same picture back: same hash, stored after it.
    const auto received = message(kPeer, now,
                                  {{"MessageType", 1},
                                   {"MessageStatus", 3},
                                   {"MessageText", "/r/xP.jpg"},
                                   {"SendFilePath", "/r/x.jpg"},
                                   {"FileHashValue", "H"}});
    open();
    auto progress = [](const QString& jid, const QString& path, int sent) {
        foundation::NotificationCenter::defaultCenter().post(HanldeFileProgressNotification,
                                                             nullptr,
                                                             {{"ProgressType", false},
                                                              {"JID", jid},
                                                              {"FilePath", path},
                                                              {"FileHash", "H"},
                                                              {"SendSize", sent},
                                                              {"FileSize", 100}});
    };
    progress("someone@host", "/p/a.jpg", 10);
    EXPECT_TRUE(own->value("FileHashValue").toString().isEmpty());
    progress(kPeer, "/p/a.jpg", 10);
    EXPECT_EQ(own->value("FileHashValue").toString(), "H");
    progress(kPeer, "/elsewhere", 100);
    EXPECT_EQ(status(own), ChatMessageStatusPeerOffline);
    EXPECT_EQ(status(received), ChatMessageStatusRead);
    EXPECT_FALSE(db().objectContext()->hasChanges());
}

// Messages the writers post for this peer are appended with the date-row rule; others not.
TEST_F(SingleChatSendingTest, ReceivedMessagesAreAppended) {
    open();
    postStatus({{"Jid", kPeer}, {"Status", 0}});
    auto post = [](const coredata::ManagedObjectPtr& row) {
        foundation::NotificationCenter::defaultCenter().post(
            UpDateMessageNotification, nullptr, {{"MessageBody", QVariant::fromValue(row)}});
    };
    post(message(kPeer, now, {{"MessageText", "hi"}}));
    post(message("other@host", now, {{"MessageText", "not here"}}));
    EXPECT_EQ(shownRows(), (QStringList{"D", "hi"}));
    EXPECT_EQ(chat->title(), "Li Lei");
    EXPECT_TRUE(chat->editButton()->isEnabled());
}

}  // namespace

namespace {

class SingleChatVoiceTest : public SingleChatSendingTest {
  protected:
    void SetUp() override {
        SingleChatSendingTest::SetUp();
        // The folder the hub hands the core, where the screen's clips are encoded too.
        const QString media = (DBManager::sharedDBManager().storeFolder() + "/SourceFolder/");
        ASSERT_TRUE(QDir().mkpath(media));
        ASSERT_EQ(client.SetFileFolder(media.toUtf8().constData()), 0);
        ASSERT_TRUE(QDir().mkpath(DBManager::sharedDBManager().storeFolder() + "/VoiceFolder"));
    }
    // A recording of `seconds` in the user's voice folder, as the more panel leaves it.
    QString recording(const QString& name, double seconds) {
        const QString path = DBManager::sharedDBManager().storeFolder() + "/VoiceFolder/" + name;
        QFile::copy(samples.clip(name, seconds), path);
        return path;
    }
    bool waitForUpload() {
        return QTest::qWaitFor([&] { return !client.callsOf("file").empty(); }, 20000);
    }
    ChatSamples samples;
};

// A finished recording is stored at once and encoded off the main thread; the clip is then
// uploaded and kept on that very row, though a text reads like the recording's path.
TEST_F(SingleChatVoiceTest, ARecordingIsEncodedAndUploadedOnItsOwnRow) {
    const QString wav = recording("r1.wav", 1.5);
    const auto lookalike = message(kPeer, now.addSecs(-5), {{"MessageText", wav}});
    open();
    chat->recordVioceComplete("r1.wav");
    const auto row = lastShown();
    EXPECT_EQ(row->value("MessageText").toString(), wav);
    EXPECT_EQ(row->value("MessageType").toLongLong(), ChatMessageTypeVoice);
    EXPECT_EQ(status(row), ChatMessageStatusWaiting);
    ASSERT_TRUE(waitForUpload());
    const auto upload = client.callsOf("file")[0];
    EXPECT_EQ(upload.kind, 2);
    EXPECT_TRUE(QFileInfo(QString::fromStdString(upload.value)).size() > 0);
    EXPECT_EQ(row->value("SendFilePath").toString().toStdString(), upload.value);
    EXPECT_TRUE(lookalike->value("SendFilePath").toString().isEmpty());
    EXPECT_FALSE(db().objectContext()->hasChanges());
}

// The clip still goes when the screen closed while it was encoded; a recording that cannot be
// encoded shows its resend button instead of waiting for ever.
TEST_F(SingleChatVoiceTest, TheClipGoesAfterTheScreenClosedAndAFailedOneCanBeResent) {
    recording("r2.wav", 1);
    open();
    chat->recordVioceComplete("r2.wav");
    const auto row = lastShown();
    QPointer<SingleChatViewController> screen(chat);
    leave();
    ASSERT_TRUE(QTest::qWaitFor([&] { return screen.isNull(); }, 5000));
    ASSERT_TRUE(waitForUpload());
    EXPECT_EQ(row->value("SendFilePath").toString().toStdString(), client.callsOf("file")[0].value);

    open();
    chat->recordVioceComplete("missing.wav");
    const auto broken = lastShown();
    ASSERT_TRUE(QTest::qWaitFor([&] { return status(broken) == ChatMessageStatusFailed; }, 20000));
    EXPECT_EQ(client.callsOf("file").size(), 1u);
}

// A confirmed picture is uploaded and stored with its preview; one the core refuses shows its
// resend button.
TEST_F(SingleChatSendingTest, APictureIsUploadedWithItsPreview) {
    open();
    chat->sendImageFile("/u/SourceFolder/1.jpg", "/u/SourceFolder/1P.jpg");
    ASSERT_EQ(client.callsOf("file").size(), 1u);
    EXPECT_EQ(client.callsOf("file")[0].value, "/u/SourceFolder/1.jpg");
    EXPECT_EQ(client.callsOf("file")[0].kind, 1);
    EXPECT_EQ(lastShown()->value("MessageText").toString(), "/u/SourceFolder/1P.jpg");
    EXPECT_EQ(lastShown()->value("SendFilePath").toString(), "/u/SourceFolder/1.jpg");
    EXPECT_EQ(status(lastShown()), ChatMessageStatusWaiting);
    client.result = 3;
    chat->sendImageFile("/gone.jpg", "/gone.jpg");
    EXPECT_EQ(status(lastShown()), ChatMessageStatusFailed);
    EXPECT_EQ(loginAgainCalls, 0);
}

}  // namespace
