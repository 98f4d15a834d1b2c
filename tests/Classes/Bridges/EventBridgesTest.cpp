/*
 * Wires EventBridges to a FakeSession's client and records every notification posted while a chat
 * message and a presence stanza are fed in. It then checks that each stanza surfaces with its text
 * and sender in the user info.
 */
#include "Classes/Bridges/EventBridges.h"
#include "Classes/Bridges/NotificationNames.h"
#include "platform/foundation/NotificationCenter.h"
#include "tests/support/FakeSession.h"

#include <algorithm>
#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace {

constexpr const char* kPeer = "13900000009@mireval.test";

TEST(EventBridgesTest, TheCoreEventsOfASessionArriveAsNotifications) {
    EventBridges bridges;
    FakeSession session;
    bridges.attachTo(session.client());
    std::vector<foundation::Notification> posts;
    auto& center = foundation::NotificationCenter::defaultCenter();
    // Registered before the session connects so no post is missed, and removed right after
    // feeding, before posts is inspected.
    const auto token = center.addObserver(
        QString(), nullptr, [&](const foundation::Notification& n) { posts.push_back(n); });

    session.ConnectConfigured();
    session.Feed(std::string("<message type='chat' id='in1' from='") + kPeer +
                 "/mv'><body>hi</body></message>");
    session.Feed(std::string("<presence from='") + kPeer + "/mv'/>");
    center.removeObserver(token);

    const auto message = std::find_if(posts.begin(), posts.end(), [](const auto& n) {
        return n.name == HandleMessageNotification;
    });
    ASSERT_NE(message, posts.end());
    EXPECT_EQ(message->userInfo.value("MessageText"), "hi");
    // Both stanzas carry a resource after kPeer, so a prefix match accepts either the bare or the
    // full address.
    EXPECT_TRUE(message->userInfo.value("UserJid").toString().startsWith(kPeer));
    const auto presence = std::find_if(posts.begin(), posts.end(), [](const auto& n) {
        // NotifType 2 is the presence kind of the roster notification, as the roster handler's
        // table below expects.
        return n.name == HandlerRosterRecvNotification && n.userInfo.value("NotifType") == 2;
    });
    ASSERT_NE(presence, posts.end());
    EXPECT_TRUE(presence->userInfo.value("jid").toString().startsWith(kPeer));
}

}  // namespace
