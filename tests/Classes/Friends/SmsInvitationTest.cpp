// The SMS invitation over a screen in the window: the composer opens with the invitation text,
// addressed to the invited number or to nobody; sending writes the outbox and says so, a failed
// write says that, a cancel says nothing; without a usable outbox no composer opens.
#include <gtest/gtest.h>

#include <QDir>
#include <QTest>

#include "Classes/Friends/SmsInvitation.h"
#include "platform/foundation/Bundle.h"
#include "platform/messageui/MessageComposeViewController.h"
#include "platform/uikit/AlertView.h"
#include "platform/uikit/Button.h"
#include "platform/uikit/PanelButton.h"
#include "platform/uikit/ViewController.h"
#include "platform/uikit/Window.h"
#include "tests/platform/messageui/OutboxFile.h"
#include "tests/support/ui/Screenshot.h"

namespace {

using mireval::test::clearOutbox;
using mireval::test::outboxContents;

class SmsInvitationTest : public testing::Test {
  protected:
    void SetUp() override {
        foundation::Bundle::mainBundle().setResourcePath(MIREVAL_BINARY_DIR "/resources");
        clearOutbox();
        window.makeKeyAndVisible();
        screen.showInHost(&window);
    }
    void TearDown() override {
        if (invitation.alert() != nullptr)
            invitation.alert()->dismissWithClickedButtonIndex(0, false);
        clearOutbox();
    }
    static void press(uikit::Button* button) {
        QTest::mouseClick(button, Qt::LeftButton, {}, button->rect().center());
    }
    // The text an outbox entry holds for `body`: each line indented by two blanks.
    static QString entryText(const QString& body) {
        return "  " + QString(body).replace("\n", "\n  ") + "\n\n";
    }

    uikit::Window window;
    uikit::ViewController screen;
    SmsInvitation invitation{[this] { return &screen; }};
};

TEST_F(SmsInvitationTest, AnInvitedNumberGetsTheInvitationTextInTheOutbox) {
    invitation.sendSMSInviteFriends("13700137000");
    messageui::MessageComposeViewController* composer = invitation.composer();
    ASSERT_NE(composer, nullptr);
    EXPECT_EQ(screen.modalViewController(), composer);
    EXPECT_EQ(composer->recipients(), QStringList{"13700137000"});
    const QString body = foundation::localized("SMSContent");
    EXPECT_FALSE(body.isEmpty());
    EXPECT_EQ(composer->body(), body);
    EXPECT_TRUE(mireval::test::screenshotShows(&window, "sms-invitation-composer",
                                               {composer->view(), composer->sendButton()}));

    press(composer->sendButton());
    const QString written = QString::fromUtf8(outboxContents());
    EXPECT_TRUE(written.contains("] to 13700137000\n" + entryText(body))) << written.toStdString();
    EXPECT_EQ(invitation.composer(), nullptr);
    ASSERT_NE(invitation.alert(), nullptr);
    EXPECT_EQ(invitation.alert()->message(), QStringLiteral("发送成功"));
    EXPECT_EQ(invitation.alert()->numberOfButtons(), 1);
    EXPECT_EQ(invitation.alert()->buttonTitleAtIndex(0), QStringLiteral("确定"));
    EXPECT_TRUE(
        mireval::test::screenshotShows(&window, "sms-invitation-sent", {invitation.alert()}));
}

TEST_F(SmsInvitationTest, TheMenusInvitationHasNoRecipientAndACancelSendsNothing) {
    invitation.inviteWithoutRecipient();
    ASSERT_NE(invitation.composer(), nullptr);
    EXPECT_TRUE(invitation.composer()->recipients().isEmpty());
    press(invitation.composer()->cancelButton());
    EXPECT_EQ(invitation.composer(), nullptr);
    EXPECT_EQ(invitation.alert(), nullptr);
    EXPECT_TRUE(outboxContents().isEmpty());
}

TEST_F(SmsInvitationTest, AnOutboxThatCannotBeWrittenShowsNoComposerOrTellsTheFailure) {
    // A folder where the outbox file should be: no message can be sent.
    ASSERT_TRUE(QDir().mkpath(messageui::SmsOutbox::filePath()));
    invitation.sendSMSInviteFriends("13700137000");
    EXPECT_EQ(invitation.composer(), nullptr);
    ASSERT_NE(invitation.alert(), nullptr);
    EXPECT_EQ(invitation.alert()->message(), QStringLiteral("设备没有短信功能"));
    invitation.alert()->dismissWithClickedButtonIndex(0, false);
    invitation.inviteWithoutRecipient();
    EXPECT_EQ(invitation.composer(), nullptr);
    ASSERT_NE(invitation.alert(), nullptr);
    EXPECT_EQ(invitation.alert()->message(), foundation::localized("DeviceHaven'tSMS"));
    invitation.alert()->dismissWithClickedButtonIndex(0, false);

    // The outbox goes away while the composer is open: sending fails and says so.
    clearOutbox();
    invitation.sendSMSInviteFriends("13700137000");
    ASSERT_NE(invitation.composer(), nullptr);
    ASSERT_TRUE(QDir().mkpath(messageui::SmsOutbox::filePath()));
    press(invitation.composer()->sendButton());
    EXPECT_EQ(invitation.composer(), nullptr);
    ASSERT_NE(invitation.alert(), nullptr);
    EXPECT_EQ(invitation.alert()->message(), QStringLiteral("发送失败"));
}

}  // namespace
