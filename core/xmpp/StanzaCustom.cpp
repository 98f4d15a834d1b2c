#include "core/xmpp/StanzaCustom.h"

namespace gloox {
namespace {

std::string BuildFilter() {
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
    std::string filter;
    for (const char* expression : kExpressions) {
        filter += expression;
        filter += '|';
    }
    filter += std::string("/iq/rtpbridge[@xmlns='") + kRelayNamespace + "']|";
    filter += "/iq/h[@xmlns='r:h']|/message/h|";
    return filter;
}

}  // namespace

StanzaCustom::StanzaCustom() : StanzaExtension(ExtCustom) {}

StanzaCustom::StanzaCustom(const Tag* matched)
    : StanzaExtension(ExtCustom), m_tag(matched != nullptr ? matched->clone() : nullptr) {}

StanzaCustom::~StanzaCustom() {
    delete m_tag;
}

const std::string& StanzaCustom::filterString() const {
    static const std::string filter = BuildFilter();
    return filter;
}

StanzaExtension* StanzaCustom::newInstance(const Tag* tag) const {
    return new StanzaCustom(tag);
}

Tag* StanzaCustom::tag() const {
    return m_tag != nullptr ? m_tag->clone() : nullptr;
}

StanzaExtension* StanzaCustom::clone() const {
    return new StanzaCustom(m_tag);
}

}  // namespace gloox
