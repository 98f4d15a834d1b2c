#include "core/xmpp/RedactSecrets.h"

#include <gtest/gtest.h>

#include <utility>
#include <vector>

TEST(RedactSecretsTest, HidesPasswordsAndLeavesTheRest) {
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"<auth xmlns='urn:ietf:params:xml:ns:xmpp-sasl' mechanism='PLAIN'>AHVzZXIAcHc=</auth>",
         "<auth xmlns='urn:ietf:params:xml:ns:xmpp-sasl' mechanism='PLAIN'>(hidden)</auth>"},
        {"<auth xmlns='urn:ietf:params:xml:ns:xmpp-sasl' mechanism='SCRAM-SHA-1'>biws</auth>",
         "<auth xmlns='urn:ietf:params:xml:ns:xmpp-sasl' mechanism='SCRAM-SHA-1'>biws</auth>"},
        {"<iq><query xmlns='jabber:iq:register'><username>1</username><password>new&apos;pw"
         "</password></query></iq>",
         "<iq><query xmlns='jabber:iq:register'><username>1</username><password>(hidden)"
         "</password></query></iq>"},
        {"<password/><password>a</password><password>b</password>",
         "<password/><password>(hidden)</password><password>(hidden)</password>"},
        {"<password>never closed", "<password>never closed"},
        {"plain text", "plain text"},
    };
    for (const auto& [line, expected] : cases) {
        EXPECT_EQ(RedactSecrets(line), expected);
    }
}
