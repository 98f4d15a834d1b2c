// The custom children found without parsing the whole filter are those the whole filter
// selects, in its order.
#include <gloox/tag.h>
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "core/xmpp/StanzaCustom.h"

namespace {

// An empty xmlns leaves the child without a namespace attribute.
struct Child {
    std::string name, xmlns;
};

// stanza is the element name of the stanza to build; children are added under it in order.
struct Case {
    std::string stanza;
    std::vector<Child> children;
};

// Formats tags as name[xmlns] for the failure message.
std::string Names(const gloox::ConstTagList& tags) {
    std::string names;
    for (const gloox::Tag* tag : tags) {
        names += tag->name() + "[" + tag->xmlns() + "] ";
    }
    return names;
}

// The cases cover each stanza kind, a name with another alternative's namespace, one name with two
// alternatives, and a stanza with no children.
TEST(StanzaCustomTest, MatchesAreTheWholeFiltersMatches) {
    const std::vector<Case> cases = {
        {"iq", {{"offline", "xmpp:offline:file"}}},
        {"iq", {{"offline", "xmpp:room:file"}}},  // a name with another alternative's namespace
        {"iq", {{"offline", ""}}},
        {"iq", {{"room", "xmpp:room:file"}, {"error", "urn:ietf:params:xml:ns:xmpp-stanzas"}}},
        {"iq", {{"p", "x:d"}, {"p", "x:p"}, {"p", "x:z"}}},  // two alternatives of one name
        {"iq", {{"query", "xmpp:online:people"}, {"v", ""}}},
        {"iq", {{"v", "any"}, {"query", "jabber:iq:roster"}}},
        {"iq", {{"rtpbridge", kRelayNamespace}, {"h", "r:h"}}},
        {"iq", {}},
        {"message", {{"body", ""}, {"r", ""}, {"h", ""}, {"offline", "xmpp:offline:file"}}},
        {"presence", {{"i", ""}, {"v", ""}}},
        {"stream", {{"v", ""}}},
    };
    const gloox::StanzaCustom filter;
    for (const Case& test : cases) {
        gloox::Tag stanza(test.stanza);
        stanza.addAttribute("id", "x1");
        for (const Child& child : test.children) {
            // Each child is given an item child with text, so no custom child is an empty element.
            auto* tag = new gloox::Tag(&stanza, child.name);
            if (!child.xmlns.empty()) {
                tag->setXmlns(child.xmlns);
            }
            new gloox::Tag(tag, "item", "text");
        }
        // The expected list is what gloox finds by evaluating the full filter string on the same
        // stanza.
        const gloox::ConstTagList expected = stanza.findTagList(filter.filterString());
        EXPECT_EQ(gloox::StanzaCustom::FindMatches(stanza), expected)
            << stanza.xml() << "\nexpected " << Names(expected) << "got "
            << Names(gloox::StanzaCustom::FindMatches(stanza));
    }
}

}  // namespace
