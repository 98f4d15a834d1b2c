/*
 * Tests the uikit text layer built on Qt widgets: text fields and text views fed with
 * input-method, key and paste events, the shared keyboard's show and hide notifications, and the
 * general pasteboard. Most tests build their views under a ShownWindow, drive the underlying Qt
 * editor through lineEdit() or textEdit(), and check the text, the reported events, the frame
 * sizes or a screenshot. NotificationCenter::defaultCenter(), Keyboard::shared() and
 * Pasteboard::general() outlive each test, so the tests that observe notifications remove their
 * observers, and the keyboard test puts the keyboard height back to zero.
 */
#include <gtest/gtest.h>

#include "platform/foundation/NotificationCenter.h"
#include "platform/uikit/Keyboard.h"
#include "platform/uikit/Pasteboard.h"
#include "platform/uikit/TextField.h"
#include "platform/uikit/TextView.h"
#include "platform/uikit/ViewController.h"
#include "platform/uikit/Window.h"
#include "tests/support/ui/Screenshot.h"

#include <QApplication>
#include <QInputMethodEvent>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTest>
#include <QTextBlock>
#include <QTextDocument>
#include <QTextLayout>

namespace {

using foundation::NotificationCenter;
using uikit::View;

// A shown, active window holding the views under test, so that focus changes happen.
struct ShownWindow {
    // The keyboard test derives the expected keyboard frames from this 320 by 480 size, for
    // example a 216-point band shown at y = 480 - 216 = 264.
    View root{QRectF(0, 0, 320, 480)};

    ShownWindow() {
        root.setBackgroundColor(Qt::white);
        // Showing and activating the window, then waiting until it is active, lets
        // becomeFirstResponder actually move focus, which the editing events and keyboard notices
        // depend on.
        root.show();
        root.activateWindow();
        EXPECT_TRUE(QTest::qWaitForWindowActive(&root));
    }
};

// Types `text` the way an input method does: a composition first, then the committed text.
void typeThroughInputMethod(QWidget* editor, const QString& preedit, const QString& text) {
    // The first event carries only a preedit string with no attributes, so the editor shows a
    // composition; the second has an empty preedit and a commit string, which replaces the
    // composition with the final text.
    QInputMethodEvent composing(preedit, {});
    QApplication::sendEvent(editor, &composing);
    QInputMethodEvent committing;
    committing.setCommitString(text);
    QApplication::sendEvent(editor, &committing);
}

TEST(TextInputTest, ChineseTextFromTheInputMethodReachesTheField) {
    ShownWindow window;
    auto* field = new uikit::TextField(QRectF(10, 10, 300, 31), &window.root);
    field->setBackgroundColor(QColor(240, 240, 240));
    QFont font = field->font();
    font.setPixelSize(16);
    field->setFont(font);
    QStringList noticed;
    // The observer is registered for this field as sender and captures locals by reference, so its
    // token is kept and removed at the end, before those locals go away.
    auto token = NotificationCenter::defaultCenter().addObserver(
        uikit::TextField::TextDidChangeNotification, field,
        [&](const foundation::Notification&) { noticed << field->text(); });
    field->becomeFirstResponder();

    typeThroughInputMethod(field->lineEdit(), QStringLiteral("nihao"), QStringLiteral("你好"));
    typeThroughInputMethod(field->lineEdit(), QStringLiteral("shijie"), QStringLiteral("世界"));

    EXPECT_EQ(field->text(), QStringLiteral("你好世界"));
    // One entry per commit, each holding the field's whole text at that moment; the compositions
    // add no entries.
    EXPECT_EQ(noticed, (QStringList{QStringLiteral("你好"), QStringLiteral("你好世界")}));
    EXPECT_TRUE(mireval::test::screenshotShows(&window.root, "text-field-chinese", {field}));
    NotificationCenter::defaultCenter().removeObserver(token);
}

TEST(TextInputTest, FieldReportsEditingAndReturn) {
    ShownWindow window;
    auto* field = new uikit::TextField(QRectF(10, 10, 300, 31), &window.root);
    std::vector<std::string> events;
    // Each action captures `events` by reference and `name` by value and ignores the sender it is
    // given; `name` is always a string literal, so the pointer stays valid.
    auto note = [&](const char* name) {
        return [&events, name](auto*) { events.push_back(name); };
    };
    field->addAction(uikit::ControlEventEditingDidBegin, note("begin"));
    field->addAction(uikit::ControlEventEditingChanged, note("changed"));
    field->addAction(uikit::ControlEventEditingDidEndOnExit, note("exit"));
    field->addAction(uikit::ControlEventEditingDidEnd, note("end"));
    bool takeReturn = false;
    field->setOnReturn([&] {
        events.push_back("return");
        return takeReturn;
    });
    // Set before editing begins, this text adds no "changed" entry to `events`.
    field->setText(QStringLiteral("set by the program"));

    field->becomeFirstResponder();
    QTest::keyClicks(field->lineEdit(), QStringLiteral("!"));
    QTest::keyClick(field->lineEdit(), Qt::Key_Return);
    takeReturn = true;
    QTest::keyClick(field->lineEdit(), Qt::Key_Return);
    field->resignFirstResponder();
    field->setEnabled(false);

    EXPECT_EQ(field->text(), QStringLiteral("set by the program!"));
    // Trace: focus gives "begin", typing "!" gives one "changed", the first Return runs the
    // handler, which returns false, so only "return"; the second returns true, giving "return"
    // then "exit"; the single "end" follows, and disabling afterwards adds nothing.
    EXPECT_EQ(events,
              (std::vector<std::string>{"begin", "changed", "return", "return", "exit", "end"}));
    EXPECT_FALSE(field->lineEdit()->isEnabled());
}

TEST(TextInputTest, GrowingTextViewFollowsItsContentUpToItsHighest) {
    ShownWindow window;
    auto* view = new uikit::TextView(QRectF(10, 100, 240, 30), &window.root);
    view->setBackgroundColor(QColor(235, 245, 255));
    QFont font = view->font();
    font.setPixelSize(14);
    view->setFont(font);
    // Both heights are taken before growth is turned on; setGrowsWithContent then snaps the frame
    // to the smaller at once, as the assertion below checks.
    double oneLine = view->heightForLineCount(1);
    double threeLines = view->heightForLineCount(3);
    std::vector<double> announced;
    view->setOnWillChangeHeight([&](double height) { announced.push_back(height); });
    view->setGrowsWithContent(oneLine, threeLines);
    ASSERT_NEAR(view->frame().height(), oneLine, 0.5);
    view->becomeFirstResponder();

    QTest::keyClicks(view->textEdit(), QStringLiteral("first"));
    EXPECT_NEAR(view->frame().height(), oneLine, 0.5);
    QTest::keyClick(view->textEdit(), Qt::Key_Return);
    QTest::keyClicks(view->textEdit(), QStringLiteral("second"));
    double twoLines = view->frame().height();
    // The 5-point margins make sure the two-line height lies strictly between the one-line and
    // three-line heights.
    EXPECT_GT(twoLines, oneLine + 5);
    EXPECT_LT(twoLines, threeLines - 5);
    EXPECT_TRUE(mireval::test::screenshotShows(&window.root, "text-view-two-lines", {view}));

    // A long line wraps and grows the view to its highest; more text scrolls.
    QTest::keyClicks(view->textEdit(), QString(120, QLatin1Char('w')));
    EXPECT_NEAR(view->frame().height(), threeLines, 0.5);
    EXPECT_TRUE(view->isScrollEnabled());
    // The view grows downward: its top stays at 100.
    EXPECT_EQ(view->frame().top(), 100);

    view->textEdit()->selectAll();
    QTest::keyClick(view->textEdit(), Qt::Key_Delete);
    EXPECT_NEAR(view->frame().height(), oneLine, 0.5);
    EXPECT_FALSE(view->isScrollEnabled());
    // At least three announcements: growing to two lines, growing to three, and shrinking back;
    // each passes the new height, so the last is oneLine.
    ASSERT_GE(announced.size(), 3u);
    EXPECT_NEAR(announced.back(), oneLine, 0.5);
}

// A read-only text view taken back while hidden, given a new width and a new text, and shown
// again (as a message cell from a list's reuse pool) draws as a new view given them at once.
TEST(TextInputTest, ReusedReadOnlyTextViewDrawsItsNewTextAtItsNewWidth) {
    ShownWindow window;
    const auto readOnlyView = [&](const QRectF& frame) {
        auto* view = new uikit::TextView(frame, &window.root);
        view->setEditable(false);
        view->setBackgroundColor(QColor(235, 245, 255));
        return view;
    };
    const QString first = QStringLiteral("the first text, long enough to wrap over lines 😀");
    const QString second = QStringLiteral("a second 🎉 text in a narrower view, wrapping 👍 too");
    auto* reused = readOnlyView(QRectF(10, 40, 280, 90));
    reused->setText(first);
    // Processing pending events here lets the first text be laid out at width 280 before the view
    // is hidden and changed.
    QTest::qWait(0);
    reused->setHidden(true);
    reused->setFrame(QRectF(10, 40, 150, 90));
    reused->setText(second);
    reused->setHidden(false);
    auto* fresh = readOnlyView(QRectF(10, 150, 150, 90));
    fresh->setText(second);

    EXPECT_EQ(reused->text(), second);
    // The reused view's first block must wrap into as many lines at width 150 as the fresh view's,
    // and both must draw identical pixels.
    EXPECT_EQ(reused->textEdit()->document()->firstBlock().layout()->lineCount(),
              fresh->textEdit()->document()->firstBlock().layout()->lineCount());
    EXPECT_EQ(reused->grab().toImage(), fresh->grab().toImage());
    EXPECT_TRUE(mireval::test::screenshotShows(&window.root, "text-view-reused-read-only",
                                               {reused, fresh}));

    // Its own text again changes nothing.
    reused->setText(second);
    EXPECT_EQ(reused->grab().toImage(), fresh->grab().toImage());
}

TEST(TextInputTest, ReturnKeyTakenByTheHandlerInsertsNoNewLine) {
    ShownWindow window;
    auto* view = new uikit::TextView(QRectF(10, 100, 240, 60), &window.root);
    int sends = 0;
    // The handler returns true only on its first call (++sends becomes 1), taking the Return; on
    // the second it returns false and the newline goes in.
    view->setOnReturn([&] { return ++sends == 1; });
    view->becomeFirstResponder();
    QTest::keyClicks(view->textEdit(), QStringLiteral("hi"));

    QTest::keyClick(view->textEdit(), Qt::Key_Return);
    EXPECT_EQ(view->text(), QStringLiteral("hi"));
    QTest::keyClick(view->textEdit(), Qt::Key_Return);
    EXPECT_EQ(view->text(), QStringLiteral("hi\n"));
    EXPECT_EQ(sends, 2);
}

// A desktop's keyboard takes no room on the screen: its band has no height. A phone's (216
// points, as a test may set it) covers the bottom of the window.
TEST(TextInputTest, KeyboardIsAnnouncedWhenEditingBeginsAndEnds) {
    auto& keyboard = uikit::Keyboard::shared();
    // The shared keyboard starts with no height, and each pass sets it back to zero.
    ASSERT_EQ(keyboard.height(), 0);
    for (const double height : {0.0, 216.0}) {
        SCOPED_TRACE(height);
        keyboard.setHeight(height);
        ShownWindow window;
        auto* field = new uikit::TextField(QRectF(10, 10, 300, 31), &window.root);
        auto* other = new uikit::TextView(QRectF(10, 60, 300, 60), &window.root);
        std::vector<std::pair<QString, QRectF>> notices;
        int owner = 0;
        auto& center = NotificationCenter::defaultCenter();
        for (const QString& name :
             {uikit::Keyboard::WillChangeFrameNotification, uikit::Keyboard::WillShowNotification,
              uikit::Keyboard::WillHideNotification}) {
            // All three observers share &owner as their owner key so one removeObserversOf call
            // drops them before the captured locals go out of scope.
            center.addObserver(
                name, &window.root,
                [&](const foundation::Notification& notice) {
                    notices.emplace_back(
                        notice.name, notice.userInfo.value(uikit::Keyboard::FrameEndKey).toRectF());
                },
                &owner);
        }

        field->becomeFirstResponder();
        other->becomeFirstResponder();  // from one text to another: the keyboard stays
        other->resignFirstResponder();
        center.removeObserversOf(&owner);
        keyboard.setHeight(0);

        // For 216: shown is (0, 264, 320, 216) and hidden (0, 480, 320, 216); for 0 both are (0,
        // 480, 320, 0), yet all four notices are still expected.
        QRectF shown(0, 480 - height, 320, height);
        QRectF hidden(0, 480, 320, height);
        // A frame change comes before each show or hide, and moving focus from the field to the
        // text view adds no notice.
        EXPECT_EQ(notices, (std::vector<std::pair<QString, QRectF>>{
                               {uikit::Keyboard::WillChangeFrameNotification, shown},
                               {uikit::Keyboard::WillShowNotification, shown},
                               {uikit::Keyboard::WillChangeFrameNotification, hidden},
                               {uikit::Keyboard::WillHideNotification, hidden}}));
        EXPECT_FALSE(keyboard.isShown());
    }
}

// A screen whose view holds a text field and which, like the chat screens, looks at its view
// and moves a subview when the keyboard goes away.
class KeyboardWatchingController : public uikit::ViewController {
  public:
    // One entry per WillHide notice heard: whether the controller's view and the panel tagged 7
    // were still Views then.
    struct Sighting {
        bool viewWhole = false;
        bool subviewWhole = false;
    };
    std::vector<Sighting> sightings;
    // Stays null until loadView runs.
    uikit::TextField* field = nullptr;

    KeyboardWatchingController() {
        // A null sender means notices from any object are heard; the controller itself is the
        // owner key its destructor removes.
        NotificationCenter::defaultCenter().addObserver(
            uikit::Keyboard::WillHideNotification, nullptr,
            [this](const foundation::Notification&) {
                Sighting seen;
                // The casts report whether the objects are still Views when the notice arrives:
                // once a View's own destructor has run, dynamic_cast no longer sees it as a View
                // and yields null.
                auto* whole = dynamic_cast<View*>(static_cast<QObject*>(view()));
                seen.viewWhole = whole != nullptr;
                if (whole != nullptr) {
                    auto* panel = dynamic_cast<View*>(static_cast<QObject*>(whole->viewWithTag(7)));
                    seen.subviewWhole = panel != nullptr;
                    if (panel != nullptr) {
                        // Moves the panel down by the phone keyboard's 216 points, touching the
                        // subview as the handler of a chat screen would.
                        panel->setFrame(panel->frame().translated(0, 216));
                    }
                }
                sightings.push_back(seen);
            },
            this);
    }
    ~KeyboardWatchingController() override {
        NotificationCenter::defaultCenter().removeObserversOf(this);
    }

  protected:
    void loadView() override {
        auto* root = new View(QRectF(0, 0, 320, 480));
        // The 50-point panel sits at the bottom of the 480-point root and holds the text field.
        auto* panel = new View(QRectF(0, 430, 320, 50), root);
        panel->setTag(7);
        field = new uikit::TextField(QRectF(5, 10, 250, 31), panel);
        setView(root);
    }
};

TEST(TextInputTest, AScreenGoingWithItsFocusedFieldHearsTheKeyboardHideWhileItsViewIsWhole) {
    // Three ways the focused field's screen can go: inside a uikit::Window, inside a plain
    // QWidget, or by deleting the view before its uikit::Window.
    enum class Goes { AWindowThatIsAView, AWindowThatIsAPlainWidget, TheViewAlone };
    for (Goes goes :
         {Goes::AWindowThatIsAView, Goes::AWindowThatIsAPlainWidget, Goes::TheViewAlone}) {
        SCOPED_TRACE(static_cast<int>(goes));
        KeyboardWatchingController controller;
        QWidget* window = goes == Goes::AWindowThatIsAPlainWidget
                              ? new QWidget()
                              : new uikit::Window(QRectF(0, 0, 320, 480));
        window->resize(320, 480);
        controller.view()->setParent(window);
        controller.view()->show();
        window->show();
        window->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(window));
        controller.field->becomeFirstResponder();
        ASSERT_TRUE(uikit::Keyboard::shared().isShown());

        if (goes == Goes::TheViewAlone) {
            delete controller.view();
        }
        // In every case exactly one WillHide must be heard, while the view and its panel are still
        // whole, and the keyboard must report itself hidden afterwards.
        delete window;

        ASSERT_EQ(controller.sightings.size(), 1u);
        EXPECT_TRUE(controller.sightings[0].viewWhole);
        EXPECT_TRUE(controller.sightings[0].subviewWhole);
        EXPECT_FALSE(uikit::Keyboard::shared().isShown());
    }
}

TEST(TextInputTest, PasteboardRoundTripsTextAndOwnTypes) {
    auto& pasteboard = uikit::Pasteboard::general();
    QByteArray archivedPath("/home/user/pictures/preview-1.jpg");

    pasteboard.setData(archivedPath, QStringLiteral("ImagePath"));
    EXPECT_EQ(pasteboard.dataForType(QStringLiteral("ImagePath")), archivedPath);
    // containsTypes is true when any listed type is present: "ImagePath" is, "VoicePath" is not.
    EXPECT_TRUE(
        pasteboard.containsTypes({QStringLiteral("VoicePath"), QStringLiteral("ImagePath")}));
    EXPECT_FALSE(pasteboard.containsTypes({QStringLiteral("VoicePath")}));
    // Custom data alone gives no string.
    EXPECT_TRUE(pasteboard.string().isEmpty());

    pasteboard.setString(QStringLiteral("复制的文字"));
    EXPECT_EQ(pasteboard.string(), QStringLiteral("复制的文字"));
    // Setting a string replaces the earlier custom data, and the text is listed under
    // "public.text".
    EXPECT_TRUE(pasteboard.dataForType(QStringLiteral("ImagePath")).isEmpty());
    EXPECT_TRUE(pasteboard.containsTypes({QStringLiteral("public.text")}));
}

TEST(TextInputTest, PasteIntoAFieldTakesThePasteboardsText) {
    ShownWindow window;
    auto* field = new uikit::TextField(QRectF(10, 10, 300, 31), &window.root);
    // The pasteboard is shared, so its string is set here first rather than relying on what
    // earlier tests left.
    uikit::Pasteboard::general().setString(QStringLiteral("粘贴"));
    field->becomeFirstResponder();
    QTest::keyClick(field->lineEdit(), Qt::Key_V, Qt::ControlModifier);
    EXPECT_EQ(field->text(), QStringLiteral("粘贴"));
}

TEST(TextInputTest, TextViewOwnerPastesItsOwnTypes) {
    ShownWindow window;
    auto* view = new uikit::TextView(QRectF(10, 100, 240, 60), &window.root);
    auto& pasteboard = uikit::Pasteboard::general();
    QByteArray forwarded;
    // Returning true takes the paste so the editor inserts nothing; returning false leaves the
    // default paste to insert the pasteboard's text.
    view->setOnPaste([&] {
        forwarded = pasteboard.dataForType(QStringLiteral("VoicePath"));
        return !forwarded.isEmpty();
    });
    view->becomeFirstResponder();

    pasteboard.setData("/clips/voice-1.wav", QStringLiteral("VoicePath"));
    QTest::keyClick(view->textEdit(), Qt::Key_V, Qt::ControlModifier);
    EXPECT_EQ(forwarded, QByteArray("/clips/voice-1.wav"));
    EXPECT_TRUE(view->text().isEmpty());

    // Setting a string clears "VoicePath", so the handler finds no data, returns false, and the
    // text is pasted normally.
    pasteboard.setString(QStringLiteral("文字"));
    QTest::keyClick(view->textEdit(), Qt::Key_V, Qt::ControlModifier);
    EXPECT_EQ(view->text(), QStringLiteral("文字"));
}

}  // namespace
