#pragma once

#include <gloox/stanzaextension.h>
#include <gloox/tag.h>

#include <string>

// The namespace of the RTP relay's rtpbridge protocol: in the custom filter, in the IQ
// dispatcher and in the relay request.
inline constexpr char kRelayNamespace[] = "x:rtp:bridge";

namespace gloox {

// Extension type of StanzaCustom. The library's own types end below ExtUser.
inline constexpr int ExtCustom = ExtUser + 1;

// The program's private stanza children: every stanza whose child matches the filter carries
// one StanzaCustom holding a copy of the matched element. It lives in namespace gloox beside
// the library's own extensions, which it is registered with.
class StanzaCustom : public StanzaExtension {
  public:
    StanzaCustom();
    explicit StanzaCustom(const Tag* matched);
    ~StanzaCustom() override;
    StanzaCustom(const StanzaCustom&) = delete;
    StanzaCustom& operator=(const StanzaCustom&) = delete;

    const std::string& filterString() const override;
    // The children of stanza that filterString() selects, in the same order; it evaluates only
    // the alternatives naming a child the stanza has (the whole filter is long to parse).
    static ConstTagList FindMatches(const Tag& stanza);
    StanzaExtension* newInstance(const Tag* tag) const override;
    // A clone of the held element, which the caller deletes (null when empty).
    Tag* tag() const override;
    StanzaExtension* clone() const override;

    // The held element, owned by this extension (null when empty).
    const Tag* element() const { return m_tag; }

  private:
    Tag* m_tag = nullptr;
};

}  // namespace gloox
