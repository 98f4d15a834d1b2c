// The profile's field editors in the offscreen window, driven by keystrokes: the nickname and
// e-mail editor, the signature editor and the area chooser.
#include <gtest/gtest.h>

#include "Classes/Widgets/CityController.h"
#include "Classes/Widgets/CitySelectProtocol.h"
#include "Classes/Profile/NickEditViewController.h"
#include "Classes/Profile/NickOrEmailViewControllerDelegate.h"
#include "Classes/Widgets/ProvinceController.h"
#include "Classes/Widgets/ProvinceList.h"
#include "Classes/Profile/SignatureController.h"
#include "Classes/Profile/SignatureControllerDelegate.h"
#include "platform/foundation/Bundle.h"
#include "platform/uikit/AlertView.h"
#include "platform/uikit/BarButtonItem.h"
#include "platform/uikit/Button.h"
#include "platform/uikit/Label.h"
#include "platform/uikit/NavigationController.h"
#include "platform/uikit/NavigationItem.h"
#include "platform/uikit/PanelButton.h"
#include "platform/uikit/TableViewCell.h"
#include "platform/uikit/TextField.h"
#include "platform/uikit/TextView.h"
#include "platform/uikit/Window.h"
#include "tests/support/ui/Screenshot.h"

#include <QApplication>
#include <QClipboard>
#include <QInputMethodEvent>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPointer>
#include <QTemporaryDir>
#include <QTest>

#include <functional>

namespace {

using Accessory = uikit::TableViewCell::Accessory;

// What the editors hand back to the screen that opened them.
struct Opener : NickOrEmailViewControllerDelegate, SignatureControllerDelegate, CitySelectProtocol {
    // Records a nick or e-mail save as "text#mark". The tests give the field tag 1 and expect
    // entries such as "abcdefghij#1", so the part after the hash shows which field was edited.
    void SaveData(const QString& text, int mark) override {
        saved << QStringLiteral("%1#%2").arg(text).arg(mark);
    }
    void saveSignature(const QString& text) override { saved << text; }
    // A null province is recorded as "(none)". A chosen 北京, which has no cities, therefore appears
    // as "(none)/北京", while a city of a province appears as "广东/深圳".
    void didSelectProvince(const QString& province, const QString& city) override {
        saved << (province.isNull() ? QStringLiteral("(none)") : province) + "/" + city;
    }
    // Extra rows are reported by their index alone. Choosing 附近, the second extra row, records
    // "other 1".
    void didSelectObjectAtIndex(int index) override {
        saved << QStringLiteral("other %1").arg(index);
    }
    // Every delegate call is appended in order. Tests compare the whole list, so an empty list
    // proves the delegate was never called.
    QStringList saved;
};

// A screen of the window that pushed one editor on its navigation stack.
struct EditorScreen {
    // The resource path is set before any editor is built, so controllers that read shipped files,
    // such as the province chooser, find them.
    EditorScreen() {
        foundation::Bundle::mainBundle().setResourcePath(MIREVAL_BINARY_DIR "/resources");
        // The window is shown and its exposure awaited before anything is pushed. Otherwise
        // keystrokes and clicks would reach widgets that are not yet on screen.
        navigation->showInHost(&window);
        window.makeKeyAndVisible();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(&window));
    }
    // Resets the main bundle's resource path so the next test starts without this one's setting.
    ~EditorScreen() { foundation::Bundle::mainBundle().setResourcePath({}); }
    void push(uikit::ViewController* editor) {
        // Pushed without animation. The event pass that follows lets layout and focus settle, so a
        // test can check the first responder right after push.
        navigation->pushViewController(editor, false);
        QCoreApplication::processEvents();
    }
    // Any controller above the opener counts as an open editor. After a successful save, the
    // editors pop back to the opener.
    bool editorIsOpen() const { return navigation->topViewController() != opener; }

    uikit::Window window;
    // The root of the navigation stack. Choosers are given it as the controller to return to.
    uikit::ViewController* opener = new uikit::ViewController;
    uikit::NavigationController* navigation = new uikit::NavigationController(opener);
    Opener delegate;
};

// The alert over the window, or null.
uikit::AlertView* shownAlert(uikit::Window& window) {
    // Returns the first alert still showing. Alerts that were already dismissed but are still
    // children of the window are skipped.
    for (auto* alert : window.findChildren<uikit::AlertView*>())
        if (alert->isShowing())
            return alert;
    return nullptr;
}

// Chinese arrives as an input method's commits, one character at a time.
void typeChinese(QWidget* editor, const QString& text) {
    // Each character is a separate commit, so the editor's length limit is applied once per
    // commit. Typing twelve characters leaves ten.
    for (QChar character : text) {
        QInputMethodEvent commit;
        commit.setCommitString(character);
        QCoreApplication::sendEvent(editor, &commit);
    }
}

// Goes through the clipboard and Ctrl+V, which arrives as one edit. The cases expect a pasted
// overlong text to stay in the field in full and to be refused only on completion.
void paste(QWidget* editor, const QString& text) {
    QApplication::clipboard()->setText(text);
    QTest::keyClick(editor, Qt::Key_V, Qt::ControlModifier);
}

// Each case runs twice, completed once by the Return key and once by the done button. Every run
// gets a fresh window, editor and delegate.
TEST(NickEditViewControllerTest, TypingLimitsAndWhatTheDelegateGets) {
    struct Case {
        const char* name;
        bool email;
        std::function<void(QLineEdit*)> type;
        QString shown;    // the field after typing
        QString saved;    // what the delegate got ("" none)
        QString refusal;  // the alert's message ("" none)
    };
    // Twelve letters, two more than the nickname limit of ten.
    const QString twelve = QStringLiteral("abcdefghijkl");
    const Case cases[] = {
        {"typing stops at ten", false, [&](QLineEdit* e) { QTest::keyClicks(e, twelve); },
         "abcdefghij", "abcdefghij#1", ""},
        {"ten Chinese characters", false,
         [](QLineEdit* e) { typeChinese(e, QStringLiteral("一二三四五六七八九十百千")); },
         "一二三四五六七八九十", "一二三四五六七八九十#1", ""},
        {"at ten one deletion goes in, then one more letter", false,
         [&](QLineEdit* e) {
             // Typing twelve letters leaves "abcdefghij". Backspace makes it nine, "x" brings it
             // back to ten, and "y" is refused, so the field ends as "abcdefghix".
             QTest::keyClicks(e, twelve);
             QTest::keyClick(e, Qt::Key_Backspace);
             QTest::keyClicks(e, "xy");
         },
         "abcdefghix", "abcdefghix#1", ""},
        {"at ten a typed letter does not replace a selection", false,
         [&](QLineEdit* e) {
             // At ten characters, a typed "z" over a full selection would shorten the text. It is
             // still refused, and the field stays unchanged.
             QTest::keyClicks(e, twelve);
             e->selectAll();
             QTest::keyClicks(e, "z");
         },
         "abcdefghij", "abcdefghij#1", ""},
        {"at ten a deletion of a selection is refused", false,
         [&](QLineEdit* e) {
             // Unlike a single Backspace at the limit, deleting the selected characters 2 to 4 is
             // refused, and all ten letters remain.
             QTest::keyClicks(e, twelve);
             e->setSelection(2, 3);
             QTest::keyClick(e, Qt::Key_Backspace);
         },
         "abcdefghij", "abcdefghij#1", ""},
        {"a pasted twelve-character name is refused when done", false,
         [&](QLineEdit* e) { paste(e, twelve); }, twelve, "", "昵称不要超过十个字符"},
        {"an empty field saves nothing", false, [](QLineEdit*) {}, "", "", ""},
        {"an e-mail of any length", true,
         [](QLineEdit* e) { QTest::keyClicks(e, "first.last-name@mail.example-host.com"); },
         "first.last-name@mail.example-host.com", "first.last-name@mail.example-host.com#1", ""},
        {"an e-mail without a dot in its host", true,
         [](QLineEdit* e) { QTest::keyClicks(e, "name@hostcom"); }, "name@hostcom", "",
         "请输入正确的邮箱地址"},
        {"an e-mail without its name", true, [](QLineEdit* e) { QTest::keyClicks(e, "@host.com"); },
         "@host.com", "", "请输入正确的邮箱地址"},
        {"an e-mail with a blank", true,
         [](QLineEdit* e) { QTest::keyClicks(e, "na me@host.com"); }, "na me@host.com", "",
         "请输入正确的邮箱地址"},
    };
    // The outer loop chooses how editing is completed; the inner loop runs every case that way.
    for (bool returnKey : {false, true}) {
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(c.name) + (returnKey ? " (return key)" : " (button)"));
            EditorScreen screen;
            // A guarded pointer, because a successful completion pops the editor off the stack.
            QPointer<NickEditViewController> editor = new NickEditViewController;
            editor->setTitle("NickName");
            // Tag 1 is what reappears after the hash in the saved entry.
            editor->inPutInfo()->setTag(1);
            editor->setIsChangeEmail(c.email);
            editor->setDelegate(&screen.delegate);
            screen.push(editor);
            // The field takes focus on push, so key clicks go straight to it.
            EXPECT_TRUE(editor->inPutInfo()->isFirstResponder());

            QLineEdit* edit = editor->inPutInfo()->lineEdit();
            c.type(edit);
            EXPECT_EQ(edit->text(), c.shown);
            if (returnKey)
                QTest::keyClick(edit, Qt::Key_Return);
            else
                QTest::mousePress(editor->doneButton(), Qt::LeftButton);

            // An empty expected value means the delegate must not have been called at all.
            EXPECT_EQ(screen.delegate.saved,
                      c.saved.isEmpty() ? QStringList() : QStringList{c.saved});
            uikit::AlertView* alert = shownAlert(screen.window);
            EXPECT_EQ(alert != nullptr ? alert->message() : QString(), c.refusal);
            // A refusal keeps the editor open under its alert. Any accepted completion pops back
            // to the opener.
            EXPECT_EQ(screen.editorIsOpen(), !c.refusal.isEmpty());
            if (alert != nullptr)
                QTest::mouseClick(alert->buttonAtIndex(0), Qt::LeftButton);
        }
    }
}

TEST(NickEditViewControllerTest, ScreenshotOfARefusedName) {
    EditorScreen screen;
    auto* editor = new NickEditViewController;
    editor->setTitle("昵称");
    editor->inPutInfo()->setTag(1);
    screen.push(editor);
    // Twelve characters, pasted past the typing limit. Completion is then called directly instead
    // of through the button.
    paste(editor->inPutInfo()->lineEdit(), "十二个字的名字太长了啊啊");
    editor->modfyDone();
    uikit::AlertView* alert = shownAlert(screen.window);
    ASSERT_NE(alert, nullptr);
    EXPECT_TRUE(mireval::test::screenshotShows(&screen.window, "nick_edit_refused",
                                               {editor->inPutInfo(), alert}));
    // The second screenshot shows the editor again once the alert is dismissed.
    QTest::mouseClick(alert->buttonAtIndex(0), Qt::LeftButton);
    EXPECT_TRUE(mireval::test::screenshotShows(&screen.window, "nick_edit",
                                               {editor->inPutInfo(), editor->doneButton()}));
}

struct SignatureScreen : EditorScreen {
    // The signature and delegate are set before the push, so the controller shows the text and its
    // counter when it appears.
    explicit SignatureScreen(const QString& signature) {
        editor->setSingture(signature);
        editor->setDelegate(&delegate);
        push(editor);
    }
    QPlainTextEdit* edit() const { return editor->signatureInput()->textEdit(); }
    QString counter() const { return editor->textMaxLabel()->text(); }
    // Built by its member initializer before the constructor body uses it, after the base screen's
    // window exists.
    QPointer<SignatureController> editor = new SignatureController;
};

TEST(SignatureControllerTest, TypingStopsAtFortyAndTheCounterFollows) {
    SignatureScreen screen(QStringLiteral("你好"));
    EXPECT_EQ(screen.editor->signatureInput()->text(), "你好");
    // The counter shows what is left of 40: "你好" uses two, leaving 38.
    EXPECT_EQ(screen.counter(), "38");
    EXPECT_TRUE(screen.editor->signatureInput()->isFirstResponder());

    // Ctrl+End moves the cursor behind the existing text, so the typed letters are appended.
    QTest::keyClick(screen.edit(), Qt::Key_End, Qt::ControlModifier);
    // Only 38 of the 45 letters fit behind "你好", so the counter reaches 0.
    QTest::keyClicks(screen.edit(), QString(45, QChar(u'x')));
    EXPECT_EQ(screen.edit()->toPlainText(), "你好" + QString(38, QChar(u'x')));
    EXPECT_EQ(screen.counter(), "0");
    // At the limit one deletion goes in, and then one character again.
    QTest::keyClick(screen.edit(), Qt::Key_Backspace);
    // One deletion at the limit goes in and frees one place. Of "yz", only "y" fits, leaving 37
    // x's followed by y.
    EXPECT_EQ(screen.counter(), "1");
    QTest::keyClicks(screen.edit(), "yz");
    EXPECT_EQ(screen.edit()->toPlainText(), "你好" + QString(37, QChar(u'x')) + "y");
    // A refused edit leaves the cursor where it stood.
    QTextCursor cursor = screen.edit()->textCursor();
    // At the full 40, a "q" typed at position 1 is refused, and the cursor stays at 1 instead of
    // jumping.
    cursor.setPosition(1);
    screen.edit()->setTextCursor(cursor);
    QTest::keyClicks(screen.edit(), "q");
    EXPECT_EQ(screen.edit()->textCursor().position(), 1);
    EXPECT_EQ(screen.counter(), "0");
    // Typing alone never reports a signature; only completion does.
    EXPECT_TRUE(screen.delegate.saved.isEmpty());
}

TEST(SignatureControllerTest, CompletingSavesOrRefusesAnOverlongText) {
    struct Case {
        const char* name;
        std::function<void(SignatureScreen&)> edit;
        QString counter;
        QString saved;  // null: nothing saved and the editor stays with an alert
    };
    // 45 characters, five past the limit, so the counter reads -5 once they are pasted.
    const QString longText(45, QChar(u'长'));
    const Case cases[] = {
        {"the return key completes instead of breaking the line",
         [](SignatureScreen& s) {
             QTest::keyClicks(s.edit(), "ab");
             QTest::keyClick(s.edit(), Qt::Key_Return);
         },
         "38", "ab"},
        {"the done button completes",
         [](SignatureScreen& s) {
             QTest::keyClicks(s.edit(), "cd");
             s.editor->navigationItem()->rightBarButtonItem()->trigger();
         },
         "38", "cd"},
        {"a cleared signature is saved empty",
         [](SignatureScreen& s) {
             // Starting from "old", selecting all and pressing Delete gives an empty text. The
             // counter returns to 40, and the empty string is still saved.
             s.editor->signatureInput()->setText("old");
             s.edit()->selectAll();
             QTest::keyClick(s.edit(), Qt::Key_Delete);
             QTest::keyClick(s.edit(), Qt::Key_Return);
         },
         "40", ""},
        {"a paste past forty is refused on completion",
         [&](SignatureScreen& s) {
             paste(s.edit(), longText);
             QTest::keyClick(s.edit(), Qt::Key_Return);
         },
         "-5", QString()},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case starts from an empty signature in a fresh screen.
        SignatureScreen screen({});
        c.edit(screen);
        // No case may leave a line break: Return completes instead of inserting one.
        EXPECT_FALSE(screen.edit()->toPlainText().contains('\n'));
        EXPECT_EQ(screen.counter(), c.counter);
        uikit::AlertView* alert = shownAlert(screen.window);
        // A null expected value marks the refusal case. The empty-but-not-null value of the
        // cleared case goes to the save branch.
        if (c.saved.isNull()) {
            EXPECT_TRUE(screen.delegate.saved.isEmpty());
            ASSERT_NE(alert, nullptr);
            EXPECT_EQ(alert->title(), "");
            EXPECT_EQ(alert->message(), "您的个性签名过长，请控制在40字以内");
            EXPECT_TRUE(screen.editorIsOpen());
            EXPECT_TRUE(mireval::test::screenshotShows(
                &screen.window, "signature_too_long",
                {screen.editor->signatureInput(), screen.editor->textMaxLabel(), alert}));
        } else {
            EXPECT_EQ(screen.delegate.saved, QStringList{c.saved});
            EXPECT_EQ(alert, nullptr);
            EXPECT_FALSE(screen.editorIsOpen());
        }
    }
}

TEST(ProvinceListTest, KeepsTheFileOrderAndRefusesABrokenList) {
    QTemporaryDir folder;
    // Wraps each body in a plist header. Reusing the name broken.plist overwrites the previous
    // body, because the file is opened write-only.
    auto write = [&](const char* name, const QByteArray& body) {
        QFile file(folder.filePath(name));
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plist version=\"1.0\">" + body +
                   "</plist>");
        return file.fileName();
    };
    // The two provinces come back in file order, 乙 before 甲, not sorted. A province with an empty
    // array keeps an empty city list.
    QList<ProvinceList::Province> list = ProvinceList::read(
        write("good.plist",
              "<dict><key>乙</key><array><string>丙</string><string>甲</string></array>"
              "<key>甲</key><array/></dict>"));
    ASSERT_EQ(list.size(), 2);
    EXPECT_EQ(list[0].name, "乙");
    EXPECT_EQ(list[0].cities, (QStringList{"丙", "甲"}));
    EXPECT_EQ(list[1].name, "甲");
    EXPECT_TRUE(list[1].cities.isEmpty());

    // Four malformed shapes: a top-level array, a string where a city array should be, a
    // dictionary inside a city array, and an unclosed string. Each must read as an empty list.
    for (const char* broken :
         {"<array><string>甲</string></array>", "<dict><key>甲</key><string>乙</string></dict>",
          "<dict><key>甲</key><array><dict/></array></dict>",
          "<dict><key>甲</key><array><string>乙</array></dict>"}) {
        SCOPED_TRACE(broken);
        EXPECT_TRUE(ProvinceList::read(write("broken.plist", broken)).isEmpty());
    }
    // A file that does not exist also reads as empty.
    EXPECT_TRUE(ProvinceList::read(folder.filePath("missing.plist")).isEmpty());
}

struct ChooserScreen : EditorScreen {
    explicit ChooserScreen(const QStringList& otherSelect = {}) {
        // The extra rows are set before the push, so the table is built with them as a section of
        // their own.
        chooser->setOtherSelect(otherSelect);
        // Given the opener as the controller to return to. Every choice case ends with the opener
        // alone on the stack.
        chooser->setPopViewContorller(opener);
        chooser->setDelegate(&delegate);
        push(chooser);
    }
    // Scrolls the row into view and taps it.
    void tap(uikit::TableView* table, const uikit::IndexPath& row) {
        // Rows far down the list, such as 澳门 or the last city, are scrolled to the middle first.
        // The event pass lets the table lay out before the cell is fetched.
        table->scrollToRow(row, uikit::TableView::ScrollPosition::Middle, false);
        QCoreApplication::processEvents();
        uikit::TableViewCell* cell = table->cellForRow(row);
        ASSERT_NE(cell, nullptr);
        QTest::mouseClick(cell, Qt::LeftButton);
        // Lets the resulting push or pop run before the test looks at the stack.
        QCoreApplication::processEvents();
    }
    // Returns the province's index in the chooser's array, or -1 if it is absent. With extra rows
    // present, that index is used as the row within section 1.
    int provinceRow(const QString& name) const {
        const auto& provinces = chooser->provinecesArray();
        for (int row = 0; row < provinces.size(); ++row)
            if (provinces[row].name == name)
                return row;
        return -1;
    }
    // Grouped style; the city list opened from it is expected to use Grouped as well.
    QPointer<ProvinceController> chooser = new ProvinceController(uikit::TableView::Style::Grouped);
};

TEST(ProvinceControllerTest, TheShippedListInItsOwnOrder) {
    ChooserScreen screen;
    uikit::TableView* table = screen.chooser->tableView();
    EXPECT_EQ(screen.chooser->title(), "选择地区");
    EXPECT_EQ(table->numberOfSections(), 1);
    // The shipped list has 34 provinces and regions, and its first rows follow the file's order.
    EXPECT_EQ(table->numberOfRowsInSection(0), 34);
    EXPECT_EQ(table->rectForRow({0, 0}).height(), ProvinceController::RowHeight);
    const QStringList firstRows{"北京", "天津", "上海", "重庆", "河北"};
    for (int row = 0; row < firstRows.size(); ++row) {
        EXPECT_EQ(table->cellForRow({0, row})->text(), firstRows[row]);
        EXPECT_EQ(table->cellForRow({0, row})->accessoryType(), Accessory::DisclosureIndicator);
    }
    EXPECT_EQ(screen.chooser->navigationItem()->backBarButtonItem()->title(),
              foundation::localized("BackBarButtonTitle"));
    EXPECT_TRUE(mireval::test::screenshotShows(&screen.window, "province_list",
                                               {table->cellForRow({0, 0})}));
}

TEST(ProvinceControllerTest, AChoiceGoesToTheDelegateAndReturnsToTheOpener) {
    struct Case {
        const char* name;
        QStringList otherSelect;
        std::function<void(ChooserScreen&)> choose;
        QString saved;
    };
    // Every case must leave exactly one delegate entry and a stack holding only the opener.
    const Case cases[] = {
        {"a province without cities is the city, with no province",
         {},
         [](ChooserScreen& s) {
             s.tap(s.chooser->tableView(), {0, s.provinceRow("北京")});
         },
         "(none)/北京"},
        {"a special region far down the list",
         {},
         [](ChooserScreen& s) {
             s.tap(s.chooser->tableView(), {0, s.provinceRow("澳门")});
         },
         "(none)/澳门"},
        {"a city of a province",
         {},
         [](ChooserScreen& s) {
             s.tap(s.chooser->tableView(), {0, s.provinceRow("广东")});
             auto* cities = qobject_cast<CityController*>(s.navigation->topViewController());
             ASSERT_NE(cities, nullptr);
             EXPECT_EQ(cities->title(), "广东");
             EXPECT_EQ(cities->tableView()->style(), uikit::TableView::Style::Grouped);
             // 深圳 sits at index 2 of the city array and is tapped as row 2, so table rows follow
             // the array order.
             EXPECT_EQ(cities->cityArrays().indexOf("深圳"), 2);
             s.tap(cities->tableView(), {0, 2});
         },
         "广东/深圳"},
        {"a city at the end of a long list",
         {},
         [](ChooserScreen& s) {
             s.tap(s.chooser->tableView(), {0, s.provinceRow("广东")});
             auto* cities = qobject_cast<CityController*>(s.navigation->topViewController());
             ASSERT_NE(cities, nullptr);
             // The last row is the array size minus one, which the test expects to be 云浮.
             s.tap(cities->tableView(), {0, int(cities->cityArrays().size()) - 1});
         },
         "广东/云浮"},
        {"an extra row offered first",
         {"同城", "附近"},
         [](ChooserScreen& s) {
             uikit::TableView* table = s.chooser->tableView();
             // Two extra rows make section 0, without a disclosure indicator, and push the
             // provinces down to section 1.
             EXPECT_EQ(table->numberOfSections(), 2);
             EXPECT_EQ(table->cellForRow({0, 1})->text(), "附近");
             EXPECT_EQ(table->cellForRow({0, 1})->accessoryType(), Accessory::None);
             EXPECT_EQ(table->cellForRow({1, 0})->text(), "北京");
             s.tap(table, {0, 1});
         },
         "other 1"},
        {"a province below the extra rows",
         {"同城"},
         [](ChooserScreen& s) {
             s.tap(s.chooser->tableView(), {1, s.provinceRow("上海")});
         },
         "(none)/上海"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ChooserScreen screen(c.otherSelect);
        c.choose(screen);
        EXPECT_EQ(screen.delegate.saved, QStringList{c.saved});
        EXPECT_EQ(screen.navigation->topViewController(), screen.opener);
        EXPECT_EQ(screen.navigation->viewControllers().size(), 1);
    }
}

TEST(CityControllerTest, TheCheckMarkFollowsTheChoice) {
    EditorScreen screen;
    auto* cities = new CityController;
    cities->setTitle("江苏");
    cities->setCityArrays({"南京", "无锡", "苏州"});
    cities->setDelegate(&screen.delegate);
    // Shown on its own, so it stays after a choice.
    cities->showInHost(&screen.window);
    // -1 before any row has been chosen.
    EXPECT_EQ(cities->selectRows(), -1);
    // Collects every row showing a checkmark, so the test can prove that exactly one row is
    // checked.
    auto checked = [&] {
        QList<int> rows;
        for (int row = 0; row < 3; ++row)
            if (cities->tableView()->cellForRow({0, row})->accessoryType() == Accessory::Checkmark)
                rows << row;
        return rows;
    };
    EXPECT_TRUE(checked().isEmpty());
    QTest::mouseClick(cities->tableView()->cellForRow({0, 2}), Qt::LeftButton);
    EXPECT_EQ(checked(), QList<int>{2});
    QTest::mouseClick(cities->tableView()->cellForRow({0, 0}), Qt::LeftButton);
    EXPECT_EQ(checked(), QList<int>{0});
    // Each tap is reported right away, with the list's title as the province.
    EXPECT_EQ(screen.delegate.saved, (QStringList{"江苏/苏州", "江苏/南京"}));
    EXPECT_TRUE(mireval::test::screenshotShows(&screen.window, "city_list_checked",
                                               {cities->tableView()->cellForRow({0, 0})}));
}

}  // namespace
