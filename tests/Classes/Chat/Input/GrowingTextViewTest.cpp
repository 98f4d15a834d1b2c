/*
 * Drives the chat input bar's growing text field through a real window and checks its height, send
 * key, pasting, emoji board and more panel. InputBar assembles the chat screen's pieces: a table,
 * the input bar, a ChatLayoutMover and keyboard observers. Its RecordingDelegate captures every
 * callback the field makes. Parameterised cases act on a fresh InputBar and compare the field's
 * text, line height, scrolling and board or panel state, then match a screenshot. Standalone tests
 * cover height announcements, the return key, file pastes, button artwork and the emoji board's
 * grid.
 */
#include <gtest/gtest.h>

#include "Classes/Chat/ChatLayoutMover.h"
#include "Classes/Chat/FilePasteboard.h"
#include "Classes/Chat/Input/HPGrowingTextView.h"
#include "Classes/Chat/Input/HPGrowingTextViewDelegate.h"
#include "Classes/Chat/Input/HPTextViewInternal.h"
#include "Classes/Chat/Input/InputMoreView.h"
#include "Classes/Chat/Input/TextInputView.h"
#include "Classes/Chat/Input/UIEmojiBoardView.h"
#include "platform/audio/FileAudioDevice.h"
#include "platform/foundation/Bundle.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/uikit/Button.h"
#include "platform/uikit/Keyboard.h"
#include "platform/uikit/Pasteboard.h"
#include "platform/uikit/ScrollView.h"
#include "platform/uikit/TableView.h"
#include "tests/support/ui/Screenshot.h"

#include <QPlainTextEdit>
#include <QTest>

#include <functional>
#include <set>
#include <vector>

namespace {

// What the text field told its chat screen.
struct RecordingDelegate : HPGrowingTextViewDelegate {
    // Counts change callbacks so tests can see that edits reached the delegate.
    void growingTextViewDidChange(HPGrowingTextView&) override { ++changes; }
    // Records every announced height and, when a hook is set, passes it on so the layout can
    // follow the field.
    void growingTextViewWillChangeHeight(HPGrowingTextView&, double height) override {
        heights.push_back(height);
        if (onHeight) {
            onHeight(height);
        }
    }
    // Records the text at the moment of return; the tests expect true to consume the key as a send
    // and false to let a new line in.
    bool growingTextViewShouldReturn(HPGrowingTextView& view) override {
        sent.push_back(view.text());
        return sends;
    }
    void growingTextViewSendCopyFile(HPGrowingTextView&, const QString& path,
                                     int fileType) override {
        files.emplace_back(path, fileType);
    }
    // Recomputed on every input-view change, so it tracks whether a custom input view, such as the
    // emoji board, is currently installed.
    void growingTextViewDidChangeInputView(HPGrowingTextView& view) override {
        boardShown = view.inputView() != nullptr;
    }

    // Chosen by each test; false keeps return as a plain new line, which InputBar::type relies on.
    bool sends = false;
    int changes = 0;
    std::vector<double> heights;
    QStringList sent;
    std::vector<std::pair<QString, int>> files;
    bool boardShown = false;
    // Set by InputBar to forward height changes to the mover; empty when the delegate is used
    // alone.
    std::function<void(double)> onHeight;
};

// The chat input as a chat screen lays it out, through the chat screens' own mover: a table
// above the 44-point input bar at the bottom, the bar growing with its field, and the emoji board
// or the more panel in the keyboard's place below it (a desktop's keyboard takes none).
struct InputBar {
    // The host is 300 points tall; the bar's 44 points and the board's 216 are the frames the
    // tests check against this value.
    static constexpr double kHeight = 44 + 216 + 40;

    // Installs a file-backed audio device with empty paths before any view is built, and clears it
    // again in the destructor.
    InputBar() {
        foundation::Bundle::mainBundle().setResourcePath(MIREVAL_BINARY_DIR "/resources");
        audio::AudioDevice::setCurrent(
            std::make_unique<audio::FileAudioDevice>(QString(), QString()));
        host.resize(320, int(kHeight));
        host.setBackgroundColor(QColor(235, 235, 235));
        bar->setBackgroundColor(QColor(200, 205, 210));
        field->setBackgroundColor(Qt::white);
        // Passes the field's current height together with the announced one, so the mover can move
        // the bar and table by the difference.
        delegate.onHeight = [this](double height) {
            mover.inputBarWillChangeHeight(field->height(), height);
        };
        bar->setInputMoreAction(nullptr, [this](uikit::Control*) { toggleMorePanel(); });
        auto& center = foundation::NotificationCenter::defaultCenter();
        // Both observers are registered with the host as owner; the destructor removes them by
        // that owner, which matters because they capture this and would otherwise outlive the
        // fixture.
        center.addObserver(
            uikit::Keyboard::WillShowNotification, nullptr,
            [this](const foundation::Notification& notice) {
                mover.keyboardWillShow(
                    notice.userInfo.value(uikit::Keyboard::FrameEndKey).toRectF());
            },
            &host);
        center.addObserver(
            uikit::Keyboard::WillHideNotification, nullptr,
            [this](const foundation::Notification&) { mover.keyboardWillHide(); }, &host);
        host.show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(&host));
        // Focus goes to the field last, after the window is exposed, so that key clicks from the
        // tests reach its text edit.
        field->becomeFirstResponder();
    }
    ~InputBar() {
        foundation::NotificationCenter::defaultCenter().removeObserversOf(&host);
        audio::AudioDevice::setCurrent(nullptr);
    }
    QPlainTextEdit* edit() const { return field->internalTextView()->textEdit(); }
    // A new line goes in as a Return key click, so it passes through the field's return handling
    // and the delegate's send decision rather than being inserted directly.
    void type(const QString& text) {
        for (QChar c : text) {
            if (c == QLatin1Char('\n')) {
                QTest::keyClick(edit(), Qt::Key_Return);
            } else {
                QTest::keyClicks(edit(), QString(c));
            }
        }
    }
    void paste() { QTest::keyClick(edit(), Qt::Key_V, Qt::ControlModifier); }
    void click(uikit::View* button) { QTest::mouseClick(button, Qt::LeftButton); }
    // The more panel in place of the keyboard, or the keyboard back.
    void toggleMorePanel() {
        if (!more) {
            // Parented to the host, which owns it, so the raw pointer needs no delete.
            more = new InputMoreView(QRectF(0, 0, 320, 169), true, QString(), &host);
            mover.setMorePanel(more);
        }
        if (mover.isMorePanelShown()) {
            mover.hideMorePanel();
        } else {
            mover.showMorePanel();
        }
    }
    bool morePanelShown() const { return mover.isMorePanelShown(); }
    void save(const QString& name) {
        EXPECT_TRUE(mireval::test::screenshotShows(&host, name, {bar}));
    }

    // Declared before the bar, which keeps a pointer to it, so it is built first and destroyed
    // last.
    RecordingDelegate delegate;
    uikit::View host;
    // Fills the 256 points above the bar; like the other views it is owned by the host.
    uikit::TableView* table = new uikit::TableView(QRectF(0, 0, 320, kHeight - 44),
                                                   uikit::TableView::Style::Plain, &host);
    TextInputView* bar =
        new TextInputView(QRectF(0, kHeight - 44, 320, 44), &delegate, nullptr, nullptr, &host);
    // Valid only because bar is declared, and therefore initialised, above it.
    HPGrowingTextView* field = bar->textView();
    InputMoreView* more = nullptr;
    // Declared after table and bar because its initialiser reads both; moving it earlier would
    // hand it null pointers.
    ChatLayoutMover mover{&host, table, bar};
};

struct InputState {
    const char* name;
    std::function<void(InputBar&)> act;
    QString text;
    // The field's height is compared with heightForLineCount of this value, so a one-line field
    // and an empty one must match exactly.
    int lines;               // the field's height in lines of text
    bool scrolls;            // the content is taller than the field
    bool emojiBoard;         // the board is shown in place of the keyboard
    // Defaults to false so the cases that never touch the panel can omit it.
    bool morePanel = false;  // the more panel is shown in place of the keyboard
};

class GrowingTextViewStates : public ::testing::TestWithParam<InputState> {};

TEST_P(GrowingTextViewStates, FieldHeightFollowsTextBetweenOneAndThreeLines) {
    const InputState& state = GetParam();
    // Cleared before each case, so an earlier case's pasteboard contents cannot leak into a paste.
    uikit::Pasteboard::general().setString(QString());
    InputBar input;
    state.act(input);

    EXPECT_EQ(input.field->text(), state.text);
    // The outer field and its internal text view must agree on height, whatever the line count.
    EXPECT_DOUBLE_EQ(input.field->height(),
                     input.field->internalTextView()->heightForLineCount(state.lines));
    EXPECT_DOUBLE_EQ(input.field->internalTextView()->height(), input.field->height());
    EXPECT_EQ(input.field->internalTextView()->isScrollEnabled(), state.scrolls);
    EXPECT_EQ(input.field->isShowEmoji(), state.emojiBoard);
    EXPECT_EQ(input.delegate.boardShown, state.emojiBoard);
    EXPECT_EQ(input.morePanelShown(), state.morePanel);
    // The board shows at the bottom with the bar on top of it; else the bar is at the bottom,
    // under the panel when that is up.
    UIEmojiBoardView* board = input.mover.shownEmojiBoard();
    EXPECT_EQ(board != nullptr, state.emojiBoard);
    if (board) {
        EXPECT_TRUE(board->isVisible());
        // With kHeight 300 the board's frame starts at 300 − 216 = 84, and the bar's bottom edge
        // must meet it there.
        EXPECT_EQ(board->frame(), QRectF(0, InputBar::kHeight - 216, 320, 216));
        EXPECT_EQ(input.bar->frame().bottom(), board->frame().top());
    } else {
        EXPECT_EQ(input.bar->frame().bottom(), InputBar::kHeight);
    }
    input.save(QStringLiteral("input-bar-%1").arg(QString::fromLatin1(state.name)));
}

// The character that the board's first button inserts, as the emoji-chosen case expects.
const QString Smile = QString(QChar(0xE415));

INSTANTIATE_TEST_SUITE_P(
    InputBar, GrowingTextViewStates,
    ::testing::Values(
        InputState{"empty", [](InputBar&) {}, {}, 1, false, false},
        InputState{"one-line", [](InputBar& in) { in.type("Hello"); }, "Hello", 1, false, false},
        InputState{"two-lines", [](InputBar& in) { in.type("Hello\nthere"); }, "Hello\nthere", 2,
                   false, false},
        InputState{"three-lines", [](InputBar& in) { in.type("a\nb\nc"); }, "a\nb\nc", 3, false,
                   false},
        InputState{"scrolling", [](InputBar& in) { in.type("a\nb\nc\nd\ne"); }, "a\nb\nc\nd\ne", 3,
                   true, false},
        InputState{"shrunk-back",
                   [](InputBar& in) {
                       in.type("a\nb\nc\nd\ne");
                       // "a\nb\nc\nd\ne" has 9 characters; 8 backspaces leave "a", and the field
                       // must shrink back to one line with scrolling off.
                       for (int i = 0; i < 8; ++i) {
                           QTest::keyClick(in.edit(), Qt::Key_Backspace);
                       }
                   },
                   "a", 1, false, false},
        InputState{"emoji-board-on",
                   [](InputBar& in) {
                       in.type("Hi");
                       in.click(in.bar->emojiButton());
                   },
                   "Hi", 1, false, true},
        InputState{"emoji-board-off",
                   [](InputBar& in) {
                       in.click(in.bar->emojiButton());
                       in.click(in.bar->emojiButton());
                   },
                   {},
                   1,
                   false,
                   false},
        InputState{"emoji-chosen",
                   [](InputBar& in) {
                       in.type("Hi");
                       in.click(in.bar->emojiButton());
                       // Choosing an emoji appends it to the text and, by the expected state,
                       // leaves the board closed.
                       QTest::mouseClick(in.field->emojiBoard()->buttonAt(0), Qt::LeftButton);
                   },
                   "Hi" + Smile, 1, false, false},
        InputState{"pasted-text",
                   [](InputBar& in) {
                       in.type("say ");
                       in.edit()->moveCursor(QTextCursor::Start);
                       uikit::Pasteboard::general().setString("hello");
                       in.paste();
                   },
                   "say hello", 1, false, false},
        InputState{"pasted-long-text",
                   [](InputBar& in) {
                       // Four pasted lines get the same cap as four typed lines: three lines high
                       // and scrolling.
                       uikit::Pasteboard::general().setString("one\ntwo\nthree\nfour");
                       in.paste();
                   },
                   "one\ntwo\nthree\nfour", 3, true, false},
        InputState{"more-panel-on",
                   [](InputBar& in) {
                       in.type("Hi");
                       in.click(in.bar->moreButton());
                   },
                   "Hi", 1, false, false, true},
        InputState{"more-panel-off",
                   [](InputBar& in) {
                       in.click(in.bar->moreButton());
                       in.click(in.bar->moreButton());
                   },
                   {},
                   1,
                   false,
                   false,
                   false}),
    [](const auto& info) {
        // Test parameter names may hold only letters, digits and underscores, so the dashes in the
        // case names become underscores.
        std::string name = info.param.name;
        std::replace(name.begin(), name.end(), '-', '_');
        return name;
    });

TEST(GrowingTextView, HeightChangesAreAnnouncedOnlyWhenTheLineCountChanges) {
    InputBar input;
    double one = input.field->minHeight();
    double three = input.field->maxHeight();
    // The first new line grows the field past one line, the second reaches three, and the third
    // and the letter "e" leave it at three, so exactly two heights must have been announced.
    input.type("a\nb\nc\nd");
    input.type("e");
    ASSERT_EQ(input.delegate.heights.size(), 2U);
    EXPECT_GT(input.delegate.heights[0], one);
    EXPECT_DOUBLE_EQ(input.delegate.heights[1], three);
    // Deleting everything at once must announce a single drop straight back to the one-line
    // minimum.
    input.edit()->selectAll();
    QTest::keyClick(input.edit(), Qt::Key_Backspace);
    EXPECT_DOUBLE_EQ(input.delegate.heights.back(), one);
    EXPECT_DOUBLE_EQ(input.field->height(), one);
}

TEST(GrowingTextView, SendKeyIsInertOnAnEmptyFieldAndSendsWhenTheChatTakesIt) {
    InputBar input;
    input.delegate.sends = true;
    // Return on an empty field must reach neither the delegate nor the text, even though the
    // delegate would accept a send.
    QTest::keyClick(input.edit(), Qt::Key_Return);
    EXPECT_TRUE(input.delegate.sent.isEmpty());
    EXPECT_EQ(input.field->text(), QString());

    input.type("Hello");
    QTest::keyClick(input.edit(), Qt::Key_Return);
    EXPECT_EQ(input.delegate.sent, QStringList{"Hello"});
    EXPECT_EQ(input.field->text(), "Hello") << "a sent text gets no new line";

    // Once the delegate declines, the same key inserts a new line after the kept text.
    input.delegate.sends = false;
    QTest::keyClick(input.edit(), Qt::Key_Return);
    EXPECT_EQ(input.field->text(), "Hello\n");
}

TEST(GrowingTextView, PastedPictureOrClipGoesToTheChatAsAFileAndLeavesTheText) {
    struct Case {
        ChatMessageType kind;
        QString path;
        int fileType;
    };
    // Each pasted file must reach the delegate as its path with a numeric type, 1 for an image and
    // 2 for a voice clip, and leave the typed text untouched.
    for (const Case& c : {Case{ChatMessageTypeImage, "/tmp/u/Image/pre_1.jpg", 1},
                          Case{ChatMessageTypeVoice, "/tmp/u/VoiceFolder/2.wav", 2}}) {
        InputBar input;
        input.type("keep");
        FilePasteboard::copyFile(c.path, c.kind);
        EXPECT_TRUE(HPTextViewInternal::canPaste());
        input.paste();
        ASSERT_EQ(input.delegate.files.size(), 1U);
        EXPECT_EQ(input.delegate.files[0], std::make_pair(c.path, c.fileType));
        EXPECT_EQ(input.field->text(), "keep");
    }
    // With only an empty string on the pasteboard, canPaste is false and a paste changes nothing.
    uikit::Pasteboard::general().setString(QString());
    EXPECT_FALSE(HPTextViewInternal::canPaste());
    InputBar input;
    input.paste();
    EXPECT_TRUE(input.delegate.files.empty());
    EXPECT_EQ(input.field->text(), QString());
}

// The bar's buttons show their own artwork whole, neither squeezed nor cut by their frames.
TEST(InputBarButtons, ShowTheirOwnArtworkWhole) {
    InputBar input;
    std::set<qint64> artwork;
    for (uikit::Button* button : {input.bar->moreButton(), input.bar->emojiButton()}) {
        for (unsigned state : {uikit::ControlStateNormal, uikit::ControlStateHighlighted}) {
            uikit::Image image = button->imageForState(state);
            ASSERT_FALSE(image.isNull());
            EXPECT_LE(image.size().width(), button->width());
            EXPECT_LE(image.size().height(), button->height());
        }
        // Distinct cache keys show that the two buttons' normal images are different pictures.
        artwork.insert(button->imageForState(uikit::ControlStateNormal).qImage().cacheKey());
    }
    EXPECT_EQ(artwork.size(), 2U);
}

TEST(EmojiBoard, SevenPagesOfFourRowsOfFiveWithElevenOnTheLast) {
    // 131 emojis at 20 per page (four rows of five) fill six pages and leave 11 for a seventh.
    ASSERT_EQ(UIEmojiBoardView::emojis().size(), 131);
    EXPECT_EQ(UIEmojiBoardView::pageCount(), 7);
    UIEmojiBoardView board;
    // Each page is 320 wide and four 50-point rows tall, so the content is 2240 by 200.
    EXPECT_EQ(board.scrollView()->contentSize(), QSizeF(7 * 320, 200));
    struct Cell {
        int index;
        QRectF button;
    };
    // Index 19 is page 0, row 3, column 4, at (4·64, 3·50) = (256, 150); index 130 is page 6, slot
    // 10, row 2, column 0, at (6·320, 100) = (1920, 100).
    for (const Cell& c :
         {Cell{0, {0, 0, 64, 50}}, Cell{4, {256, 0, 64, 50}}, Cell{19, {256, 150, 64, 50}},
          Cell{20, {320, 0, 64, 50}}, Cell{130, {1920, 100, 64, 50}}}) {
        ASSERT_NE(board.buttonAt(c.index), nullptr) << c.index;
        EXPECT_EQ(board.buttonAt(c.index)->frame(), c.button) << c.index;
        // The view tagged 500 plus the index sits 12 points right of its button and 10 points
        // above it, at a size of 50 by 50.
        EXPECT_EQ(board.scrollView()->contentView()->viewWithTag(500 + c.index)->frame(),
                  QRectF(c.button.x() + 12, c.button.y() - 10, 50, 50))
            << c.index;
    }
    // One past the last emoji there is no button.
    EXPECT_EQ(board.buttonAt(131), nullptr);
    EXPECT_EQ(UIEmojiBoardView::emojis().last(), QString(QChar(0xE02E)));
}

}  // namespace
