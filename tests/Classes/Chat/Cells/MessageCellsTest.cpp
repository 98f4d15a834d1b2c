/*
 * Checks the layout and behaviour of chat message cells, shown one at a time on a 320-wide white
 * screen. It covers text bubble sizing, press images and the copy menu; voice bubble width and
 * animation; and cell heights by kind. It also covers friend-request links, the editing check
 * mark, the upload progress shade, copying pictures and clips to the pasteboard and pasting them
 * into an input, and which files a card page may load. CellScreen hosts the cells and drives the
 * long-press edit menu. Most tests create a cell, set its side and content, then read frames and
 * states directly.
 */
#include <gtest/gtest.h>

#include "Classes/Store/ChatMessageCodes.h"
#include "Classes/Chat/Cells/CQLinkTextView.h"
#include "Classes/Chat/Cells/CQLinkTextViewDelegate.h"
#include "Classes/Chat/FilePasteboard.h"
#include "Classes/Chat/Cells/FriendRequestCell.h"
#include "Classes/Chat/Cells/HtmlMessageCell.h"
#include "Classes/Chat/Cells/ImageMessageCell.h"
#include "Classes/Chat/Cells/TextMessageCell.h"
#include "Classes/Chat/Cells/TextMsgBubleView.h"
#include "Classes/Chat/Cells/UploadProgressView.h"
#include "Classes/Chat/Cells/VoiceBtn.h"
#include "Classes/Chat/Cells/VoiceMessageCell.h"
#include "platform/uikit/Button.h"
#include "platform/uikit/ImageView.h"
#include "platform/uikit/Label.h"
#include "platform/uikit/MenuController.h"
#include "platform/uikit/MenuView.h"
#include "platform/uikit/PageBrowser.h"
#include "platform/uikit/Pasteboard.h"
#include "platform/uikit/TextView.h"
#include "platform/uikit/WebView.h"
#include "tests/Classes/Chat/ChatSamples.h"

#include <QContextMenuEvent>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QPlainTextEdit>
#include <QScrollBar>
#include <QTest>
#include <QTextDocument>

#include <vector>

namespace {

// Upper bound on the wait for the long-press menu to appear.
constexpr int kWaitMilliseconds = 5000;

// A 320-point-wide screen the cells are shown on, one at a time.
struct CellScreen {
    CellScreen() {
        host.setBackgroundColor(Qt::white);
        host.show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(&host));
    }
    // Hides the shared menu so it does not stay open into the next test.
    ~CellScreen() { uikit::MenuController::shared().setMenuVisible(false); }
    template <typename Cell>
    Cell* show(Cell* cell) {
        // Adds the cell to the host and shows it without setting a frame; tests that need a
        // position set it themselves.
        host.addSubview(cell);
        cell->show();
        return cell;
    }
    // Holds the mouse on `view` until the edit menu shows, lets go and chooses its first item.
    void copyWithLongPress(QWidget* view) {
        auto& menu = uikit::MenuController::shared();
        QPoint middle = view->rect().center();
        QTest::mousePress(view, Qt::LeftButton, {}, middle);
        // An ASSERT inside this void helper returns only from the helper, so the calling test
        // carries on after a failed wait.
        ASSERT_TRUE(QTest::qWaitFor([&] { return menu.isMenuVisible(); }, kWaitMilliseconds));
        QTest::mouseRelease(view, Qt::LeftButton, {}, middle);
        ASSERT_NE(menu.menuView(), nullptr);
        // The first menu item is the one the tests use to copy.
        QTest::mouseClick(menu.menuView(), Qt::LeftButton, {},
                          menu.menuView()->itemRect(0).center().toPoint());
    }

    uikit::View host{QRectF(0, 0, 320, 480)};
};

struct TextCase {
    const char* name;
    QString text;
};

TEST(MessageCellsTest, TextBubbleHoldsItsWholeTextOnEitherSide) {
    CellScreen screen;
    const std::vector<TextCase> cases = {
        {"one short line", QStringLiteral("好的")},
        {"a full line", QStringLiteral("明天上午十点在公司门口见面，不见不散")},
        {"several lines", QStringLiteral("第一行\n第二行 with some English words that wrap\n三")},
        {"one long word", QString(60, u'w')},
        {"a link among Chinese", QStringLiteral("看看这个 http://example.com/a/very/long/path 吧")},
        {"emoji alone", QString(QChar(0xE415))},
        {"a line of emoji and text",
         QStringLiteral("好呀") + QString(QChar(0xE056)).repeated(12) + QStringLiteral("明天见")},
    };
    // Every case runs on both sides, each on a fresh cell deleted at the end of the iteration, so
    // cells do not pile up on the host.
    for (bool own : {true, false}) {
        for (const TextCase& c : cases) {
            SCOPED_TRACE(std::string(c.name) + (own ? ", own" : ", other's"));
            auto* cell = screen.show(new TextMessageCell());
            cell->setMessageFrom(own);
            cell->setBtnWithString(c.text);
            cell->layoutIfNeeded();
            TextMsgBubleView* bubble = cell->msgBubleView();
            QPlainTextEdit* edit = bubble->textEdit();
            // Every line shows: nothing lies outside the bubble's text area.
            EXPECT_LE(bubble->contentHeight(), edit->viewport()->height());
            EXPECT_EQ(edit->verticalScrollBar()->value(), 0);
            EXPECT_EQ(bubble->text(), c.text);
            QRectF frame = bubble->frame();
            // The cell is exactly 20 taller than its bubble. The bubble is never wider than 225,
            // even for a 60-letter word, which must therefore wrap.
            EXPECT_EQ(cell->height(), frame.height() + 20);
            EXPECT_LE(frame.width(), 200 + 25);
            // Own bubbles end at 263 and others start at 54 whatever the text, so only the far
            // edge moves with the text's length.
            if (own) {
                EXPECT_EQ(frame.right(), 263) << "the bubble ends beside the own avatar";
                EXPECT_FALSE(cell->messageStatusLable()->isHidden());
                // The status label lies entirely to the left of the own bubble.
                EXPECT_LE(cell->messageStatusLable()->frame().right(), frame.left());
            } else {
                EXPECT_EQ(frame.left(), 54) << "the bubble starts beside the other's avatar";
                EXPECT_TRUE(cell->messageStatusLable()->isHidden());
            }
            delete cell;
        }
    }
}

TEST(MessageCellsTest, TextBubbleFlashesItsPressedImageAndKeepsTheSameImage) {
    CellScreen screen;
    auto* cell = screen.show(new TextMessageCell());
    cell->setMessageFrom(true);
    cell->setBtnWithString(QStringLiteral("按一下"));
    TextMsgBubleView* bubble = cell->msgBubleView();
    uikit::ImageView* background = bubble->backgroundImageView();
    // Compares cache keys, so it checks that the very same image data is shown, not just equal
    // pixels.
    auto shows = [&](const uikit::Image& image) {
        return background->image().qImage().cacheKey() == image.qImage().cacheKey();
    };
    ASSERT_TRUE(shows(cell->BG_normal_self()));

    QWidget* text = bubble->textEdit()->viewport();
    // Press swaps in the pressed image, and release restores the normal one.
    QTest::mousePress(text, Qt::LeftButton, {}, text->rect().center());
    EXPECT_TRUE(shows(cell->BG_press_self()));
    QTest::mouseRelease(text, Qt::LeftButton, {}, text->rect().center());
    EXPECT_TRUE(shows(cell->BG_normal_self()));

    // Setting the stored image again leaves the pressed image showing.
    bubble->setSelectImage(cell->BG_press_self());
    bubble->setNormalImage(cell->BG_normal_self());
    background->setImage(cell->BG_press_self());
    bubble->setNormalImage(cell->BG_normal_self());
    EXPECT_TRUE(shows(cell->BG_press_self()));
}

TEST(MessageCellsTest, TextBubbleMenuOnlyCopiesTheSelectionOrTheWholeText) {
    CellScreen screen;
    auto* cell = screen.show(new TextMessageCell());
    const QString text = QStringLiteral("第一行\n第二行 http://a.cn/x");
    cell->setBtnWithString(text);
    TextMsgBubleView* bubble = cell->msgBubleView();
    QPlainTextEdit* edit = bubble->textEdit();
    auto& menu = uikit::MenuController::shared();
    auto& pasteboard = uikit::Pasteboard::general();
    auto copyFromMenu = [&] {
        pasteboard.setString(QString());
        // The context-menu request goes to the viewport at (5,5), as a right click would.
        QContextMenuEvent request(QContextMenuEvent::Mouse, QPoint(5, 5),
                                  edit->viewport()->mapToGlobal(QPoint(5, 5)));
        QCoreApplication::sendEvent(edit->viewport(), &request);
        ASSERT_TRUE(menu.isMenuVisible());
        ASSERT_NE(menu.menuView(), nullptr);
        EXPECT_EQ(menu.menuView()->itemRect(1).width(), 0) << "copying is the only item";
        QTest::mouseClick(menu.menuView(), Qt::LeftButton, {},
                          menu.menuView()->itemRect(0).center().toPoint());
    };

    copyFromMenu();
    // With no selection the whole text is copied, line break and link included.
    EXPECT_EQ(pasteboard.string(), text);

    QTextCursor selection(edit->document());
    // Positions 2 to 6 of '第一行\n第二行…' cover 行, the line break, 第 and 二.
    selection.setPosition(2);
    selection.setPosition(6, QTextCursor::KeepAnchor);
    edit->setTextCursor(selection);
    copyFromMenu();
    EXPECT_EQ(pasteboard.string(), QStringLiteral("行\n第二"));
}

// One voice clip row: its length, the whole seconds shown in the title, and the expected bubble
// width.
struct ClipCase {
    const char* name;
    double seconds;  // negative: no file
    int shown;
    double bubbleWidth;
};

TEST(MessageCellsTest, VoiceBubbleGrowsWithTheClipUpToThirtySeconds) {
    CellScreen screen;
    ChatSamples samples;
    // The widths follow one rule: 90 plus 110/30 for each shown second, stopping at 30 seconds. So
    // 15 s gives 90 + 55 = 145, and 30 s or more gives 200. Fractions round down, but never below
    // 1 second, while a missing file shows 0 and gets the base width of 90.
    const std::vector<ClipCase> cases = {
        {"no file", -1, 0, 90},
        {"0.4 s shows as a second", 0.4, 1, 90 + 110.0 / 30},
        {"1.5 s", 1.5, 1, 90 + 110.0 / 30},
        {"15 s", 15, 15, 145},
        {"30 s", 30, 30, 200},
        {"95 s", 95, 95, 200},
    };
    for (bool own : {true, false}) {
        for (const ClipCase& c : cases) {
            SCOPED_TRACE(std::string(c.name) + (own ? ", own" : ", other's"));
            QString path = c.seconds < 0
                               ? samples.missing("none.wav")
                               : samples.clip(QString("clip-%1.wav").arg(c.seconds), c.seconds);
            auto* cell = screen.show(new VoiceMessageCell());
            cell->setMessageFrom(own);
            cell->setBtnWithVoicePath(path);
            VoiceBtn* bubble = cell->voiceMessage_Buble();
            EXPECT_EQ(bubble->currentTitle(), QStringLiteral("%1''").arg(c.shown));
            EXPECT_NEAR(bubble->frame().width(), c.bubbleWidth, 0.01);
            // Voice cells are 60 high whatever the clip length.
            EXPECT_EQ(cell->height(), 60);
            EXPECT_EQ(cell->voiceFilePath(), path);
            if (own) {
                // Own bubbles end at 264 and others start at 56. EXPECT_NEAR allows for the
                // fractional widths.
                EXPECT_NEAR(bubble->frame().right(), 264, 0.01);
            } else {
                EXPECT_EQ(bubble->frame().left(), 56);
            }
            // The speaker sits at the tail's side, the length at the far side.
            double icon = bubble->imageView()->frame().center().x();
            double title = bubble->titleLabel()->frame().center().x();
            // icon > title holds exactly for own cells.
            EXPECT_EQ(own, icon > title);
            delete cell;
        }
    }
}

TEST(MessageCellsTest, VoiceBubbleAnimatesOnlyWhilePlaying) {
    CellScreen screen;
    ChatSamples samples;
    auto* cell = screen.show(new VoiceMessageCell());
    cell->setBtnWithVoicePath(samples.clip("a.wav", 3));
    EXPECT_FALSE(cell->isPlaying());
    cell->setPlaying(true);
    EXPECT_TRUE(cell->isPlaying());
    // While playing, the speaker image cycles through three animation frames.
    EXPECT_EQ(cell->voiceMessage_Buble()->imageView()->animationImages().size(), 3);
    cell->setPlaying(false);
    EXPECT_FALSE(cell->isPlaying());
}

struct DelegateRecorder : CQLinkTextViewDelegate {
    void didSelectLink(const QString& link, CQLinkTextView*) override { links.append(link); }
    QStringList links;
};

TEST(MessageCellsTest, EachKindSetsTheHeightItIsShownAt) {
    CellScreen screen;
    ChatSamples samples;
    DelegateRecorder delegate;
    QString picture = samples.picture("p.jpg", QSize(100, 75));
    const QString request = QStringLiteral("小明 请求加你为好友");

    auto* voice = screen.show(new VoiceMessageCell());
    voice->setFilePriviewWithVoice();
    EXPECT_EQ(voice->height(), 60);

    auto* image = screen.show(new ImageMessageCell());
    image->setBtnWithImagePath(picture);
    // A 100 by 75 picture gives a cell 30 taller than the picture and a bubble of 120 by 85, 20
    // wider and 10 taller than the picture. The bubble starts at x 56 for others and at 146 for
    // own cells, so own bubbles end at 266.
    EXPECT_EQ(image->height(), 75 + 30);
    EXPECT_EQ(image->imageMessage_Buble()->frame(), QRectF(56, 10, 120, 85));
    image->setMessageFrom(true);
    // The image is set again after the side changes, so the frame checked below is the own side's.
    image->setBtnWithImagePath(picture);
    EXPECT_EQ(image->imageMessage_Buble()->frame(), QRectF(146, 10, 120, 85));
    for (int status : {ChatMessageStatusFileAnnounced, ChatMessageStatusCancelled,
                       ChatMessageStatusDownloadFailed}) {
        image->setFilePriviewWithMessageStatus(status);
        // The previews for announced, cancelled and failed downloads all use a 140-high cell and a
        // non-null placeholder image.
        EXPECT_EQ(image->height(), 140);
        EXPECT_FALSE(image->imageMessage_Buble()->currentImage().isNull()) << status;
    }
    // Checked after the last preview, the failed download, on the own side the cell was left on.
    EXPECT_EQ(image->accessoryBtn()->center(), QPointF(184, 50));

    auto* friendRequest = screen.show(new FriendRequestCell("request", &delegate));
    friendRequest->setFriendRequstViewTypeAndMsg(FriendRequestPending, request, {0, 2});
    // A pending request is 120 high to fit the accept and refuse buttons; answered requests drop
    // to 70 and hide both.
    EXPECT_EQ(friendRequest->height(), 120);
    EXPECT_EQ(friendRequest->requestView()->frame().width(), 230) << "narrow texts still fit "
                                                                     "both buttons";
    EXPECT_FALSE(friendRequest->acceptRequest()->isHidden());
    for (int answered : {FriendRequestRefused, FriendRequestAccepted}) {
        friendRequest->setFriendRequstViewTypeAndMsg(answered, request, {0, 2});
        EXPECT_EQ(friendRequest->height(), 70);
        EXPECT_TRUE(friendRequest->acceptRequest()->isHidden());
        EXPECT_TRUE(friendRequest->refuseRequest()->isHidden());
    }

    auto* card = screen.show(new HtmlMessageCell());
    // The card cell is at least tall enough to hold its web view.
    EXPECT_GE(card->height(), card->webView()->frame().bottom());
}

TEST(MessageCellsTest, FriendRequestNameIsTheOnlyLinkAlsoAboveTheButtons) {
    CellScreen screen;
    DelegateRecorder delegate;
    auto* cell = screen.show(new FriendRequestCell("request", &delegate));
    const QString message = QStringLiteral("张小明 请求加你为好友 http://a.cn/x");
    // The range {0,3} marks the name at the start, and the URL later in the text is not made a
    // link.
    cell->setFriendRequstViewTypeAndMsg(FriendRequestPending, message, {0, 3});
    CQLinkTextView* view = cell->requestView();
    ASSERT_EQ(view->links().size(), 1);
    EXPECT_EQ(view->links()[0].text, QStringLiteral("张小明"));

    // A point 10 right of and 8 below the content's top-left corner falls on the start of the
    // name.
    QPoint onName(int(view->contentEdgeInsets().left()) + 10,
                  int(view->contentEdgeInsets().top()) + 8);
    QTest::mouseClick(view, Qt::LeftButton, {}, onName);
    EXPECT_EQ(delegate.links, QStringList{QStringLiteral("张小明")});

    // A name the screen did not find gives no link rather than a stretch of other text.
    for (TextRange notFound : {TextRange{-1, 3}, TextRange{20, 30}, TextRange{2, 0}}) {
        cell->setFriendRequstViewTypeAndMsg(FriendRequestAccepted, message, notFound);
        EXPECT_TRUE(view->links().isEmpty()) << notFound.location << "+" << notFound.length;
    }
}

TEST(MessageCellsTest, CheckMarkExistsOnlyWhileEditing) {
    CellScreen screen;
    auto* cell = screen.show(new VoiceMessageCell());
    cell->setFilePriviewWithVoice();
    auto checkMarks = [&] {
        return cell->findChildren<uikit::ImageView*>(Qt::FindDirectChildrenOnly).size();
    };
    for (bool animated : {false, true}) {
        // Each call is made twice, to check that repeating it neither adds a second check mark nor
        // fails to remove one.
        cell->setEditingWithCheckMark(true, animated);
        cell->setEditingWithCheckMark(true, animated);
        ASSERT_NE(cell->checkImageView(), nullptr);
        EXPECT_EQ(checkMarks(), 1);
        // The check mark is centred at (20.5, 30), halfway down the 60-high cell.
        EXPECT_EQ(cell->checkImageView()->center(), QPointF(20.5, 30));
        // While editing, the voice bubble takes no touches.
        EXPECT_FALSE(cell->voiceMessage_Buble()->userInteractionEnabled());
        cell->setChecked(true);
        EXPECT_EQ(cell->checkImageView()->image().qImage(),
                  uikit::Image::named("Selected.png").qImage());

        cell->setEditingWithCheckMark(false, animated);
        cell->setEditingWithCheckMark(false, animated);
        // The pointer is cleared at once, while the view itself is only deleted later.
        EXPECT_EQ(cell->checkImageView(), nullptr);
        QTest::qWait(0);
        // Deferred deletions are flushed so that the removed check mark is really gone before
        // children are counted.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        EXPECT_EQ(checkMarks(), 0);
        EXPECT_TRUE(cell->voiceMessage_Buble()->userInteractionEnabled());
    }
}

TEST(MessageCellsTest, UploadShadeCoversThePictureUntilAllIsSent) {
    CellScreen screen;
    ChatSamples samples;
    auto* cell = screen.show(new ImageMessageCell());
    cell->setMessageFrom(true);
    cell->setBtnWithImagePath(samples.picture("p.jpg", QSize(80, 60)));
    cell->accessoryBtn()->setHidden(false);

    // The first progress update creates the shade and adds it to the content view under
    // kProgressViewTag.
    cell->updateFileProgress(30, 100);
    UploadProgressView* shade = cell->progressView();
    EXPECT_EQ(cell->contentView()->viewWithTag(ImageMessageCell::kProgressViewTag), shade);
    EXPECT_FALSE(shade->isHidden());
    EXPECT_EQ(shade->percentageLabel()->text(), QStringLiteral("30%"));
    uikit::Button* bubble = cell->imageMessage_Buble();
    QRectF picture =
        bubble->imageRectForContentRect(bubble->contentRectForBounds(bubble->bounds()));
    // The shade covers exactly the picture inside the bubble: the image rect within the bubble's
    // content rect, moved by the bubble's origin, which is the 80 by 60 picture itself.
    EXPECT_EQ(shade->frame(), picture.translated(bubble->frame().topLeft()));
    EXPECT_EQ(shade->frame().size(), QSizeF(80, 60));

    // Full progress hides both the shade and the accessory button.
    cell->updateFileProgress(100, 100);
    EXPECT_TRUE(shade->isHidden());
    EXPECT_TRUE(cell->accessoryBtn()->isHidden());
}

TEST(MessageCellsTest, CopiedPictureAndClipPasteBackAsTheSameFiles) {
    CellScreen screen;
    ChatSamples samples;
    // The space and Chinese characters in the names check that paths come back from the pasteboard
    // unchanged.
    QString picturePath = samples.picture("preview P.jpg", QSize(90, 60), Qt::red);
    QString clipPath = samples.clip("语音 1.wav", 2.5);
    auto* picture = screen.show(new ImageMessageCell());
    picture->setBtnWithImagePath(picturePath);
    int opened = 0;
    // Counts taps on the picture so the long press can be shown not to count as one.
    picture->imageMessage_Buble()->addAction(uikit::ControlEventTouchUpInside,
                                             [&](auto&&...) { ++opened; });
    auto* clip = screen.show(new VoiceMessageCell());
    clip->setMessageFrom(true);
    clip->setBtnWithVoicePath(clipPath);
    // The clip cell moves down to 200 so it does not overlap the picture cell at the top.
    clip->setFrame(QRectF(0, 200, 320, 60));

    // The input bar pastes what the chat copied.
    uikit::TextView input(QRectF(10, 400, 300, 40), &screen.host);
    input.show();
    std::optional<FilePasteboard::PastedFile> pasted;
    // The handler records the file found on the pasteboard and returns true when there was one.
    // That true return is what leaves the input's text empty, as checked below.
    input.setOnPaste([&] {
        pasted = FilePasteboard::pastedFile();
        return pasted.has_value();
    });
    auto paste = [&] {
        pasted.reset();
        input.becomeFirstResponder();
        // Ctrl+V on the input's text edit runs the paste handler.
        QTest::keyClick(input.textEdit(), Qt::Key_V, Qt::ControlModifier);
    };

    screen.copyWithLongPress(picture->imageMessage_Buble());
    EXPECT_EQ(opened, 0) << "the long press is no tap on the picture";
    paste();
    ASSERT_TRUE(pasted);
    EXPECT_EQ(pasted->kind, ChatMessageTypeImage);
    EXPECT_EQ(pasted->path, picturePath);
    // The pasted path loads as the same image.
    EXPECT_EQ(QImage(pasted->path), QImage(picturePath));

    screen.copyWithLongPress(clip->voiceMessage_Buble());
    paste();
    ASSERT_TRUE(pasted);
    EXPECT_EQ(pasted->kind, ChatMessageTypeVoice);
    EXPECT_EQ(pasted->path, clipPath);
    // The 2.5-second clip reads back as 2 whole seconds.
    EXPECT_EQ(VoiceMessageCell::clipSeconds(pasted->path), 2);
    EXPECT_TRUE(input.text().isEmpty());

    // A cell without a file copies nothing: the clip stays on the pasteboard.
    picture->setPreviewPath(QString());
    screen.copyWithLongPress(picture->imageMessage_Buble());
    paste();
    ASSERT_TRUE(pasted);
    // pasted is still set because the clip copied earlier is pasted again.
    EXPECT_EQ(pasted->path, clipPath);
}

TEST(MessageCellsTest, CardShowsItsOwnFolderOnly) {
    CellScreen screen;
    QTemporaryDir top;
    QString folder = top.filePath("card");
    QDir().mkpath(folder);
    QImage picture(30, 30, QImage::Format_RGB32);
    picture.fill(Qt::darkCyan);
    picture.save(folder + "/logo.png");
    picture.save(top.filePath("private.png"));
    // A link inside the card folder that points outside it must not be followed.
    QFile::link(top.filePath("private.png"), folder + "/link.png");
    QFile page(folder + "/card.html");
    ASSERT_TRUE(page.open(QIODevice::WriteOnly));
    // The page holds a script and four images: one relative inside the folder, one reaching up
    // with .., one through the link and one by absolute file URL. Only the first image may load.
    page.write(QStringLiteral("<p>王五 名片</p><script>document.write('ran')</script>"
                              "<img src=\"logo.png\"><img src=\"../private.png\">"
                              "<img src=\"link.png\"><img src=\"%1\">")
                   .arg(QUrl::fromLocalFile(top.filePath("private.png")).toString())
                   .toUtf8());
    page.close();

    auto* cell = screen.show(new HtmlMessageCell());
    // A relative path to the page is refused.
    EXPECT_FALSE(cell->setURLtoWebView(QStringLiteral("card/card.html")));
    ASSERT_TRUE(cell->setURLtoWebView(page.fileName()));
    QString shown = cell->webView()->plainText();
    EXPECT_TRUE(shown.contains(QStringLiteral("王五 名片")));
    // The script does not run, so its text never appears.
    EXPECT_FALSE(shown.contains(QStringLiteral("ran")));
    QTextDocument* document = cell->webView()->browser()->document();
    // A loaded resource counts when it is non-empty bytes, or any non-null value of another type.
    auto loads = [&](const QString& reference) {
        QVariant resource = document->resource(QTextDocument::ImageResource, QUrl(reference));
        return resource.typeId() == QMetaType::QByteArray ? !resource.toByteArray().isEmpty()
                                                          : !resource.isNull();
    };
    EXPECT_TRUE(loads("logo.png"));
    EXPECT_FALSE(loads("../private.png"));
    EXPECT_FALSE(loads("link.png"));
    EXPECT_FALSE(loads(QUrl::fromLocalFile(top.filePath("private.png")).toString()));
    // A file URL for the same page is accepted as well.
    EXPECT_TRUE(cell->setURLtoWebView(QUrl::fromLocalFile(page.fileName()).toString()));
}

}  // namespace
