/*
 * Turns one fixed list of private message, presence and IQ child paths, plus the relay's rtpbridge
 * path, into both the filter string the library reads and a quick matcher. Alternatives() splits
 * each path once into its stanza name and child name. filterString() joins the paths with '|'.
 * FindMatches() uses the split names to skip paths that cannot match. Each StanzaCustom owns its
 * own clone of one matched element: it deletes that clone when destroyed, and tag() and clone()
 * each hand out fresh copies.
 */
#include "core/xmpp/StanzaCustom.h"

#include <vector>

namespace gloox {
namespace {

// One alternative of the filter, with the stanza and child names it selects.
struct Alternative {
    std::string expression, stanza, child;
};

std::vector<Alternative> BuildAlternatives() {
    static const char* const kExpressions[] = {
        "/message/r",
        "/message/v",
        "/message/f",
        "/message/c",
        "/message/l",
        "/message/i",
        "/message/t",
        "/message/s",
        "/message/a",
        "/message/rd",
        "/message/rh",
        "/message/rv",
        "/message/re",
        "/message/ui",
        "/message/rtp",
        "/message/jingle",
        "/message/ic",
        "/message/cl",
        "/message/nc",
        "/presence/i",
        "/iq/query[@xmlns='xmpp:offline:file']",
        "/iq/offline[@xmlns='xmpp:offline:file']",
        "/iq/query[@xmlns='xmpp:online:people']",
        "/iq/query[@xmlns='xmpp:user:registered']",
        "/iq/room[@xmlns='xmpp:room:file']",
        "/iq/q[@xmlns='x:r']",
        "/iq/q[@xmlns='x:r:m']",
        "/iq/q[@xmlns='x:r:i']",
        "/iq/q[@xmlns='x:r:s']",
        "/iq/q[@xmlns='google:jingleinfo']",
        "/iq/r[@xmlns='x:s:m']",
        "/iq/r[@xmlns='x:d:m']",
        "/iq/a[@xmlns='x:a']",
        "/iq/a[@xmlns='x:g:a']",
        "/iq/o[@xmlns='x:f:d']",
        "/iq/v",
        "/iq/m",
        "/iq/nn",
        "/iq/ns",
        "/iq/jingle",
        "/iq/p[@xmlns='x:p']",
        "/iq/p[@xmlns='x:a']",
        "/iq/p[@xmlns='x:d']",
    };
    std::vector<std::string> expressions(std::begin(kExpressions), std::end(kExpressions));
    expressions.push_back(std::string("/iq/rtpbridge[@xmlns='") + kRelayNamespace + "']");
    expressions.push_back("/iq/h[@xmlns='r:h']");
    expressions.push_back("/message/h");
    std::vector<Alternative> alternatives;
    for (const std::string& expression : expressions) {
        // For "/iq/q[@xmlns='x:r']", find('/', 1) is 3, so childStart is 4, childEnd is 5, the
        // stanza is "iq" and the child is "q". For "/message/r" there is no '[', so childEnd is
        // npos and substr takes the rest, "r".
        const size_t childStart = expression.find('/', 1) + 1;
        const size_t childEnd = expression.find('[', childStart);
        alternatives.push_back({expression, expression.substr(1, childStart - 2),
                                expression.substr(childStart, childEnd - childStart)});
    }
    return alternatives;
}

const std::vector<Alternative>& Alternatives() {
    // A function-local static, so the list is parsed once, on first use, and every later call
    // shares it.
    static const std::vector<Alternative> alternatives = BuildAlternatives();
    return alternatives;
}

std::string BuildFilter() {
    std::string filter;
    for (const Alternative& alternative : Alternatives()) {
        filter += alternative.expression;
        filter += '|';
    }
    return filter;
}

}  // namespace

StanzaCustom::StanzaCustom() : StanzaExtension(ExtCustom) {}

// The extension keeps its own copy, so the matched tag may be freed after this returns; a null tag
// gives an empty extension.
StanzaCustom::StanzaCustom(const Tag* matched)
    : StanzaExtension(ExtCustom), m_tag(matched != nullptr ? matched->clone() : nullptr) {}

StanzaCustom::~StanzaCustom() {
    delete m_tag;
}

const std::string& StanzaCustom::filterString() const {
    static const std::string filter = BuildFilter();
    return filter;
}

ConstTagList StanzaCustom::FindMatches(const Tag& stanza) {
    ConstTagList matches;
    for (const Alternative& alternative : Alternatives()) {
        // Several paths share a child name (q, p, a, r) and differ only in xmlns; each one with a
        // matching name is evaluated, and findTagList keeps only the children it selects, appended
        // in list order.
        if (alternative.stanza == stanza.name() && stanza.findChild(alternative.child) != nullptr) {
            matches.splice(matches.end(), stanza.findTagList(alternative.expression));
        }
    }
    return matches;
}

StanzaExtension* StanzaCustom::newInstance(const Tag* tag) const {
    return new StanzaCustom(tag);
}

Tag* StanzaCustom::tag() const {
    return m_tag != nullptr ? m_tag->clone() : nullptr;
}

StanzaExtension* StanzaCustom::clone() const {
    // Goes through the cloning constructor, so the copy owns a separate element and the two
    // destructors never free the same tag.
    return new StanzaCustom(m_tag);
}

}  // namespace gloox
