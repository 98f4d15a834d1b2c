// The chat screen in the whole program's window against the local service, with a second user
// as a bare core: a number typed in the conversation list's search opens its chat, a text typed
// there reaches the peer and comes back marked, and the peer's answer shows in the chat.
#include <gtest/gtest.h>

#include <QInputMethodEvent>
#include <QPlainTextEdit>
#include <QTest>

#include "Classes/Store/ChatMessageCodes.h"
#include "Classes/App/MirevalAppDelegate.h"
#include "Classes/Chat/DialogueViewController.h"
#include "Classes/Chat/SingleChatViewController.h"
#include "Classes/Chat/Cells/TextMessageCell.h"
#include "platform/foundation/Bundle.h"
#include "platform/uikit/Label.h"
#include "platform/uikit/NavigationController.h"
#include "platform/uikit/SearchBar.h"
#include "platform/uikit/TabBarController.h"
#include "platform/uikit/TableView.h"
#include "tests/support/window/WindowAndPeerTest.h"

namespace {

const QString kOwnPhone = QStringLiteral("13800138011");
const QString kPeerPhone = QStringLiteral("13800138012");
const QString kPassword = QStringLiteral("secret-chat");

class SingleChatService : public mireval::test::WindowAndPeerTest {
  protected:
    void SetUp() override { logInBoth(kOwnPhone, kPeerPhone, kPassword); }

    bool peerHeard(const std::string& event) {
        return waitFor([&] {
            for (const auto& heard : peer.messages.events)
                if (heard.rfind(event, 0) == 0)
                    return true;
            return false;
        });
    }
    SingleChatViewController* openChat() const {
        auto* navigation = app.hub().dialogueList()->navigationController();
        return navigation ? qobject_cast<SingleChatViewController*>(navigation->topViewController())
                          : nullptr;
    }
};

TEST_F(SingleChatService, ATextGoesBothWaysThroughTheOpenChat) {
    const std::string ownJid = service.jid(kOwnPhone.toStdString());
    const std::string peerJid = service.jid(kPeerPhone.toStdString());
    DialogueViewController* list = app.hub().dialogueList();
    list->searchBar()->setText(kPeerPhone);
    list->searchBarCancelButtonClicked(*list->searchBar());  // the bar's chat button
    ASSERT_TRUE(waitFor([&] { return openChat() != nullptr; })) << service.log();
    SingleChatViewController* chat = openChat();
    EXPECT_EQ(chat->dialogueJid().toStdString(), peerJid);
    ASSERT_TRUE(app.waitForWidget("chatInputText"));
    EXPECT_EQ(app.hub().session().conversationOnScreen().jid().toStdString(), peerJid);

    auto* edit = app.visible<QPlainTextEdit>("chatInputTextEdit");
    ASSERT_NE(edit, nullptr);
    edit->setFocus();
    // Chinese and emoji arrive from the input method as committed text.
    QInputMethodEvent typed;
    typed.setCommitString(QStringLiteral("你好 😀"));
    QCoreApplication::sendEvent(edit, &typed);
    QTest::keyClick(edit, Qt::Key_Return);
    ASSERT_TRUE(peerHeard("message " + ownJid + " 你好 😀")) << service.log();
    ASSERT_FALSE(chat->history().messages().empty());
    const auto sent = chat->history().messages().back();
    EXPECT_TRUE(edit->toPlainText().isEmpty());
    // The peer's receipt marks the row the screen stored, and the screen shows it.
    ASSERT_TRUE(waitFor(
        [&] { return sent->value("MessageStatus").toLongLong() != ChatMessageStatusWaiting; }));
    chat->tableView()->layoutIfNeeded();
    auto* sentCell =
        qobject_cast<TextMessageCell*>(chat->tableView()->cellForRow({0, chat->tableRowOf(sent)}));
    ASSERT_NE(sentCell, nullptr);
    EXPECT_EQ(sentCell->messageStatusLable()->text(), foundation::localized("Sending"));

    ASSERT_EQ(peer.client.SendChatText(ownJid.c_str(), "hi back"), 0);
    ASSERT_TRUE(waitFor([&] {
        const auto shown = chat->history().messages();
        return !shown.empty() && shown.back()->value("MessageText").toString() == "hi back";
    })) << service.log();
    EXPECT_FALSE(chat->history().messages().back()->value("MessageFrom").toBool());
    EXPECT_TRUE(app.screenshot("single-chat-service-text-both-ways"));
    // Pushed without the tab bar, the screen takes the room the bar leaves.
    EXPECT_EQ(chat->view()->mapTo(app.window(), chat->view()->rect().bottomLeft()).y() + 1,
              app.window()->height());

    chat->navigationController()->popViewControllerAnimated(false);
    ASSERT_TRUE(waitFor([&] { return !list->rows().empty(); }));
    EXPECT_EQ(list->rows().front()->value("LastMessage").toString(), "hi back");
}

}  // namespace
