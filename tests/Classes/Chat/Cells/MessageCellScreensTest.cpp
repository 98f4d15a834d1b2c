/*
 * Renders chat cells of each kind and status into stacked lists and saves screenshots of them.
 * ChatList shows a grey host, sets each cell's side and avatar, and configures its content and
 * status controls as a chat list would. It then places the cell under the previous one at its own
 * height and records it, so that save can require every placed cell to show in the screenshot.
 * There is one test each for text, voice and picture cells, and one for friend requests with a
 * card. Sample clips and pictures come from ChatSamples.
 */
#include <gtest/gtest.h>

#include "Classes/Store/ChatMessageCodes.h"
#include "Classes/Chat/Cells/FriendRequestCell.h"
#include "Classes/Chat/Cells/HtmlMessageCell.h"
#include "Classes/Chat/Cells/ImageMessageCell.h"
#include "Classes/Chat/Cells/TextMessageCell.h"
#include "Classes/Chat/Cells/VoiceMessageCell.h"
#include "platform/foundation/Bundle.h"
#include "platform/uikit/Button.h"
#include "platform/uikit/Label.h"
#include "tests/Classes/Chat/ChatSamples.h"
#include "tests/support/ui/Screenshot.h"
#include "tests/support/ui/TestImages.h"

#include <QDir>
#include <QFile>
#include <QTest>

#include <algorithm>
#include <cmath>
#include <vector>

namespace {

// The status texts of own messages, as the chat screens show them.
QString statusText(int status) {
    // Failed returns an empty string, which leaves the status label blank. Any status not listed,
    // such as waiting, shows ReadyToSend.
    switch (status) {
        case ChatMessageStatusPeerOffline:
            return foundation::localized("Sending");
        case ChatMessageStatusPeerOnline:
            return foundation::localized("Service");
        case ChatMessageStatusRead:
            return foundation::localized("Readed");
        case ChatMessageStatusFailed:
            return {};
        default:
            return foundation::localized("ReadyToSend");
    }
}

// One chat screen's list: cells stacked from the top, each configured for one message the way
// the chat screens do it, with avatars of each side.
struct ChatList {
    ChatList() {
        // The resource path is set before any cell is created, so resources looked up through the
        // main bundle come from the build's resources folder.
        foundation::Bundle::mainBundle().setResourcePath(MIREVAL_BINARY_DIR "/resources");
        host.setBackgroundColor(QColor(235, 235, 235));
        host.show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(&host));
    }
    template <typename Cell>
    Cell* add(Cell* cell, bool own) {
        cell->setMessageFrom(own);
        cell->setAvatarImage(mireval::test::filledImage(
            QSize(46, 46), own ? QColor(80, 140, 220) : QColor(230, 150, 60)));
        host.addSubview(cell);
        cell->show();
        return cell;
    }
    void place(ChatMessageBaseCell* cell) {
        // The cell gets the full 320 width at the current bottom and keeps the height its
        // configuration gave it. place must therefore come after the cell is configured, and each
        // call moves the bottom down by that height.
        cell->setFrame(QRectF(0, bottom, 320, cell->height()));
        cell->layoutIfNeeded();
        bottom += cell->height();
        placed.push_back(cell);
    }
    void text(const QString& message, bool own, int status) {
        auto* cell = add(new TextMessageCell(), own);
        cell->messageStatusLable()->setText(statusText(status));
        cell->setBtnWithString(message);
        place(cell);
    }
    VoiceMessageCell* voice(const QString& path, bool own, int status) {
        auto* cell = add(new VoiceMessageCell(), own);
        // An incoming clip that is only announced shows the preview and never reads the path.
        // Otherwise the status label shows for every own message, and for incoming ones only when
        // merely received, where it reads Unread_Voice. The resend button shows only on own failed
        // messages.
        if (!own && status == ChatMessageStatusFileAnnounced) {
            cell->setFilePriviewWithVoice();
        } else {
            cell->setBtnWithVoicePath(path);
            cell->messageStatusLable()->setHidden(own ? false
                                                      : status != ChatMessageStatusReceived);
            cell->messageStatusLable()->setText(own ? statusText(status)
                                                    : foundation::localized("Unread_Voice"));
            cell->resendsButton()->setHidden(!own || status != ChatMessageStatusFailed);
        }
        place(cell);
        return cell;
    }
    void picture(const QString& path, bool own, int status) {
        auto* cell = add(new ImageMessageCell(), own);
        // Incoming pictures that are announced, cancelled or failed to download show a preview for
        // their status. The reload button appears only for the failed download.
        if (!own &&
            (status == ChatMessageStatusFileAnnounced || status == ChatMessageStatusCancelled ||
             status == ChatMessageStatusDownloadFailed)) {
            cell->setFilePriviewWithMessageStatus(status);
            cell->accessoryBtn()->setHidden(status != ChatMessageStatusDownloadFailed);
            cell->accessoryBtn()->setBackgroundImage(uikit::Image::named("reload_btn.png"));
        } else {
            cell->setBtnWithImagePath(path);
        }
        // For own pictures, waiting shows the cancel button at 42 of 100 progress, and failed
        // shows the resend button. Any other status shows the status label instead.
        if (own && status == ChatMessageStatusWaiting) {
            cell->accessoryBtn()->setBackgroundImage(uikit::Image::named("cancel_btn.png"));
            cell->accessoryBtn()->setHidden(false);
            cell->updateFileProgress(42, 100);
        } else if (own && status == ChatMessageStatusFailed) {
            cell->accessoryBtn()->setBackgroundImage(uikit::Image::named("resent_btn.png"));
            cell->accessoryBtn()->setHidden(false);
        } else if (own) {
            cell->messageStatusLable()->setText(statusText(status));
            cell->messageStatusLable()->setHidden(false);
        }
        place(cell);
    }
    // The list grows to hold every placed cell, which must show and draw its message.
    void save(const char* name) {
        // The host only grows: its height becomes the larger of its current height and the
        // rounded-up bottom of the last cell.
        host.resize(host.width(), std::max(host.height(), int(std::ceil(bottom))));
        EXPECT_TRUE(mireval::test::screenshotShows(&host, QString::fromLatin1(name), placed));
    }

    uikit::View host{QRectF(0, 0, 320, 480)};
    double bottom = 0;
    std::vector<const QWidget*> placed;
};

// The own statuses that the voice test loops over, one cell each.
const int kOwnStatuses[] = {ChatMessageStatusWaiting, ChatMessageStatusPeerOffline,
                            ChatMessageStatusRead, ChatMessageStatusFailed};

TEST(MessageCellScreensTest, TextCellsInEachStatus) {
    ChatList list;
    list.text(QStringLiteral("在吗？"), false, ChatMessageStatusReceived);
    list.text(QStringLiteral("你好，明天上午十点在公司门口见，记得带上资料 http://a.cn/doc"), true,
              ChatMessageStatusWaiting);
    list.text(QStringLiteral("好的"), true, ChatMessageStatusPeerOffline);
    list.text(QStringLiteral("收到，谢谢！see you"), true, ChatMessageStatusPeerOnline);
    list.text(QStringLiteral("已读的消息"), true, ChatMessageStatusRead);
    list.text(QStringLiteral("没发出去的消息"), true, ChatMessageStatusFailed);
    list.text(QStringLiteral("第一行\n第二行比第一行长一些，换行了看看效果"), false,
              ChatMessageStatusReceived);
    list.save("chat-cells-text");

    ChatList emoji;
    emoji.text(QString(QChar(0xE415)), false, ChatMessageStatusReceived);
    emoji.text(QStringLiteral("好呀") + QChar(0xE056) + QChar(0xE022) + QStringLiteral(" 明天见"),
               true, ChatMessageStatusRead);
    emoji.text(QString(QChar(0xE21C)) + QChar(0xE21D) + QChar(0xE21E) +
                   QStringLiteral(" 三件事：一是带资料") + QChar(0xE103) +
                   QStringLiteral("，二是订票") + QChar(0xE01D) + QStringLiteral("，三是吃饭") +
                   QChar(0xE047),
               false, ChatMessageStatusReceived);
    emoji.save("chat-cells-emoji");
}

TEST(MessageCellScreensTest, VoiceCellsInEachStatusAndOnePlaying) {
    ChatList list;
    ChatSamples samples;
    for (int status : kOwnStatuses) {
        // Each clip lasts 3 + 6 × status seconds, so every status gets a different clip length.
        list.voice(samples.clip(QString("own-%1.wav").arg(status), 3 + 6 * status), true, status);
    }
    list.voice(samples.clip("unheard.wav", 5), false, ChatMessageStatusReceived);
    // voice returns the cell, so this one can be set playing after it has been placed.
    list.voice(samples.clip("heard.wav", 40), false, ChatMessageStatusRead)->setPlaying(true);
    // The announced incoming clip takes the preview branch, so its path is never read.
    list.voice(samples.missing("loading.wav"), false, ChatMessageStatusFileAnnounced);
    list.save("chat-cells-voice");
}

TEST(MessageCellScreensTest, PictureCellsInEachStatus) {
    ChatList list;
    ChatSamples samples;
    list.picture(samples.picture("own-sending.jpg", QSize(100, 75)), true,
                 ChatMessageStatusWaiting);
    list.picture(samples.picture("own-read.jpg", QSize(60, 80), Qt::red), true,
                 ChatMessageStatusRead);
    list.picture(samples.picture("own-failed.jpg", QSize(80, 50)), true, ChatMessageStatusFailed);
    list.picture(samples.picture("incoming.jpg", QSize(90, 60), Qt::white), false,
                 ChatMessageStatusRead);
    list.save("chat-cells-picture");

    ChatList placeholders;
    for (int status : {ChatMessageStatusFileAnnounced, ChatMessageStatusCancelled,
                       ChatMessageStatusDownloadFailed}) {
        // The path is empty because all three statuses take the preview branch and never read it.
        placeholders.picture({}, false, status);
    }
    placeholders.save("chat-cells-picture-placeholders");
}

TEST(MessageCellScreensTest, FriendRequestCellsAndACard) {
    ChatList list;
    // The localized template's %@ is replaced by the name. The name's start and length in the
    // resulting message become the range handed to the cell as the name.
    auto request = [&](int type, const char* key, const QString& name) {
        auto* cell = list.add(new FriendRequestCell("request", nullptr), false);
        QString message = foundation::localized(key).replace(QStringLiteral("%@"), name);
        cell->setFriendRequstViewTypeAndMsg(type, message, {message.indexOf(name), name.size()});
        list.place(cell);
    };
    request(FriendRequestPending, "RequestAsFriend", QStringLiteral("张小明"));
    request(FriendRequestRefused, "YouIgnoredRequest", QStringLiteral("李四"));
    request(FriendRequestAccepted, "YouAddedToAfriend", QStringLiteral("Wang Wu"));

    // The page and its logo share a temporary folder, so the page's relative image source resolves
    // next to it.
    QTemporaryDir cardFolder;
    QImage logo(24, 24, QImage::Format_RGB32);
    logo.fill(QColor(40, 120, 200));
    logo.save(cardFolder.filePath("logo.png"));
    QFile page(cardFolder.filePath("card.html"));
    ASSERT_TRUE(page.open(QIODevice::WriteOnly));
    page.write(
        QStringLiteral("<img src=\"logo.png\"><b>王五</b><br>产品经理<br>13800138000").toUtf8());
    page.close();
    auto* card = list.add(new HtmlMessageCell(), false);
    // setURLtoWebView reports whether the page was accepted, and the test stops if it was not.
    ASSERT_TRUE(card->setURLtoWebView(page.fileName()));
    list.place(card);
    list.save("chat-cells-friend-request-and-card");
}

}  // namespace
