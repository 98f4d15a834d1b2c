// Input no client of ours sends, from a logged-in user of the local service: each offender is
// disconnected, and the users beside it notice nothing.
#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

#include "tests/support/LocalService.h"
#include "tests/support/RawStream.h"
#include "tests/support/TestPeer.h"

using mireval::test::LocalService;
using mireval::test::RawStream;

namespace {

// The offender has an account of its own, separate from the two users who must notice nothing.
constexpr const char* kAlice = "13800000051";
constexpr const char* kBob = "13800000052";
constexpr const char* kOffender = "13800000059";
constexpr const char* kPassword = "hostile-secret";
// 1 << 20 is 1,048,576 bytes of padding, used by three of the cases.
constexpr size_t kMegabyte = 1 << 20;

struct HostileCase {
    const char* name;
    std::string prolog;  // before the offender's opening element
    // What the offender sends once logged in; to is Alice's address.
    std::string (*input)(const std::string& to);
};

// Lets googletest print a case by its name instead of its raw bytes.
void PrintTo(const HostileCase& hostile, std::ostream* out) {
    *out << hostile.name;
}

// The body element is opened and filled but never closed.
std::string OpenElementOfAMegabyte(const std::string& to) {
    return "<message type='chat' to='" + to + "'><body>" + std::string(kMegabyte, 'x');
}

// The megabyte sits inside a single quoted attribute value of an otherwise complete message.
std::string AttributeOfAMegabyte(const std::string& to) {
    return "<message type='chat' id='msg0' to='" + to + "' pad='" + std::string(kMegabyte, 'x') +
           "'><body>padded</body></message>";
}

// Ignores the address: a single raw byte precedes a complete iq, then a megabyte follows with no
// end.
std::string UnterminatedRawFrame(const std::string&) {
    return "\xfe<iq type='set' id='f1'><offline xmlns='x:test'/></iq>" +
           std::string(kMegabyte, 'x');
}

// The entity is defined only in this case's prolog.
std::string EntityFromTheDtd(const std::string& to) {
    return "<message type='chat' id='msg0' to='" + to + "'><body>&word;</body></message>";
}

// Deep enough that a recursive writer gives up on it.
std::string DeepNesting(const std::string& to) {
    std::string deep;
    // 5000 openings and 5000 closings make 35,000 bytes, balanced but deep.
    for (int i = 0; i < 5000; ++i) {
        deep += "<a>";
    }
    for (int i = 0; i < 5000; ++i) {
        deep += "</a>";
    }
    return "<message type='chat' id='msg0' to='" + to + "'><body>nested</body>" + deep +
           "</message>";
}

// Only the entity case has a prolog; the names become the test names through the generator below.
const HostileCase kCases[] = {
    {"OpenElementOfAMegabyte", "", OpenElementOfAMegabyte},
    {"AttributeOfAMegabyte", "", AttributeOfAMegabyte},
    {"UnterminatedRawFrame", "", UnterminatedRawFrame},
    {"EntityFromTheDtd", "<!DOCTYPE stream:stream [<!ENTITY word 'expanded'>]>", EntityFromTheDtd},
    {"DeepNesting", "", DeepNesting},
};

class HostileInputServiceTest : public ::testing::TestWithParam<HostileCase> {
  protected:
    void SetUp() override {
        // All three accounts exist before Alice and Bob log in; the offender logs in only inside
        // the test.
        ASSERT_TRUE(service.running()) << service.log();
        for (const char* phone : {kAlice, kBob, kOffender}) {
            ASSERT_TRUE(service.addAccount(phone, kPassword));
        }
        ASSERT_TRUE(alice.LogIn(service.jid(kAlice), kPassword)) << service.log();
        ASSERT_TRUE(bob.LogIn(service.jid(kBob), kPassword)) << service.log();
    }

    // Only Alice's events are listed, since the checks are about her.
    std::string Describe() const {
        std::string text = "alice:";
        for (const auto& event : alice.messages.events) {
            text += " [" + event + "]";
        }
        for (const auto& event : alice.connection.events) {
            text += " <" + event + ">";
        }
        return text + "\nservice log:\n" + service.log();
    }

    LocalService service;
    TestPeer alice;
    TestPeer bob;
};

TEST_P(HostileInputServiceTest, OffenderIsDisconnectedAndNobodyElseNotices) {
    const HostileCase& hostile = GetParam();
    {
        RawStream offender(service.address());
        // With a prolog the login itself may fail, which still lets the case go on to check that
        // Alice saw nothing.
        ASSERT_TRUE(offender.LogInWithCode(service.address(), kOffender,
                                           service.issueCode(kOffender), hostile.prolog) ||
                    !hostile.prolog.empty())
            << offender.received();
        // The result of Send is not checked; only the closing of the stream is.
        offender.Send(hostile.input(service.jid(kAlice)));
        EXPECT_TRUE(offender.ClosedWithin(10)) << offender.received() << Describe();
    }

    // Bob's text (with the id the offender used) reaches Alice, and her receipt reaches Bob.
    ASSERT_EQ(bob.client.SendChatText(service.jid(kAlice).c_str(), "business as usual"), 0);
    EXPECT_TRUE(PumpUntil({&alice, &bob}, [&] {
        return bob.messages.Has("acked " + service.jid(kAlice) + " business as usual");
    })) << Describe();
    // Alice's message events must be exactly Bob's one text, so nothing of the offender's reached
    // her.
    EXPECT_EQ(alice.messages.events,
              std::vector<std::string>{"message " + service.jid(kBob) + " business as usual -"})
        << Describe();
    // Her connection saw no error and no second login while the offender was handled.
    EXPECT_EQ(alice.connection.events, (std::vector<std::string>{"connecting", "logged-in"}));
}

INSTANTIATE_TEST_SUITE_P(Cases, HostileInputServiceTest, ::testing::ValuesIn(kCases),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
