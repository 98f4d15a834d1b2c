// The device identifier of SMS-code and recovery requests: the push token, else the keychain
// stand-in's item, else a new identifier kept there.
#include <gtest/gtest.h>

#include <QUuid>

#include <optional>

#include "Classes/Support/DeviceIdentity.h"
#include "Classes/Support/KeychainUtils.h"

namespace {

TEST(DeviceIdentity, TokenThenStoredItemThenANewKeptIdentifier) {
    std::optional<int> error;
    KeychainUtils::deleteItemForUsername("Kolvexa", "Mireval", error);

    const QString made = DeviceIdentity::identifier({});
    EXPECT_FALSE(QUuid::fromString(made).isNull()) << made.toStdString();
    EXPECT_EQ(KeychainUtils::getPasswordForUsername("Kolvexa", "Mireval", error), made);
    EXPECT_EQ(DeviceIdentity::identifier({}), made) << "kept for the next request";

    ASSERT_TRUE(KeychainUtils::storeUsername("Kolvexa", "stored-id", "Mireval", true, error));
    EXPECT_EQ(DeviceIdentity::identifier({}), "stored-id");
    EXPECT_EQ(DeviceIdentity::identifier("push-token"), "push-token");
}

}  // namespace
