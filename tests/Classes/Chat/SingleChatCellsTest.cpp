// The chat screen's cells as it configures them for each kind and status of message, its
// screenshots with every kind, the keyboard, the more panel and the editing mode, and voice
// clips played from their bubbles through the file audio backend.
#include "Classes/Store/ChatMessageCodes.h"
#include "Classes/Chat/ChatLayoutMover.h"
#include "Classes/Chat/Cells/ImageMessageCell.h"
#include "Classes/Chat/Input/InputMoreView.h"
#include "Classes/Chat/Input/TextInputView.h"
#include "Classes/Chat/Cells/TextMessageCell.h"
#include "Classes/Chat/Cells/VoiceBtn.h"
#include "Classes/Chat/VoiceClipPlayer.h"
#include "Classes/Chat/Cells/VoiceMessageCell.h"
#include "platform/audio/AudioDevice.h"
#include "platform/audio/FileAudioDevice.h"
#include "platform/foundation/Bundle.h"
#include "platform/uikit/Button.h"
#include "platform/uikit/Label.h"
#include "tests/Classes/Chat/ChatSamples.h"
#include "tests/Classes/Chat/SingleChatScreenTest.h"
#include "tests/support/ui/Screenshot.h"

namespace {

using foundation::localized;

// Fixture that stores message rows from either side of the chat and fetches the live cell the
// opened screen uses for a given row.
class SingleChatCellsTest : public SingleChatScreenTest {
  protected:
    // Copies the values and sets "MessageFrom" to true, so the row counts as the user's own,
    // replacing any "MessageFrom" the caller passed. The row is stored `secondsAgo` before the
    // fixture's fixed `now` (30 s by default).
    coredata::ManagedObjectPtr own(const QVariantMap& values, int secondsAgo = 30) {
        QVariantMap all = values;
        all.insert("MessageFrom", true);
        return message(kPeer, now.addSecs(-secondsAgo), all);
    }
    // Leaves "MessageFrom" to the caller's values. Both helpers store the row under kPeer.
    coredata::ManagedObjectPtr theirs(const QVariantMap& values, int secondsAgo = 30) {
        return message(kPeer, now.addSecs(-secondsAgo), values);
    }
    template <typename Cell>
    Cell* cellOf(const coredata::ManagedObjectPtr& row) {
        // The row index comes from the screen itself, because date rows sit between message rows,
        // so a row's position in the table is not its position in the store.
        const int index = chat->tableRowOf(row);
        // Scrolls the row to the middle and lays the table out before asking for the cell, so the
        // row is on screen and its cell is built and configured by the time it is fetched.
        chat->tableView()->scrollToRow({0, index}, uikit::TableView::ScrollPosition::Middle, false);
        chat->tableView()->layoutIfNeeded();
        // qobject_cast gives null when the row's cell is of another class; the tests' ASSERT_NE
        // catches that.
        return qobject_cast<Cell*>(chat->tableView()->cellForRow({0, index}));
    }
    // A null widget counts as not shown. isHidden reads the widget's own hidden flag, so a child
    // of a hidden parent still counts as shown.
    static bool shown(const QWidget* widget) { return widget && !widget->isHidden(); }

    // Writes the picture and clip files that rows use as their contents.
    ChatSamples samples;
};

// Texts: own ones with their status (a failed one with a resend button instead), the peer's
// without; nudges without a status.
TEST_F(SingleChatCellsTest, TextCellsShowTheirStatus) {
    struct Case {
        bool mine;
        qint64 type;
        qint64 status;
        QString label;  // empty: hidden
        bool resend;
    };
    // Own texts with status 0–3 show the four localized labels in turn; status 4 hides the label
    // and shows the resend button. A received read text, and types 6 and 9 at status 0, show
    // neither.
    const Case cases[] = {
        {true, 0, 0, localized("ReadyToSend"), false},
        {true, 0, 1, localized("Sending"), false},
        {true, 0, 2, localized("Service"), false},
        {true, 0, 3, localized("Readed"), false},
        {true, 0, 4, "", true},
        {false, 0, 3, "", false},
        {true, 6, 0, "", false},
        {true, 9, 0, "", false},
    };
    std::vector<coredata::ManagedObjectPtr> rows;
    for (const Case& c : cases) {
        // The text is built from the type and status: type 0 with status 3 gives "t0-3", for both
        // the own and the received case.
        const QVariantMap values{{"MessageType", c.type},
                                 {"MessageStatus", c.status},
                                 {"MessageText", QString("t%1-%2").arg(c.type).arg(c.status)}};
        rows.push_back(c.mine ? own(values) : theirs(values));
    }
    // The screen is opened only after every row is stored, so it loads them all from the store at
    // once.
    open();
    for (size_t i = 0; i < rows.size(); ++i) {
        SCOPED_TRACE(i);
        auto* cell = cellOf<TextMessageCell>(rows[i]);
        ASSERT_NE(cell, nullptr);
        // A hidden label reads as "", which is why an empty `label` in a case means hidden.
        EXPECT_EQ(shown(cell->messageStatusLable()) ? cell->messageStatusLable()->text() : "",
                  cases[i].label);
        // The resend button is looked up by its object name among the content view's direct
        // children only.
        auto* resend = cell->contentView()->findChild<uikit::Button*>("chatResendButton",
                                                                      Qt::FindDirectChildrenOnly);
        EXPECT_EQ(shown(resend), cases[i].resend);
    }
}

// Each row is as tall as the cell it shows, whatever rows were measured before it: long and
// short texts, own and received, a failed one, in turn.
TEST_F(SingleChatCellsTest, EachRowIsAsTallAsItsCell) {
    // The phrase is 21 characters, so the text is 252 characters and wraps over several lines.
    const QString longText = QString("a long line of words ").repeated(12);
    // The rows are stored from 50 down to 25 seconds ago and alternate long and short, own and
    // received, so a height carried over from the previous measurement would show as a mismatch.
    const std::vector<coredata::ManagedObjectPtr> rows = {
        theirs({{"MessageText", longText}}, 50),
        own({{"MessageText", "short"}, {"MessageStatus", 3}}, 45),
        own({{"MessageText", longText}, {"MessageStatus", 4}}, 40),
        theirs({{"MessageText", "hi"}}, 35),
        own({{"MessageText", longText + longText}, {"MessageStatus", 2}}, 30),
        theirs({{"MessageText", "ok"}}, 25),
    };
    open();
    for (size_t i = 0; i < rows.size(); ++i) {
        SCOPED_TRACE(i);
        auto* cell = cellOf<TextMessageCell>(rows[i]);
        ASSERT_NE(cell, nullptr);
        EXPECT_EQ(chat->tableView()->rectForRow({0, chat->tableRowOf(rows[i])}).height(),
                  cell->frame().height());
    }
    // Row 4 holds 504 characters and row 5 holds "ok", so the long bubble must be more than 40
    // points taller.
    EXPECT_GT(cellOf<TextMessageCell>(rows[4])->frame().height(),
              cellOf<TextMessageCell>(rows[5])->frame().height() + 40);
}

// Pictures: an own one sending shows the cancel button and its progress, a failed one the
// resend button, a sent one its status; a received one that failed to load the reload button.
TEST_F(SingleChatCellsTest, PictureCellsShowTheirButtons) {
    const QString preview = samples.picture("aP.jpg", QSize(120, 90));
    struct Case {
        bool mine;
        qint64 status;
        int accessoryTag;  // -1: hidden
        QString label;
        bool progress;
    };
    // Tags are the screen's own action codes, and -1 stands for no accessory button. Only the own
    // picture at status 0 shows progress.
    const Case cases[] = {
        {true, 0, SingleChatViewController::CancelUpload, "", true},
        {true, 4, SingleChatViewController::ResendFile, "", false},
        {true, 3, -1, localized("Readed"), false},
        {false, 9, SingleChatViewController::DownloadAgain, "", false},
        {false, 6, -1, "", false},
        {false, 3, -1, "", false},
    };
    std::vector<coredata::ManagedObjectPtr> rows;
    for (const Case& c : cases) {
        const QVariantMap values{{"MessageType", 1},
                                 {"MessageStatus", c.status},
                                 {"MessageText", preview},
                                 {"SendFilePath", preview}};
        rows.push_back(c.mine ? own(values) : theirs(values));
    }
    open();
    for (size_t i = 0; i < rows.size(); ++i) {
        SCOPED_TRACE(i);
        auto* cell = cellOf<ImageMessageCell>(rows[i]);
        ASSERT_NE(cell, nullptr);
        const bool accessory = shown(cell->accessoryBtn());
        EXPECT_EQ(accessory ? cell->accessoryBtn()->tag() : -1, cases[i].accessoryTag);
        EXPECT_EQ(shown(cell->messageStatusLable()) ? cell->messageStatusLable()->text() : "",
                  cases[i].label);
        EXPECT_EQ(shown(reinterpret_cast<QWidget*>(cell->progressView())), cases[i].progress);
    }
    // The reload button asks the core for the picture again.
    rows[3]->setValue("FileHashValue", "h9");
    rows[3]->setValue("FileName", "p.jpg");
    tap(cellOf<ImageMessageCell>(rows[3])->accessoryBtn());
    ASSERT_EQ(client.callsOf("download").size(), 1u);
    EXPECT_EQ(client.callsOf("download")[0].hash, "h9");
    EXPECT_EQ(client.callsOf("download")[0].to, kPeer.toStdString());
}

// Clips: an unplayed received one says so until it is played; a failed own one has a resend
// button; the bubble that plays animates, and playing it marks it read.
TEST_F(SingleChatCellsTest, VoiceCellsPlayFromTheirBubbles) {
    // Makes a FileAudioDevice the current device so clips play without sound hardware; the test
    // clears it again at its end.
    audio::AudioDevice::setCurrent(
        std::make_unique<audio::FileAudioDevice>(QString(), samples.folder() + "/speaker"));
    // A received 20-second clip at status 5, which the cell labels "Unread_Voice".
    const auto unplayed = theirs(
        {{"MessageType", 2}, {"MessageStatus", 5}, {"MessageText", samples.clip("in.wav", 20)}});
    // The resend check expects this SendFilePath to reach the core, not the wav in MessageText.
    const auto failed = own({{"MessageType", 2},
                             {"MessageStatus", 4},
                             {"MessageText", samples.clip("out.wav", 3)},
                             {"SendFilePath", "/m/out.spx"}});
    open();
    auto* cell = cellOf<VoiceMessageCell>(unplayed);
    ASSERT_NE(cell, nullptr);
    EXPECT_EQ(cell->messageStatusLable()->text(), localized("Unread_Voice"));
    EXPECT_TRUE(shown(cell->messageStatusLable()));
    EXPECT_FALSE(shown(cell->resendsButton()));
    EXPECT_TRUE(shown(cellOf<VoiceMessageCell>(failed)->resendsButton()));

    // A tap on the bubble starts playback and, at the same time, moves the row's status to
    // ChatMessageStatusRead.
    tap(cellOf<VoiceMessageCell>(unplayed)->voiceMessage_Buble());
    EXPECT_TRUE(chat->voicePlayer().isPlaying(unplayed));
    EXPECT_EQ(unplayed->value("MessageStatus").toLongLong(), ChatMessageStatusRead);
    // The cell is fetched again so the checks see it as it is laid out after the tap.
    cell = cellOf<VoiceMessageCell>(unplayed);
    EXPECT_TRUE(cell->isPlaying());
    EXPECT_FALSE(shown(cell->messageStatusLable()));
    mireval::test::saveScreenshot(host, "single-chat-voice-playing");

    // The resend hands the core "/m/out.spx" with kind 2.
    tap(cellOf<VoiceMessageCell>(failed)->resendsButton());
    ASSERT_EQ(client.callsOf("file").size(), 1u);
    EXPECT_EQ(client.callsOf("file")[0].value, "/m/out.spx");
    EXPECT_EQ(client.callsOf("file")[0].kind, 2);

    // The player is taken before leaving, because leaving pops the screen; the check then shows
    // that no clip is still playing.
    VoiceClipPlayer& player = chat->voicePlayer();
    leave();  // leaving stops the clip
    EXPECT_EQ(player.playingMessage(), nullptr);
    audio::AudioDevice::setCurrent(nullptr);
}

// Every kind of cell on one screen, with the keyboard up, with the more panel up, and in the
// editing mode with one message marked.
TEST_F(SingleChatCellsTest, Screenshots) {
    peer(1);
    const QString picture = samples.picture("bP.jpg", QSize(160, 120), Qt::red);
    // The rows run from 4000 down to 10 seconds ago, with gaps large enough that date rows fall
    // between the groups.
    theirs({{"MessageText", QStringLiteral("明天上午十点见？")}}, 4000);
    own({{
             "MessageText",
             QStringLiteral("好的 😀 不见不散"),
         },
         {"MessageStatus", 3}},
        3990);
    theirs({{"MessageType", 2}, {"MessageStatus", 5}, {"MessageText", samples.clip("c.wav", 4)}},
           3900);
    own({{"MessageType", 1},
         {"MessageStatus", 0},
         {"MessageText", picture},
         {"SendFilePath", picture}},
        600);
    // A received picture at status 9 with no file, so its cell shows the reload button.
    theirs({{"MessageType", 1}, {"MessageStatus", 9}}, 590);
    own({{"MessageType", 6}, {"MessageText", localized("SendVibratingToOther")}}, 100);
    own({{"MessageText", QStringLiteral("在吗")}, {"MessageStatus", 4}}, 20);
    own({{"MessageType", 2}, {"MessageStatus", 2}, {"MessageText", samples.clip("d.wav", 12)}}, 10);
    open();
    mireval::test::saveScreenshot(host, "single-chat-every-cell");
    chat->tableView()->scrollToRow({0, 0}, uikit::TableView::ScrollPosition::Top, false);
    mireval::test::saveScreenshot(host, "single-chat-every-cell-top");
    chat->tableView()->scrollToRow({0, chat->history().count()},
                                   uikit::TableView::ScrollPosition::Bottom, false);

    // A keyboard 216 points tall at the foot of a 480-point screen has its top at 264. The input
    // bar's bottom must meet that point as mapped into the chat's view.
    chat->layoutMover().keyboardWillShow(QRectF(0, 480 - 216, 320, 216));
    EXPECT_EQ(chat->inputBar()->frame().bottom(),
              chat->view()->mapFrom(host, QPoint(0, 480 - 216)).y());
    mireval::test::saveScreenshot(host, "single-chat-keyboard-up");
    chat->layoutMover().keyboardWillHide();

    tap(named("chatMoreButton"));
    EXPECT_TRUE(chat->layoutMover().isMorePanelShown());
    // While the more panel is up its bottom sits on the view's bottom. After backToMainButton its
    // top sits there instead, so the panel is pushed just below the view.
    EXPECT_EQ(chat->getIuputMoreView()->frame().bottom(), chat->view()->bounds().bottom());
    mireval::test::saveScreenshot(host, "single-chat-more-panel");
    chat->backToMainButton();
    EXPECT_EQ(chat->getIuputMoreView()->frame().top(), chat->view()->bounds().bottom());

    tap(named("chatEditButton"));
    // Marks the second stored message while editing, so the screenshot shows one selected row.
    chat->didSelectRow(*chat->tableView(), {0, chat->tableRowOf(chat->history().messages()[1])});
    chat->tableView()->layoutIfNeeded();
    mireval::test::saveScreenshot(host, "single-chat-editing");
    // The delete button appears only once the editing mode is on.
    EXPECT_TRUE(shown(named("chatDeleteButton")));
}

}  // namespace
