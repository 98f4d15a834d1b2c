/*
 * Tests that the SMS composer, presented modally by a screen that is also its delegate, reports
 * Sent, Cancelled or Failed through the delegate callback and writes to the outbox file only when
 * sent. Each test first clears the outbox with the OutboxFile helpers, so a file or folder left by
 * an earlier test cannot change its result. The delegate records each result in order and
 * dismisses the composer, so after a press the screen has no modal controller left. Presses are
 * real mouse clicks at a button's centre.
 */
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTest>

#include "platform/messageui/MessageComposeViewController.h"
#include "platform/messageui/MessageComposeViewControllerDelegate.h"
#include "platform/messageui/SmsOutbox.h"
#include "tests/platform/messageui/OutboxFile.h"
#include "platform/uikit/Button.h"
#include "platform/uikit/Window.h"
#include "tests/support/ui/Screenshot.h"

namespace {

using mireval::test::clearOutbox;
using mireval::test::outboxContents;

using messageui::MessageComposeResult;
using messageui::MessageComposeViewController;
using messageui::SmsOutbox;

// A screen in a window that presents the composer and, as its delegate, dismisses it.
class InvitingScreen : public uikit::ViewController,
                       public messageui::MessageComposeViewControllerDelegate {
  public:
    // The screen hosts itself in its own shown window, so each test has a visible place to present
    // the composer without further setup.
    InvitingScreen() {
        window.makeKeyAndVisible();
        showInHost(&window);
    }

    MessageComposeViewController* present(const QStringList& recipients) {
        auto* composer = new MessageComposeViewController();
        composer->setMessageComposeDelegate(this);
        composer->setBody(QString::fromUtf8("我在用 Mireval，一起来聊天吧！"));
        composer->setRecipients(recipients);
        // Presenting without animation puts the composer on screen as soon as present returns, so
        // the tests need no waiting.
        presentModalViewController(composer, false);
        return composer;
    }

    void messageComposeViewControllerDidFinish(MessageComposeViewController* controller,
                                               MessageComposeResult result) override {
        // The result is recorded before dismissal, one entry per call, so comparing with a
        // one-element vector also catches a second call.
        results.push_back(result);
        controller->dismissModalViewControllerAnimated(false);
    }

    uikit::Window window;
    std::vector<MessageComposeResult> results;
};

void press(uikit::Button* button) {
    // Clicks at the centre of the button's own rect, in its own coordinates, so the press lands
    // inside whatever the layout.
    QTest::mouseClick(button, Qt::LeftButton, {}, button->rect().center());
}

TEST(MessageComposeViewControllerTest, SendAppendsTheMessageToTheOutboxAndTellsTheDelegate) {
    clearOutbox();
    // Without canSendText the send path would not be exercised; ASSERT stops the test rather than
    // letting it report misleading failures.
    ASSERT_TRUE(MessageComposeViewController::canSendText());
    InvitingScreen screen;
    MessageComposeViewController* composer = screen.present({"13912345678"});
    ASSERT_TRUE(composer->view()->isVisible());
    EXPECT_TRUE(mireval::test::screenshotShows(&screen.window, "sms-composer",
                                               {composer->view(), composer->sendButton()}));

    press(composer->sendButton());

    ASSERT_EQ(screen.results, std::vector<MessageComposeResult>{MessageComposeResult::Sent});
    EXPECT_EQ(screen.modalViewController(), nullptr);
    QString written = QString::fromUtf8(outboxContents());
    // Only a fragment is matched because each entry starts with a timestamp taken at send time; it
    // covers the end of the header, the body indented by two spaces and the blank line closing the
    // entry. On failure the whole file is printed.
    EXPECT_TRUE(written.contains("] to 13912345678\n  我在用 Mireval，一起来聊天吧！\n\n"))
        << written.toStdString();
}

TEST(MessageComposeViewControllerTest, CancelSendsNothing) {
    clearOutbox();
    InvitingScreen screen;
    // An empty recipient list is enough here, since cancel must write nothing whatever the
    // recipients.
    MessageComposeViewController* composer = screen.present({});

    press(composer->cancelButton());

    EXPECT_EQ(screen.results, std::vector<MessageComposeResult>{MessageComposeResult::Cancelled});
    // Because the outbox was cleared first, the file's absence shows that cancel never created it.
    EXPECT_FALSE(QFile::exists(SmsOutbox::filePath()));
}

TEST(MessageComposeViewControllerTest, AnOutboxThatCannotBeWrittenReportsFailure) {
    clearOutbox();
    // A folder at the outbox's path makes writing the file impossible, so sending must end as
    // Failed; clearOutbox removes the folder recursively at the start of the next test.
    ASSERT_TRUE(QDir().mkpath(SmsOutbox::filePath()));
    InvitingScreen screen;
    MessageComposeViewController* composer = screen.present({"13912345678"});

    press(composer->sendButton());

    EXPECT_EQ(screen.results, std::vector<MessageComposeResult>{MessageComposeResult::Failed});
}

}  // namespace
