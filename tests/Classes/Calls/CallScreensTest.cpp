// The call screens on their own, in a window offscreen, over a core on a fake connection and a
// fresh database: what each button and each call event does to the screen, the wire, the busy
// state and the history. Screenshots in screenshots/call-screens-*.png.
#include <gtest/gtest.h>

#include <QDir>
#include <QImage>
#include <QPointer>
#include <QTemporaryDir>
#include <QTest>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "Classes/Bridges/AudioHandler.h"
#include "Classes/Calls/Audio/AudioInputThread.h"
#include "Classes/Calls/Audio/AudioOutputThread.h"
#include "Classes/Calls/Audio/SystemSoundManager.h"
#include "Classes/Calls/CallState.h"
#include "Classes/Calls/InCallViewController.h"
#include "Classes/Calls/OnCallViewController.h"
#include "Classes/Store/AddressBook.h"
#include "Classes/Store/CallHistoryWriter.h"
#include "Classes/Store/ContactsTable.h"
#include "Classes/Store/DBManager.h"
#include "Classes/Store/RecentCallsTable.h"
#include "platform/audio/FileAudioDevice.h"
#include "platform/audio/WavFile.h"
#include "platform/coredata/ManagedObjectContext.h"
#include "platform/foundation/Bundle.h"
#include "platform/foundation/DocumentsFolder.h"
#include "platform/uikit/Button.h"
#include "platform/uikit/Label.h"
#include "platform/uikit/View.h"
#include "platform/uikit/Window.h"
#include "tests/Classes/Store/FetchedRows.h"
#include "tests/support/ScreenLinks.h"
#include "tests/support/FakeSession.h"
#include "tests/support/RecordingMessageHandler.h"
#include "tests/support/ui/Screenshot.h"
#include "tests/support/window/WindowDriver.h"

namespace {

const QString kNumber = QStringLiteral("13900000009");
// The full peer address the screens are given. Labels show only kNumber, so the domain and
// resource never appear in them.
const QString kPeer = kNumber + "@" + FakeSession::kDomain + "/mv";

// Keeps every call state the screens set, in order.
class RecordingCallState : public CallState {
  public:
    // Calls the base first so the state really changes, then keeps the status in order; busy reads
    // this same vector.
    void set(CallStatus status) override {
        CallState::set(status);
        seen.push_back(status);
    }
    std::vector<CallStatus> seen;
};

// Each test gets its own store folder and a fake session already connected. It also gets a root
// view controller shown in an offscreen window, and the call screens are opened onto that root.
class CallScreensTest : public testing::Test {
  protected:
    void SetUp() override {
        // Counts across SetUp calls so that each run gets a folder unused in this process.
        static int stores = 0;
        DBManager::sharedDBManager().setStoreFolder(foundation::DocumentsFolder::pathFor(
            QString("calls-%1-%2")
                .arg(testing::UnitTest::GetInstance()->current_test_info()->name())
                .arg(++stores)));
        db().resetDBManager();
        foundation::Bundle::mainBundle().setResourcePath(MIREVAL_BINARY_DIR "/resources");
        session.ConnectConfigured();
        // Drops what connecting wrote, so each later TakeSent returns only what the call screens
        // sent.
        session.TakeSent();
        root.showInHost(&window);
        window.show();
    }
    void TearDown() override {
        // outgoing and incoming are QPointers, so a screen that has already gone reads as null and
        // its delete does nothing.
        delete incoming;
        delete outgoing;
        db().resetDBManager();
        DBManager::sharedDBManager().setStoreFolder({});
    }
    static DBManager& db() { return DBManager::sharedDBManager(); }

    CallServices services() {
        // The hooks record the screens' side effects: the installed receiver, the close count and
        // each opened URL.
        links.onInstallReceiver = [this](CallEventReceiver* r) { receiver = r; };
        // The receiver is cleared only when the screen removing itself is the installed one, so
        // another screen's removal leaves the current receiver in place.
        links.onRemoveReceiver = [this](CallEventReceiver* r) {
            if (receiver == r)
                receiver = nullptr;
        };
        links.onCloseCallView = [this] { ++closes; };
        links.onOpenUrl = [this](const QUrl& url) { opened.push_back(url.toString()); };
        links.server = FakeSession::kDomain;
        return CallServices{session.client(), history, callState, links, links, &speaker, 60.0};
    }
    // setIsInCall(false) makes this the caller's screen. It is presented modally on root and
    // tracked by a QPointer that clears when the screen is dismissed.
    OnCallViewController* placeCall() {
        auto* screen = new OnCallViewController(services());
        screen->setIsInCall(false);
        screen->setPhoneNumber(kPeer);
        root.presentModalViewController(screen, false);
        outgoing = screen;
        return screen;
    }
    // The incoming screen, with `device` for the call's sound instead of the silent one.
    InCallViewController* ring(audio::AudioDevice* device = nullptr) {
        CallServices made = services();
        if (device != nullptr)
            made.audioDevice = device;
        incoming = new InCallViewController(made);
        incoming->setIsInCall(true);
        incoming->setPhoneNumber(kPeer);
        // The incoming screen is shown straight in the window rather than presented on root.
        incoming->showInHost(&window);
        return incoming;
    }
    // Adds a contact row for kNumber with the given program version: 2.1.0 is used as new enough
    // and 1.9.9 as too old. It saves at once so a screen opened next reads the row.
    void addContact(const QString& version) {
        auto row = std::static_pointer_cast<ContactsTable>(db().insertNewRecodeToTable(
            ContactsTable::EntityName,
            {{"PhoneNumber", kNumber}, {"UserJid", kNumber + "@" + FakeSession::kDomain}}));
        ASSERT_NE(row, nullptr);
        row->setNickName("小明");
        row->setCity("杭州");
        row->setCurVersion(version);
        ASSERT_TRUE(db().objectContext()->save(nullptr));
    }
    void addToAddressBook() {
        auto row = std::static_pointer_cast<AddressBook>(
            db().objectContext()->insertNewObject(AddressBook::EntityName));
        row->setPhoneNumber(kNumber);
        row->setName("Ming");
        ASSERT_TRUE(db().objectContext()->save(nullptr));
    }
    template <typename T>
    T* shown(CallViewController* screen, const QString& name) {
        return screen->view()->findChild<T*>(name);
    }
    QString label(CallViewController* screen, const QString& name) {
        auto* found = shown<uikit::Label>(screen, name);
        return found != nullptr ? found->text() : QStringLiteral("<none>");
    }
    static void tap(uikit::Button* button) {
        // Asserts that the button exists and is visible before clicking its centre, so no test
        // taps a button the user could not see.
        ASSERT_NE(button, nullptr);
        ASSERT_TRUE(button->isVisible());
        QTest::mouseClick(button, Qt::LeftButton, {}, button->rect().center());
    }
    // The history: "number|name|status" a row.
    static QStringList historyRows() {
        // Status prints as its number: the tests expect 2 for a placed call, 0 for a declined
        // incoming call and 1 for an answered one. contactName is empty when no contact row
        // exists.
        QStringList rows;
        for (const auto& row : fetchedRows<RecentCallsTable>())
            rows << QString("%1|%2|%3")
                        .arg(row->phoneNumber(), row->contactName())
                        .arg(row->status());
        return rows;
    }

    FakeSession session;
    CallHistoryWriter history{DBManager::sharedDBManager()};
    // No input and no output path: the device the screens get unless ring() is handed another one.
    audio::FileAudioDevice speaker{QString(), QString()};
    mireval::test::ScreenLinks links;
    // The receiver the screens last installed; it is null before any screen opens and again after
    // removal.
    CallEventReceiver* receiver = nullptr;
    RecordingCallState callState;
    // A reference into callState.seen, so it always holds every status set so far.
    const std::vector<CallStatus>& busy = callState.seen;
    int closes = 0;
    QStringList opened;
    // After what the screens report to, so that they go first.
    uikit::Window window;
    uikit::ViewController root;
    QPointer<OnCallViewController> outgoing;
    QPointer<InCallViewController> incoming;
};

TEST_F(CallScreensTest, HangingUpAnOutgoingCallBeforeTheAnswerSendsAHangUpAndKeepsTheCall) {
    OnCallViewController* screen = placeCall();
    // Opening the caller's screen installs it as the event receiver and sets the busy state to
    // Outgoing once.
    EXPECT_EQ(receiver, screen);
    EXPECT_EQ(busy, std::vector<CallStatus>{CallStatus::Outgoing});
    EXPECT_EQ(label(screen, "callPhoneLabel"), "正在呼叫(" + kNumber + ")");
    // The caller's screen names the call as outgoing, legibly on its band.
    EXPECT_EQ(label(screen, "callTitleLabel"), "MirCall去电");
    auto* title = shown<uikit::Label>(screen, "callTitleLabel");
    ASSERT_NE(title, nullptr);
    // The title colour must reach a contrast of at least 4.5 against what the window draws behind
    // it.
    EXPECT_GE(mireval::test::textContrast(&window, title, title->textColor()), 4.5);
    EXPECT_TRUE(screen->systemSoundManager()->isKeepDiallingSound());
    EXPECT_TRUE(mireval::test::screenshotShows(&window, "call-screens-dialling",
                                               {shown<uikit::Button>(screen, "callCancelButton"),
                                                shown<uikit::Label>(screen, "callPhoneLabel")}));

    // Cancel before any answer must send a hang-up element (j:h) and no decline (j:d), return the
    // busy state to Idle and remove the receiver.
    tap(shown<uikit::Button>(screen, "callCancelButton"));
    const std::string sent = session.TakeSent();
    EXPECT_NE(sent.find("j:h"), std::string::npos) << sent;
    EXPECT_EQ(sent.find("j:d"), std::string::npos) << sent;
    EXPECT_EQ(busy, (std::vector<CallStatus>{CallStatus::Outgoing, CallStatus::Idle}));
    EXPECT_EQ(receiver, nullptr);
    // The screen goes away after the tap returns, so the test waits for the QPointer to clear.
    EXPECT_TRUE(QTest::qWaitFor([&] { return outgoing.isNull(); }));
    // Every placed call is kept as placed, answered or not.
    EXPECT_EQ(historyRows(), QStringList{kNumber + "||2"});
}

TEST_F(CallScreensTest, DecliningAnIncomingCallSendsADeclineAndKeepsItAsNotConnected) {
    InCallViewController* screen = ring();
    EXPECT_EQ(busy, std::vector<CallStatus>{CallStatus::Incoming});
    EXPECT_TRUE(screen->systemSoundManager()->isKeepRevCallTone());
    EXPECT_EQ(label(screen, "callPhoneLabel"), kNumber);
    EXPECT_EQ(label(screen, "callTitleLabel"), "MirCall来电");
    EXPECT_TRUE(mireval::test::screenshotShows(&window, "call-screens-ringing",
                                               {shown<uikit::Button>(screen, "callAcceptButton"),
                                                shown<uikit::Button>(screen, "callCancelButton")}));

    // On the incoming screen, Cancel declines with j:d instead of hanging up. It closes the call
    // view once and stops the ring.
    tap(shown<uikit::Button>(screen, "callCancelButton"));
    const std::string sent = session.TakeSent();
    EXPECT_NE(sent.find("j:d"), std::string::npos) << sent;
    EXPECT_EQ(sent.find(" r="), std::string::npos) << "reason 0 carries no attribute: " << sent;
    EXPECT_EQ(sent.find("j:h"), std::string::npos) << sent;
    EXPECT_EQ(busy, (std::vector<CallStatus>{CallStatus::Incoming, CallStatus::Idle}));
    EXPECT_EQ(closes, 1);
    EXPECT_FALSE(screen->systemSoundManager()->isKeepRevCallTone());
    // The declined call is kept with status 0 and no name.
    EXPECT_EQ(historyRows(), QStringList{kNumber + "||0"});
}

TEST_F(CallScreensTest, AnsweringStopsTheRingAndTheVoiceThenRunsUntilThePeerHangsUp) {
    InCallViewController* screen = ring();
    tap(shown<uikit::Button>(screen, "callAcceptButton"));
    EXPECT_FALSE(screen->systemSoundManager()->isKeepRevCallTone());
    EXPECT_FALSE(shown<uikit::Button>(screen, "callAcceptButton")->isVisible());
    // Accepting sets callStatus to 1 and hides the accept button. The phone label changes only
    // once the voice is ready.
    EXPECT_EQ(screen->callStatus(), 1);

    // Voice ready starts both audio threads and sets isNeedHandup, and the label then reads as in
    // a call.
    screen->revVoiceGetReady(kPeer);
    EXPECT_EQ(label(screen, "callPhoneLabel"), "正在通话(" + kNumber + ")");
    EXPECT_TRUE(screen->isNeedHandup());
    ASSERT_NE(screen->audioInputThread(), nullptr);
    ASSERT_NE(screen->audioOutputThread(), nullptr);
    // The output thread plays what arrives; muting reaches the microphone's thread.
    screen->voiceDataCallBack(kPeer, QByteArray(6400, '\1'));
    EXPECT_TRUE(
        QTest::qWaitFor([&] { return screen->audioOutputThread()->bytesPlayed() == 6400; }));
    tap(shown<uikit::Button>(screen, "callMuteButton"));
    EXPECT_TRUE(screen->isMuteOn());
    EXPECT_TRUE(screen->audioInputThread()->isMuted());

    // The peer's hang-up ends the input thread, closes the view once and keeps the call with
    // status 1.
    screen->voiceHangupCallBack(kPeer);
    EXPECT_EQ(screen->audioInputThread(), nullptr);
    EXPECT_EQ(closes, 1);
    EXPECT_EQ(historyRows(), QStringList{kNumber + "||1"});
}

// A call goes on without a microphone or a speaker; the screen says which it lacks.
TEST_F(CallScreensTest, AnAnsweredCallSaysWhichOfMicrophoneAndSpeakerItGoesOnWithout) {
    QTemporaryDir folder;
    // A 16000-byte silent WAV in the call format is the microphone input. An empty input path
    // means no microphone. A path under /dev/null can never be a file, so it means no speaker.
    const QString microphone = folder.filePath("microphone.wav");
    ASSERT_TRUE(
        audio::WavFile::write(microphone, audio::AudioFormat::call(), QByteArray(16000, 0)));
    const QString speaker = folder.filePath("speaker");
    const QString nowhere = QStringLiteral("/dev/null/speaker");
    const QString noMicrophone = foundation::localized("NoMicrophoneInCall");
    const QString noSpeaker = foundation::localized("NoSpeakerInCall");
    const struct {
        const char* what;
        QString input;
        QString output;
        QString notice;
    } cases[] = {
        {"no microphone", {}, speaker, noMicrophone},
        {"no speaker", microphone, nowhere, noSpeaker},
        {"neither", {}, nowhere, noMicrophone + "\n" + noSpeaker},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        audio::FileAudioDevice device(c.input, c.output);
        InCallViewController* screen = ring(&device);
        tap(shown<uikit::Button>(screen, "callAcceptButton"));
        screen->revVoiceGetReady(kPeer);
        // The notice can appear after the devices have been opened, so the label is polled.
        EXPECT_TRUE(QTest::qWaitFor([&] { return label(screen, "callNoticeLabel") == c.notice; }))
            << label(screen, "callNoticeLabel").toStdString();
        if (QString(c.what) == "neither")
            EXPECT_TRUE(
                mireval::test::screenshotShows(&window, "call-screens-no-sound-devices",
                                               {shown<uikit::Label>(screen, "callNoticeLabel")}));
        screen->voiceHangupCallBack(kPeer);
        // Removes the screen before the next case, so ring() builds a fresh one on a new device.
        delete incoming;
    }
}

TEST_F(CallScreensTest, ThePeerIsShownFromTheContactTables) {
    struct Case {
        bool contact;
        bool book;
        QString name;
        QString number;
    };
    // A contact row alone gives its nickname and masks the middle of the number, so 13900000009
    // shows as 139****0009. An address-book entry gives its name and the full number, and wins
    // over a contact row. With neither, the name is empty and the number shows in full.
    const Case cases[] = {
        {false, false, "", kNumber},
        {true, false, "小明", "139****0009"},
        {false, true, "Ming", kNumber},
        {true, true, "Ming", kNumber},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(QString("contact %1 book %2").arg(c.contact).arg(c.book).toStdString());
        // Resets between cases so that each case sees only the rows it adds.
        db().resetDBManager();
        if (c.contact)
            addContact("2.1.0");
        if (c.book)
            addToAddressBook();
        delete incoming;
        InCallViewController* screen = ring();
        EXPECT_EQ(label(screen, "callContactLabel"), c.name);
        EXPECT_EQ(label(screen, "callPhoneLabel"), c.number);
        EXPECT_EQ(screen->recentCall().contactName, c.name);
        // Version 2.1.0 counts as new enough, so no update is asked for.
        EXPECT_FALSE(screen->isNeedUpdateVersion());
        // The ordinary call is offered for an address-book number and for a stranger.
        EXPECT_EQ(shown<uikit::Button>(screen, "callGsmButton")->isEnabled(), c.book || !c.contact);
    }
}

TEST_F(CallScreensTest, APeerWhoseProgramIsTooOldIsNotCalled) {
    // Version 1.9.9 counts as too old. Placing the call then shows a notice, plays no dialling
    // tone and shows the number only in brackets.
    addContact("1.9.9");
    OnCallViewController* screen = placeCall();
    EXPECT_TRUE(screen->isNeedUpdateVersion());
    EXPECT_EQ(label(screen, "callNoticeLabel"), "对方Mireval版本过低");
    EXPECT_FALSE(screen->systemSoundManager()->isKeepDiallingSound()) << "no call, no tone";
    EXPECT_EQ(label(screen, "callPhoneLabel"), "(" + kNumber + ")");
    EXPECT_TRUE(mireval::test::screenshotShows(&window, "call-screens-too-old",
                                               {shown<uikit::Label>(screen, "callNoticeLabel")}));
}

TEST_F(CallScreensTest, AnOfflinePeerIsToldAndTheScreenWaitsForTheUser) {
    OnCallViewController* screen = placeCall();
    // An offline peer stops the dialling tone and plays the not-arrived sound once. The number
    // moves to the city label and Cancel is relabelled, but the screen stays open for the user.
    screen->revUserOffline(kPeer);
    EXPECT_EQ(label(screen, "callNoticeLabel"), "对方不在线");
    EXPECT_EQ(label(screen, "callPhoneLabel"), "");
    EXPECT_EQ(label(screen, "callCityLabel"), kNumber);
    EXPECT_EQ(shown<uikit::Button>(screen, "callCancelButton")->currentTitle(), "结束");
    EXPECT_FALSE(screen->systemSoundManager()->isKeepDiallingSound());
    EXPECT_EQ(screen->systemSoundManager()->notArrivedPlays(), 1);
    EXPECT_FALSE(outgoing.isNull());
    EXPECT_TRUE(mireval::test::screenshotShows(&window, "call-screens-offline",
                                               {shown<uikit::Label>(screen, "callNoticeLabel")}));
}

TEST_F(CallScreensTest, AFailedCallIsShownWithItsReason) {
    OnCallViewController* screen = placeCall();
    // Each failure reason replaces the notice text, so the second call's text is the one left.
    screen->callFailed(CallFailedNoStunAddress);
    EXPECT_EQ(label(screen, "callNoticeLabel"), "无法获取网络地址，通话失败");
    screen->callFailed(CallFailedNoRelay);
    EXPECT_EQ(label(screen, "callNoticeLabel"), "无法建立语音通道，通话失败");
    EXPECT_FALSE(screen->systemSoundManager()->isKeepDiallingSound());
}

TEST_F(CallScreensTest, TheIncomingScreenIgnoresWhatOnlyACallerHears) {
    // Offline, too-old, illegal-user and still-calling events are meant for a caller. The ringing
    // screen must keep its notice hidden and its accept button shown, close nothing, change no
    // busy state and send nothing.
    InCallViewController* screen = ring();
    screen->revUserOffline(kPeer);
    screen->lowerVersionCallBack(kNumber);
    screen->illegalUserCallBack(kNumber);
    screen->isCallingRequest(kNumber);
    EXPECT_FALSE(shown<uikit::Label>(screen, "callNoticeLabel")->isVisible());
    EXPECT_TRUE(shown<uikit::Button>(screen, "callAcceptButton")->isVisible());
    EXPECT_EQ(closes, 0);
    EXPECT_EQ(busy, std::vector<CallStatus>{CallStatus::Incoming});
    EXPECT_EQ(session.TakeSent(), "");
}

TEST_F(CallScreensTest, NoAnswerInTimeOffersTheOrdinaryCall) {
    OnCallViewController* screen = placeCall();
    screen->systemSoundManager()->diallingSoundFinishPlaying();
    EXPECT_EQ(opened, QStringList{"tel://" + kNumber});
    EXPECT_EQ(label(screen, "callNoticeLabel"), "拨打超时");
    EXPECT_EQ(label(screen, "callPhoneLabel"), "(" + kNumber + ")");
}

TEST_F(CallScreensTest, OnlyADialableNumberGoesToTheDesktopsDialler) {
    // A user part that is no phone number is never handed to the desktop.
    for (const QString user : {"139?call=1", "../x", "139 0009"}) {
        SCOPED_TRACE(user.toStdString());
        auto* screen = new OnCallViewController(services());
        screen->setPhoneNumber(user + "@" + FakeSession::kDomain + "/mv");
        root.presentModalViewController(screen, false);
        screen->systemSoundManager()->diallingSoundFinishPlaying();
        screen->createSystemPhoneCall();
        EXPECT_EQ(opened, QStringList{});
        // Dismisses the screen and waits, so the next case presents onto an empty root.
        root.dismissModalViewControllerAnimated(false);
        EXPECT_TRUE(QTest::qWaitFor([&] { return root.modalViewController() == nullptr; }));
    }
}

TEST_F(CallScreensTest, LeavingTheProgramEndsTheCall) {
    OnCallViewController* screen = placeCall();
    // Leaving the program during dialling sends a hang-up and returns the busy state to Idle.
    screen->revHomeExit();
    EXPECT_NE(session.TakeSent().find("j:h"), std::string::npos);
    EXPECT_EQ(busy, (std::vector<CallStatus>{CallStatus::Outgoing, CallStatus::Idle}));
}

// Another caller rings during this call (the busy program turns it away) and may then end its
// own request: its decline, hang-up and still-calling question, through the core, leave this
// call's screen, voice and peer alone. The peer's own question and hang-up still count.
TEST_F(CallScreensTest, AnotherCallersSignalsLeaveThisCallAlone) {
    // The client's own full address, and a second number at the same domain for the other caller.
    const std::string own = std::string(FakeSession::kUser) + "@" + FakeSession::kDomain + "/mv";
    const std::string stranger = std::string("13700000007@") + FakeSession::kDomain + "/mv";
    AudioHandler calls;
    RecordingMessageHandler messages;  // call elements in chat messages pass the chat's dispatcher
    // The bridge is the core's handler for call elements and forwards them to whichever screen's
    // receiver is set after each screen opens.
    session.client().SetJingleHandler(&calls);
    session.client().SetMessageHandler(&messages);
    // Delivers a call element inside an iq set from `from` to this client through the fake
    // connection.
    auto signal = [&](const std::string& from, const std::string& jingle) {
        session.Feed("<iq type='set' id='s1' from='" + from + "' to='" + own + "'>" + jingle +
                     "</iq>");
    };
    // Delivers a chat message with an <ic/> element from `from`.
    auto ask = [&](const std::string& from) {
        session.Feed("<message type='chat' from='" + from + "' to='" + own + "'><ic/></message>");
    };
    // The call request element, fed twice: once before the stranger's decline and once before its
    // hang-up.
    const std::string request =
        "<jingle xmlns='j:r' s='8000' c='1'><t i='127.0.0.1' p='9'/></jingle>";
    const struct {
        const char* what;
        std::function<CallViewController*()> open;
        bool outgoing;
    } cases[] = {
        {"an answered incoming call",
         [&] {
             InCallViewController* screen = ring();
             tap(shown<uikit::Button>(screen, "callAcceptButton"));
             screen->revVoiceGetReady(kPeer);
             return screen;
         },
         false},
        {"an outgoing call still dialling", [&] { return placeCall(); }, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        CallViewController* screen = c.open();
        calls.setReceiver(receiver);
        const int closesBefore = closes;
        const QString phoneLabel = label(screen, "callPhoneLabel");
        session.TakeSent();

        // Request, decline, request, hang-up and question, all from the stranger. None of them may
        // close, relabel or stop this call.
        signal(stranger, request);
        signal(stranger, "<jingle xmlns='j:d' r='1'/>");
        signal(stranger, request);
        signal(stranger, "<jingle xmlns='j:h'/>");
        ask(stranger);
        EXPECT_EQ(closes, closesBefore);
        EXPECT_EQ(receiver, screen);
        EXPECT_FALSE(shown<uikit::Label>(screen, "callNoticeLabel")->isVisible());
        EXPECT_EQ(label(screen, "callPhoneLabel"), phoneLabel);
        EXPECT_EQ(screen->isNeedHandup(), !c.outgoing);
        EXPECT_EQ(screen->audioInputThread() != nullptr, !c.outgoing);
        EXPECT_EQ(opened, QStringList{});
        const std::string sent = session.TakeSent();
        // No <cl or <nc element may go out in answer to the stranger.
        EXPECT_EQ(sent.find("<cl"), std::string::npos) << sent;
        EXPECT_EQ(sent.find("<nc"), std::string::npos) << sent;

        // Only a caller still dialling answers the peer's own question: it sends <cl/> and opens
        // the ordinary dialler with the number.
        if (c.outgoing) {
            ask(kPeer.toStdString());
            EXPECT_NE(session.TakeSent().find("<cl/>"), std::string::npos);
            EXPECT_EQ(opened, QStringList{"tel://" + kNumber});
        }
        // The peer's own hang-up must still end the screen and remove its receiver.
        signal(kPeer.toStdString(), "<jingle xmlns='j:h'/>");
        EXPECT_EQ(receiver, nullptr) << "the peer's hang-up ends the screen";
    }
    // The handlers are cleared before calls and messages go out of scope at the end of the test.
    session.client().SetJingleHandler(nullptr);
    session.client().SetMessageHandler(nullptr);
}

}  // namespace

// The round buttons' titles read on them as drawn: 静音, 免提 and 普通拨号 in each state a
// call gives them (muted; 普通拨号 not offered for a messenger contact outside the address book).
TEST_F(CallScreensTest, TheRoundButtonsTitlesReadOnTheirButtons) {
    // A messenger contact outside the address book, so the ordinary-call button starts disabled.
    addContact("2.1.0");
    OnCallViewController* screen = placeCall();
    auto* mute = shown<uikit::Button>(screen, "callMuteButton");
    auto* speakerButton = shown<uikit::Button>(screen, "callSpeakerButton");
    auto* gsm = shown<uikit::Button>(screen, "callGsmButton");
    ASSERT_TRUE(mute && speakerButton && gsm);
    EXPECT_FALSE(gsm->isEnabled()) << "a messenger contact is not offered the ordinary call";
    // Takes the window pixel 8 px in from the button's left at mid height, next to the title. That
    // pixel must reach a contrast of at least 4.5 against the current title colour.
    auto expectReadable = [&](uikit::Button* button, const char* what) {
        SCOPED_TRACE(what);
        ASSERT_TRUE(button->isVisible());
        // The button's face beside its title, as the window shows it.
        const QImage shot = window.grab().toImage();
        const QPoint face = button->mapTo(&window, QPoint(8, button->height() / 2));
        const QColor title = button->currentTitleColor();
        EXPECT_GE(mireval::test::contrastRatio(shot.pixelColor(face), title), 4.5)
            << shot.pixelColor(face).name().toStdString() << " under "
            << title.name().toStdString();
    };
    expectReadable(mute, "静音");
    expectReadable(speakerButton, "免提");
    expectReadable(gsm, "普通拨号, not offered");
    // Tapping mute changes the button's state, and its title must still read against the new face.
    tap(mute);
    ASSERT_TRUE(screen->isMuteOn());
    expectReadable(mute, "静音, muted");
    // Enabled by hand to check the enabled look, which this contact would not otherwise get.
    gsm->setEnabled(true);
    expectReadable(gsm, "普通拨号");
    EXPECT_TRUE(mireval::test::screenshotShows(&window, "call-screens-round-buttons",
                                               {mute, speakerButton, gsm}));
}
