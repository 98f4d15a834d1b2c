/*
 * Tests link detection and the link text view. LinkDetector::detectLinks is checked against a
 * table of texts with their expected links, and looksLikeAddress against long inputs that must
 * still be handled quickly. LinkScreen hosts a CQLinkTextView in a shown window, with a delegate
 * that records selected links. It lays out the view's text itself with QTextLayout to find where
 * each character lies, so the tests can click, press and long-press exact characters. The view
 * tests cover taps, press highlighting, links supplied by the owner and kept under external
 * filtering, the copy menu and height measuring.
 */
#include <gtest/gtest.h>

#include "Classes/Chat/Cells/CQLinkTextView.h"
#include "Classes/Chat/Cells/CQLinkTextViewDelegate.h"
#include "Classes/Chat/Cells/LinkDetector.h"
#include "platform/uikit/Font.h"
#include "platform/uikit/MenuController.h"
#include "platform/uikit/MenuView.h"
#include "platform/uikit/Pasteboard.h"
#include "platform/uikit/View.h"
#include "tests/support/ui/Screenshot.h"

#include <QTest>
#include <QTextLayout>

#include <memory>
#include <ostream>
#include <vector>

// Failures show a link as its text and range.
void PrintTo(const CQStyleString& link, std::ostream* out) {
    *out << '"' << link.text.toStdString() << "\" at " << link.linkRang.location << " length "
         << link.linkRang.length;
}

namespace {

// A link as the table below writes it: its text, where it starts and how long it is.
CQStyleString link(const QString& text, qsizetype location) {
    // The range length is the text's length in UTF-16 units, so each table entry only needs a
    // start position.
    return {text, {location, text.size()}};
}

// One row of the detector table: a name printed on failure, the input, and the links expected, in
// order.
struct LinkCase {
    const char* name;
    QString text;
    QList<CQStyleString> links;
};

TEST(LinkDetectorTest, FindsLinksAsTheyAreWritten) {
    // The link starts at position 4, after the three Chinese characters at 0 to 2 and the space at
    // 3.
    const QString tail = QStringLiteral("看这里 http://a.cn");
    // Together the rows set the rules. A link runs from the scheme to the next space or the end of
    // the text, so it can include a line break. A link followed by a space is kept without further
    // checks. A link that ends the text must pass an address check: it needs a dot or a slash, and
    // commas or other punctuation reject it. The scheme matches in any letter case, even inside a
    // word. Only http and https with two slashes count.
    const std::vector<LinkCase> cases = {
        {"no link", QStringLiteral("今天下午三点开会，别迟到"), {}},
        {"empty", QString(), {}},
        {"several links",
         QStringLiteral("see http://a.com/x and https://b.org/y ok"),
         {link("http://a.com/x", 4), link("https://b.org/y", 23)}},
        {"link at the end",
         QStringLiteral("go to http://example.com/page"),
         {link("http://example.com/page", 6)}},
        {"Chinese around links",
         QStringLiteral("请打开 http://例子.中国/路径 然后看 https://m.cn/a?b=1 谢谢"),
         {link("http://例子.中国/路径", 4), link("https://m.cn/a?b=1", 24)}},
        {"Chinese right after a link at the end is part of it",
         QStringLiteral("见http://a.cn/中文"),
         {link("http://a.cn/中文", 1)}},
        {"Chinese at the end", tail, {link("http://a.cn", 4)}},
        {"any letter case",
         QStringLiteral("HTTP://EXAMPLE.COM/A x HtTpS://b.c"),
         {link("HTTP://EXAMPLE.COM/A", 0), link("HtTpS://b.c", 23)}},
        {"a link between spaces is not checked",
         QStringLiteral("x http://!!! y"),
         {link("http://!!!", 2)}},
        {"a line break belongs to the link",
         QStringLiteral("http://a.cn\nnext line"),
         {link("http://a.cn\nnext", 0)}},
        {"two links joined by a comma are one",
         QStringLiteral("http://a.cn,http://b.cn 好"),
         {link("http://a.cn,http://b.cn", 0)}},
        {"two links joined by a comma at the end are none",
         QStringLiteral("看 http://a.cn,http://b.cn"),
         {}},
        {"the bare scheme at the end is no link", QStringLiteral("try http://"), {}},
        {"a link at the end with no dot or slash is no link",
         QStringLiteral("x http://localhost"),
         {}},
        {"a link at the end with other punctuation is no link",
         QStringLiteral("x http://a.cn/?q=1"),
         {}},
        {"a scheme in the middle of a word",
         QStringLiteral("xhttp://a.b y"),
         {link("http://a.b", 1)}},
        {"no scheme", QStringLiteral("www.example.com ftp://a.b"), {}},
        {"a scheme cut short", QStringLiteral("http:/a.b https:/ http"), {}},
    };
    // EXPECT_EQ lets every row run even after an earlier row fails, and the row's name labels each
    // failure.
    for (const LinkCase& c : cases) {
        EXPECT_EQ(LinkDetector::detectLinks(c.text), c.links) << c.name;
    }
}

TEST(LinkDetectorTest, AddressCheckAtTheEndStaysQuickOnTextsThatDefeatBacktracking) {
    // Word characters and dashes with no separator and a stray character at the end: a
    // pattern with nested repetitions tries every way to split them before giving up.
    QString candidate = QStringLiteral("http://") + QString(5000, u'a') + QStringLiteral("-!");
    // Rejected only because of the stray '!' at the end.
    EXPECT_FALSE(LinkDetector::looksLikeAddress(candidate));
    // The same 5000 letters ending in '.cn' pass, so the long case is rejected for its stray
    // character and not for its length.
    EXPECT_TRUE(LinkDetector::looksLikeAddress(QStringLiteral("http://") + QString(5000, u'a') +
                                               QStringLiteral(".cn")));
    EXPECT_EQ(LinkDetector::detectLinks(QStringLiteral("http:// ").repeated(20000)).size(), 20000);
}

// Records every link the view reports as tapped, in order, so a test can compare the whole
// sequence.
struct LinkDelegate : CQLinkTextViewDelegate {
    void didSelectLink(const QString& link, CQLinkTextView*) override { selected.append(link); }
    QStringList selected;
};

// A link view on a white screen, shown so that it lays its text out and takes clicks.
struct LinkScreen {
    // The view sits at (10,40), 300 wide, inside a 320 by 480 host, with 8-point side insets and
    // 6-point top and bottom insets. The wait for exposure makes sure synthesized clicks reach a
    // visible window.
    LinkScreen() {
        host.setBackgroundColor(Qt::white);
        view = new CQLinkTextView(QRectF(10, 40, 300, 200), &host);
        view->setContentEdgeInsets(QMarginsF(8, 6, 8, 6));
        view->setDelegate(&delegate);
        host.show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(&host));
    }
    // Hides the shared menu so that a menu left open by a long-press test does not carry into the
    // next test.
    ~LinkScreen() { uikit::MenuController::shared().setMenuVisible(false); }
    // The middle of character `index`'s box on screen, in the view's coordinates.
    QPoint pointOfCharacter(qsizetype index, QTextLayout& layout) const {
        QTextLine line = layout.lineForTextPosition(int(index));
        // cursorToX gives the character's left edge, and adding 2 moves the point inside the
        // character. The content insets then shift layout coordinates into view coordinates,
        // assuming a layout from layoutOfText with lines starting at y 0.
        double x = line.cursorToX(int(index)) + 2;
        return QPoint(int(x + view->contentEdgeInsets().left()),
                      int(line.y() + line.height() / 2 + view->contentEdgeInsets().top()));
    }
    std::unique_ptr<QTextLayout> layoutOfText() const {
        // Lays the text out the way the view is expected to: the view's font name at size 16,
        // wrapping at word boundaries or anywhere. If the view lays its text out differently, the
        // click points computed from this layout miss their characters.
        auto laidOut = std::make_unique<QTextLayout>(
            view->text(), uikit::Font::fontWithName(view->fontName(), 16));
        QTextLayout& layout = *laidOut;
        QTextOption option;
        option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
        layout.setTextOption(option);
        layout.beginLayout();
        double y = 0;
        for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
            // 300 is the view's width and 16 is its left and right insets of 8 each.
            line.setLineWidth(300 - 16);
            line.setPosition(QPointF(0, y));
            y += line.height();
        }
        layout.endLayout();
        return laidOut;
    }

    uikit::View host{QRectF(0, 0, 320, 480)};
    CQLinkTextView* view;
    LinkDelegate delegate;
};

TEST(LinkTextViewTest, TapOnALinkTellsTheDelegateAndTheCharacterAfterItCounts) {
    LinkScreen screen;
    screen.view->setText(QStringLiteral("请看 http://a.cn/x 和 https://b.cn/y 吧"));
    auto layout = screen.layoutOfText();

    // In this text the first link spans characters 3 to 15 and the second spans 19 to 32.
    // Character 5 is inside the first link, 16 is the space right after it, and 20 is inside the
    // second.
    QTest::mouseClick(screen.view, Qt::LeftButton, {}, screen.pointOfCharacter(5, *layout));
    // The space just after the first link still selects it.
    QTest::mouseClick(screen.view, Qt::LeftButton, {}, screen.pointOfCharacter(16, *layout));
    QTest::mouseClick(screen.view, Qt::LeftButton, {}, screen.pointOfCharacter(20, *layout));
    // Plain text and the space under the last line select nothing.
    QTest::mouseClick(screen.view, Qt::LeftButton, {}, screen.pointOfCharacter(1, *layout));
    QTest::mouseClick(screen.view, Qt::LeftButton, {}, QPoint(20, 180));
    EXPECT_EQ(screen.delegate.selected,
              QStringList({QStringLiteral("http://a.cn/x"), QStringLiteral("http://a.cn/x"),
                           QStringLiteral("https://b.cn/y")}));
    // After the clicks neither the highlight nor a touched link remains.
    EXPECT_FALSE(screen.view->isHighlighted());
    EXPECT_FALSE(screen.view->touchedLink());
}

TEST(LinkTextViewTest, PressHighlightsTheLinkUntilRelease) {
    LinkScreen screen;
    screen.view->setText(QStringLiteral("打开 http://a.cn/x"));
    auto layout = screen.layoutOfText();
    // Character 6 lies inside the link, which starts at 3 after the two Chinese characters and the
    // space.
    QPoint onLink = screen.pointOfCharacter(6, *layout);

    QTest::mousePress(screen.view, Qt::LeftButton, {}, onLink);
    ASSERT_TRUE(screen.view->touchedLink());
    EXPECT_EQ(screen.view->touchedLink()->text, QStringLiteral("http://a.cn/x"));
    EXPECT_TRUE(screen.view->isHighlighted());
    // The screenshot is taken between press and release so that it records the highlighted state.
    mireval::test::saveScreenshot(&screen.host, QStringLiteral("chat-link-text-pressed"));
    QTest::mouseRelease(screen.view, Qt::LeftButton, {}, onLink);
    // Release clears the touched link.
    EXPECT_FALSE(screen.view->touchedLink());
}

TEST(LinkTextViewTest, OwnersLinksSurviveNewTexts) {
    LinkScreen screen;
    QList<CQStyleString> name = {{QStringLiteral("小明"), {0, 2}}};
    // With the external filter on, the links the owner set stay in place when the text changes,
    // and the URL in the new text is not detected.
    screen.view->setExternalFilter(true);
    screen.view->setLinks(name);
    screen.view->setText(QStringLiteral("小明 请求加你为好友 http://a.cn/x"));
    EXPECT_EQ(screen.view->links(), name);

    // With the filter off, setText detects links again, and the owner's name link is replaced by
    // the URL found at position 2.
    screen.view->setExternalFilter(false);
    screen.view->setText(QStringLiteral("见 http://a.cn/x"));
    EXPECT_EQ(screen.view->links(), QList<CQStyleString>({link("http://a.cn/x", 2)}));
}

TEST(LinkTextViewTest, LongPressCopiesTheLinkOrTheWholeText) {
    LinkScreen screen;
    const QString text = QStringLiteral("地址是 http://a.cn/x 记得收藏");
    screen.view->setText(text);
    screen.view->setEnabledCopy(true);
    auto layout = screen.layoutOfText();
    auto& menu = uikit::MenuController::shared();
    auto& pasteboard = uikit::Pasteboard::general();

    // Waits up to 5 seconds for the menu, which appears only while the press is held, then
    // releases at the same point.
    auto longPressAt = [&](QPoint point) {
        QTest::mousePress(screen.view, Qt::LeftButton, {}, point);
        EXPECT_TRUE(QTest::qWaitFor([&] { return menu.isMenuVisible(); }, 5000));
        QTest::mouseRelease(screen.view, Qt::LeftButton, {}, point);
    };

    // Character 8 is inside the link, which spans characters 4 to 16, so the long press marks that
    // link as the one to copy.
    longPressAt(screen.pointOfCharacter(8, *layout));
    ASSERT_TRUE(screen.view->linkToCopy());
    EXPECT_TRUE(screen.delegate.selected.isEmpty()) << "a long press is no tap";
    ASSERT_NE(menu.menuView(), nullptr);
    // Clearing the pasteboard first makes sure the string checked below comes from the menu's
    // copy.
    pasteboard.setString(QString());
    QTest::mouseClick(menu.menuView(), Qt::LeftButton, {},
                      menu.menuView()->itemRect(0).center().toPoint());
    EXPECT_EQ(pasteboard.string(), QStringLiteral("http://a.cn/x"));
    // Copying clears the remembered link and closes the menu.
    EXPECT_FALSE(screen.view->linkToCopy());
    EXPECT_FALSE(menu.isMenuVisible());

    screen.view->setCanCopyLink(false);
    // With link copying off, and a press on the plain character 1, the first menu item copies the
    // whole text.
    longPressAt(screen.pointOfCharacter(1, *layout));
    ASSERT_NE(menu.menuView(), nullptr);
    QTest::mouseClick(menu.menuView(), Qt::LeftButton, {},
                      menu.menuView()->itemRect(0).center().toPoint());
    EXPECT_EQ(pasteboard.string(), text);

    screen.view->setEnabledCopy(false);
    // Turning copy off removes the long-press recognizer, and the view is left with no gesture
    // recognizers at all.
    EXPECT_TRUE(screen.view->gestureRecognizers().isEmpty());
}

TEST(LinkTextViewTest, MeasuresTheTextWithItsInsets) {
    const QMarginsF insets(16, 6, 10, 6);
    // Empty text measures as an empty size, not as the size of the insets alone.
    EXPECT_EQ(CQLinkTextView::measureFrameHeightForText({}, "Helvetica-Light", 16, 180, insets),
              QSizeF());
    QSizeF oneLine =
        CQLinkTextView::measureFrameHeightForText("小明", "Helvetica-Light", 16, 180, insets);
    QSizeF longer = CQLinkTextView::measureFrameHeightForText(QString(40, QChar(0x4E2D)),
                                                              "Helvetica-Light", 16, 180, insets);
    // One line is wider than the 16 plus 10 of side insets by more than a point.
    EXPECT_GT(oneLine.width(), 16 + 10 + 1);
    // Wrapping keeps the width within the 180 text width plus insets, with one point of slack.
    EXPECT_LE(longer.width(), 180 + 16 + 10 + 1);
    // At 16 points a line of 180 holds about 11 wide characters, so 40 of them take at least 4
    // lines. Subtracting 13 removes the 12 points of top and bottom insets and a point of rounding
    // from the one-line height.
    EXPECT_GE(longer.height(), 4 * (oneLine.height() - 13)) << "40 wide characters need 4 lines";
}

}  // namespace
