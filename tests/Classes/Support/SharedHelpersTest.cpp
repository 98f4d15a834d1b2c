/*
 * Checks the support helpers: mobile-number validation and masking, MD5 digests of text, pinyin
 * initials of Chinese characters, keychain storage, the per-installation device identity, and
 * network reachability. Each test calls the helpers' static functions with tables of inputs and
 * expected outputs. The keychain and identity tests change stored items, so their checks depend on
 * the order of their own calls. One death test hashes in a child process started from scratch and
 * checks that hashing loads no shared object.
 */
#include "platform/foundation/DocumentsFolder.h"
#include "platform/security/Keychain.h"
#include "platform/systemconfiguration/NetworkReachability.h"

#include "Classes/Support/HandPhoneNumber.h"
#include "Classes/Support/IdentifierAddition.h"
#include "Classes/Support/KeychainUtils.h"
#include "Classes/Support/PinyinFirstLetter.h"
#include "Classes/Support/Reachability.h"

#include <QRegularExpression>

#include <gtest/gtest.h>

#include <link.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <iterator>
#include <set>
#include <string>
#include <vector>

namespace {

// Valid numbers have exactly eleven digits and an accepted prefix. The table shows 144 refused
// while 133, 147, 155 and 189 pass; a leading space, a trailing newline or a letter makes the
// number invalid.
TEST(HandPhoneNumberTest, MobilePrefixRules) {
    const struct {
        const char* number;
        bool valid;
    } cases[] = {
        {"13812345678", true},
        {"1381234567", false},
        {"138123456789", false},
        {"23812345678", false},
        {"14412345678", false},
        {"13312345678", true},
        {"18912345678", true},
        {"14712345678", true},
        {"15512345678", true},
        {"1381234567a", false},
        {" 13812345678", false},
        {"13812345678\n", false},
        {"", false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(HandPhoneNumber::checkPhoneNumber(c.number), c.valid) << c.number;
    }
    EXPECT_FALSE(HandPhoneNumber::checkPhoneNumber(QString()));
}

// Only eleven-character input is masked, keeping the first three and last four characters, e.g.
// "13812345678" becomes "138****5678"; other lengths come back unchanged, and a null string stays
// null.
TEST(HandPhoneNumberTest, DisplayMasksTheMiddleOfElevenCharacters) {
    const struct {
        const char* number;
        const char* shown;
    } cases[] = {
        {"13812345678", "138****5678"},
        {"1381234567", "1381234567"},
        {"138123456789", "138123456789"},
        {"", ""},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(HandPhoneNumber::setNumberDisplay(c.number), c.shown) << c.number;
    }
    EXPECT_TRUE(HandPhoneNumber::setNumberDisplay(QString()).isNull());
    // A number registered as the stock news number is shown unmasked. Clearing it afterwards
    // leaves later tests unaffected.
    HandPhoneNumber::setStockNewsNumber("10000000001");
    EXPECT_EQ(HandPhoneNumber::setNumberDisplay("10000000001"), "10000000001");
    HandPhoneNumber::setStockNewsNumber({});
}

// The digests name the users' folders on disk: they stay the standard ones, texts that end on
// either side of the digest's 56- and 64-byte padding bounds included.
TEST(HandPhoneNumberTest, Md5TextIsTheStandardDigest) {
    // Besides short texts, the table has multibyte characters, a run of thirty of them, and runs
    // of 55, 56 and 64 ASCII letters.
    const struct {
        QString text;
        const char* digest;
    } cases[] = {
        {"abc", "900150983cd24fb0d6963f7d28e17f72"},
        {QString::fromUtf8("中"), "aed1dfbc31703955e64806b799b67645"},
        {"13800138000", "7945bd83237335e5376ff44d62e4f0ae"},
        {QString(55, QChar('a')), "ef1772b6dff9a122358552954ad0df65"},
        {QString(56, QChar('a')), "3b0c8ac703f828b04c6c197006d17218"},
        {QString(64, QChar('a')), "014842d480b571495a4a0363793f7367"},
        {QString(30, QChar(0x4E2D)), "e1212ccef8bfd794e6a0caa33da4533e"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(HandPhoneNumber::stringMD5(c.text), c.digest) << c.text.size();
    }
    // Empty and null input both give a null string rather than a digest.
    EXPECT_TRUE(HandPhoneNumber::stringMD5("").isNull());
    EXPECT_TRUE(HandPhoneNumber::stringMD5(QString()).isNull());
}

// A first start hashes the number before the window's first frame: that loads no library. The
// check runs in a fresh process of its own, where nothing has hashed before.
TEST(HandPhoneNumberDeathTest, HashingLoadsNoLibrary) {
    // The threadsafe style re-executes the test binary for the child, so the check runs in a
    // process that has not hashed before, instead of in a fork of this one.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    const auto loadedObjects = [] {
        std::set<std::string> names;
        // dl_iterate_phdr visits each loaded object, and the callback returns 0 to keep going.
        // Collecting names in a std::set gives the sorted ranges that set_difference needs.
        dl_iterate_phdr(
            [](dl_phdr_info* info, size_t, void* found) {
                static_cast<std::set<std::string>*>(found)->insert(info->dlpi_name);
                return 0;
            },
            &names);
        return names;
    };
    const auto hashAndListLoaded = [&] {
        const std::set<std::string> before = loadedObjects();
        // Exit code 2 marks an empty digest, code 1 marks newly loaded objects (each is printed
        // first), and only 0 passes.
        if (HandPhoneNumber::stringMD5("13800138000").isEmpty()) {
            std::fputs("no digest\n", stderr);
            std::_Exit(2);
        }
        std::vector<std::string> loaded;
        std::ranges::set_difference(loadedObjects(), before, std::back_inserter(loaded));
        for (const std::string& name : loaded) {
            std::fprintf(stderr, "loaded %s\n", name.c_str());
        }
        std::_Exit(loaded.empty() ? 0 : 1);
    };
    EXPECT_EXIT(hashAndListLoaded(), testing::ExitedWithCode(0), "");
}

// Characters from 0x4E00 to 0x9FA5 map to lowercase initials; ASCII letters and digits come back
// as they are, and anything else, including the code points just outside the range and an accented
// Latin letter, gives '#'.
TEST(PinyinFirstLetterTest, InitialsOfTheTableAndEverythingElse) {
    const struct {
        char16_t character;
        char initial;
    } cases[] = {
        {0x4E00, 'y'}, {0x4E2D, 'z'}, {0x56FD, 'g'}, {0x4EBA, 'r'}, {0x5F20, 'z'},
        {0x738B, 'w'}, {0x674E, 'l'}, {0x9648, 'c'}, {0x9FA5, 'y'}, {u'A', 'A'},
        {u'7', '7'},   {0x9FA6, '#'}, {0x00E9, '#'}, {0x3400, '#'}, {0x4DFF, '#'},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(PinyinFirstLetter(c.character), c.initial) << std::hex << int(c.character);
    }
    // The sweep checks the whole range: each result is a lowercase letter or '#', and never i, u
    // or v, since no pinyin syllable starts with those letters.
    for (char16_t ch = 0x4E00; ch <= 0x9FA5; ++ch) {
        const char initial = PinyinFirstLetter(ch);
        ASSERT_TRUE((initial >= 'a' && initial <= 'z' && initial != 'i' && initial != 'u' &&
                     initial != 'v') ||
                    initial == '#')
            << std::hex << int(ch);
    }
}

// Reading an item that is not there gives null and no error. Storing the same value twice
// succeeds; with updateExisting false the old value stays, with true it is replaced. A second
// delete fails with ItemNotFound, and an empty username fails with MissingArgument.
TEST(KeychainUtilsTest, StoringTwiceKeepsOneItemAndUpdateExistingDecides) {
    std::optional<int> error;
    EXPECT_TRUE(KeychainUtils::getPasswordForUsername("138", "svc", error).isNull());
    EXPECT_FALSE(error.has_value()) << "no item is not an error";
    EXPECT_TRUE(KeychainUtils::storeUsername("138", "pw1", "svc", true, error));
    EXPECT_TRUE(KeychainUtils::storeUsername("138", "pw1", "svc", true, error));
    EXPECT_TRUE(KeychainUtils::storeUsername("138", "pw2", "svc", false, error));
    EXPECT_EQ(KeychainUtils::getPasswordForUsername("138", "svc", error), "pw1");
    EXPECT_TRUE(KeychainUtils::storeUsername("138", "pw2", "svc", true, error));
    EXPECT_EQ(KeychainUtils::getPasswordForUsername("138", "svc", error), "pw2");
    EXPECT_TRUE(KeychainUtils::deleteItemForUsername("138", "svc", error));
    EXPECT_FALSE(KeychainUtils::deleteItemForUsername("138", "svc", error));
    EXPECT_EQ(error, security::Keychain::ItemNotFound);
    EXPECT_FALSE(KeychainUtils::storeUsername("", "pw", "svc", true, error));
    EXPECT_EQ(error, KeychainUtils::MissingArgument);
}

TEST(IdentifierAdditionTest, TheIdentityIsPerInstallationAndStable) {
    // The identity is 32 lowercase hex digits, the same on each call and different from the global
    // identifier. Removing the stored installation item makes the next call produce a new one.
    const QString first = IdentifierAddition::uniqueDeviceIdentifier();
    EXPECT_TRUE(QRegularExpression("^[0-9a-f]{32}$").match(first).hasMatch());
    EXPECT_EQ(IdentifierAddition::uniqueDeviceIdentifier(), first);
    EXPECT_NE(IdentifierAddition::uniqueGlobalDeviceIdentifier(), first);
    // A new installation (its keychain gone) gets a new identity.
    ASSERT_EQ(security::Keychain::remove("mireval.device", "installation"),
              security::Keychain::Success);
    EXPECT_NE(IdentifierAddition::uniqueDeviceIdentifier(), first);
    const QString mac = IdentifierAddition::macaddress();
    // The MAC address may be null on machines without one; otherwise it is six uppercase hex pairs
    // joined by colons.
    if (!mac.isNull()) {
        EXPECT_TRUE(QRegularExpression("^([0-9A-F]{2}:){5}[0-9A-F]{2}$").match(mac).hasMatch());
    }
}

TEST(ReachabilityTest, StatusFromFlags) {
    using Flag = systemconfiguration::NetworkReachability::Flag;
    // Reachable alone counts as WiFi. A required connection makes the host unreachable unless it
    // starts on traffic; on-demand with intervention required stays unreachable, and the WWAN flag
    // gives ReachableViaWWAN.
    auto internet = Reachability::reachabilityForInternetConnection();
    EXPECT_EQ(internet->networkStatusForFlags(0), NotReachable);
    EXPECT_EQ(internet->networkStatusForFlags(Flag::Reachable), ReachableViaWiFi);
    EXPECT_EQ(internet->networkStatusForFlags(Flag::Reachable | Flag::ConnectionRequired),
              NotReachable);
    EXPECT_EQ(internet->networkStatusForFlags(Flag::Reachable | Flag::ConnectionRequired |
                                              Flag::ConnectionOnTraffic),
              ReachableViaWiFi);
    EXPECT_EQ(
        internet->networkStatusForFlags(Flag::Reachable | Flag::ConnectionRequired |
                                        Flag::ConnectionOnDemand | Flag::InterventionRequired),
        NotReachable);
    EXPECT_EQ(internet->networkStatusForFlags(Flag::Reachable | Flag::IsWWAN), ReachableViaWWAN);
    // The local WiFi instance also needs the IsDirect flag. An empty host name gives no object at
    // all.
    auto wifi = Reachability::reachabilityForLocalWiFi();
    EXPECT_EQ(wifi->networkStatusForFlags(Flag::Reachable), NotReachable);
    EXPECT_EQ(wifi->networkStatusForFlags(Flag::Reachable | Flag::IsDirect), ReachableViaWiFi);
    EXPECT_EQ(Reachability::reachabilityWithHostName(""), nullptr);
    // Loopback is up on every test machine.
    EXPECT_EQ(Reachability::reachabilityWithAddress(0x7F000001)->currentReachabilityStatus(),
              ReachableViaWiFi);
}

TEST(ReachabilityTest, LoopbackAddressesAndTheMachinesOwnAddress) {
    using systemconfiguration::NetworkReachability;
    for (const char* loopback :
         {"127.0.0.1", "127.0.0.9", "127.255.1.2", "::1", "::ffff:127.0.0.2"})
        EXPECT_TRUE(NetworkReachability::isLoopbackAddress(QString::fromLatin1(loopback)))
            << loopback;
    for (const char* other : {"10.0.0.1", "128.0.0.1", "::2", "::ffff:10.0.0.1", "localhost",
                              "127.0.0", "", "127.0.0.1.5"})
        EXPECT_FALSE(NetworkReachability::isLoopbackAddress(QString::fromLatin1(other))) << other;
    // Test machines may have no interface but loopback.
    const QString own = NetworkReachability::firstExternalIPv4Address();
    // When an external address exists, it must be a dotted quad that is not loopback.
    if (!own.isEmpty()) {
        EXPECT_TRUE(QRegularExpression("^\\d+\\.\\d+\\.\\d+\\.\\d+$").match(own).hasMatch())
            << own.toStdString();
        EXPECT_FALSE(NetworkReachability::isLoopbackAddress(own));
    }
}

}  // namespace
