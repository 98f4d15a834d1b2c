/*
 * RedactSecrets replaces secret values in logged XML with "(hidden)" and keeps every other byte.
 * It hides the text of a PLAIN auth element and of each non-empty password element. It also hides
 * the c value on the x:g:a element or stream:stream, and pwd and dk values, in either quote style.
 * An unclosed password element is left as it is, while an unclosed pwd value is hidden to the end
 * of the input.
 */
#include "core/xmpp/RedactSecrets.h"

#include <gtest/gtest.h>

#include <utility>
#include <vector>

TEST(RedactSecretsTest, HidesPasswordsAndLeavesTheRest) {
    // The rows below keep text that only looks like a secret: a SCRAM auth, an empty password
    // element, c on other elements, names that end in c or pwd, and c= inside another value.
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
        // What the server hands out.
        {"<iq type='result'><a xmlns='x:g:a' c='1234' e='1'/></iq>",
         "<iq type='result'><a xmlns='x:g:a' c='(hidden)' e='1'/></iq>"},
        {"<a c=\"12'34\" xmlns=\"x:g:a\">", "<a c=\"(hidden)\" xmlns=\"x:g:a\">"},
        {"<stream:stream from='d' c=' 4321' version='1.0'>",
         "<stream:stream from='d' c='(hidden)' version='1.0'>"},
        {"<iq><a xmlns='x:a' f='1' pwd='p&apos;w'/></iq><stream:stream spd='1' pwd='x'/>",
         "<iq><a xmlns='x:a' f='1' pwd='(hidden)'/></iq><stream:stream spd='1' pwd='(hidden)'/>"},
        {"<a xmlns='x:a' pwd='never closed", "<a xmlns='x:a' pwd='(hidden)"},
        // The key handed to the device, and shown by it.
        {"<stream:stream to='d' p='1' dk='k-1' version='1.0'><a xmlns='x:a' p='9' dk='k-2'/>",
         "<stream:stream to='d' p='1' dk='(hidden)' version='1.0'><a xmlns='x:a' p='9' "
         "dk='(hidden)'/>"},
        // A c that is no code, and names that only end in a secret's name.
        {"<iq><ping xmlns='urn:xmpp:ping' c='1'/><jingle xmlns='j:r' s='8000' c='2'/></iq>",
         "<iq><ping xmlns='urn:xmpp:ping' c='1'/><jingle xmlns='j:r' s='8000' c='2'/></iq>"},
        {"<a xmlns='x:g:a' abc='1' d='x c=1'/><r spwd='2'/>",
         "<a xmlns='x:g:a' abc='1' d='x c=1'/><r spwd='2'/>"},
        {"plain text", "plain text"},
    };
    // Each pair is the input line and the text expected back.
    for (const auto& [line, expected] : cases) {
        EXPECT_EQ(RedactSecrets(line), expected);
    }
}
