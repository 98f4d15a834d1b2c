/*
 * Sets up a test with the window and a peer core both logged in against the local service, and
 * lets the test wait while the peer keeps working. Each poll of waitFor fires the peer client's
 * timer and pushes its outgoing data before the condition is checked, so the peer sends and
 * answers while the window's event loop runs. WindowDriver's own waiting does not do this, so
 * waits that need the peer go through this class.
 */
#include "tests/support/window/WindowAndPeerTest.h"

#include "Classes/App/MirevalAppDelegate.h"

namespace mireval::test {

void WindowAndPeerTest::logInBoth(const QString& ownPhone, const QString& peerPhone,
                                  const QString& password) {
    // ASSERT_* in a void helper returns only from the helper; the calling test has to check for a
    // fatal failure itself.
    ASSERT_TRUE(service.running()) << service.log();
    for (const QString& phone : {ownPhone, peerPhone})
        ASSERT_TRUE(service.addAccount(phone.toStdString(), password.toStdString()));
    ASSERT_TRUE(peer.LogIn(service.jid(peerPhone.toStdString()), password.toStdString()));
    app.launch();
    ASSERT_TRUE(app.logIn(ownPhone, password));
    // Requires the tab bar, the conversation list and an online session together; the service log
    // is printed if this times out.
    ASSERT_TRUE(waitFor([&] {
        return app.hub().tabBarController() != nullptr && app.hub().dialogueList() != nullptr &&
               app.hub().session().currNetworkStatus() == Session::Online;
    })) << service.log();
}

bool WindowAndPeerTest::waitFor(const std::function<bool()>& condition) {
    return WindowDriver::waitFor([&] {
        peer.client.OnTimer();
        peer.client.PumpOutgoing();
        return condition();
    });
}

void WindowAndPeerTest::nameScreenshotsAfterTest(const QString& prefix) {
    const QString test = testing::UnitTest::GetInstance()->current_test_info()->name();
    // The "/" of a parameterised test's name is replaced, so the name cannot add a path level to
    // the screenshot name.
    app.setScreenshotPrefix(prefix + "-" + QString(test).replace('/', '-') + "-");
}

void WindowAndPeerTest::openChatWith(const QString& phone) {
    ASSERT_TRUE(app.search(phone));
    ASSERT_TRUE(app.tapText(QStringLiteral("聊天")));
    ASSERT_TRUE(app.waitForWidget("chatInputText")) << service.log();
}

}  // namespace mireval::test
