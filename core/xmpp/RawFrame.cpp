/*
 * Builds one raw data frame in the layout that RawBlockSplitter parses.
 */
#include "core/xmpp/RawFrame.h"

#include "core/xmpp/RawBlockSplitter.h"

std::string MakeRawFrame(const gloox::Tag& stanza, const std::string& data) {
    if (data.size() > kMaxRawBlockSize) {
        return {};
    }
    std::string frame;
    const std::string xml = stanza.xml();
    // The four extra bytes are the two markers and the two length bytes.
    frame.reserve(xml.size() + data.size() + 4);
    frame += static_cast<char>(RawBlockSplitter::kFrameStart);
    frame += xml;
    frame += static_cast<char>(RawBlockSplitter::kDataStart);
    // A 300-byte block gives 0x01, then 0x2C.
    frame += static_cast<char>((data.size() >> 8) & 0xFF);
    frame += static_cast<char>(data.size() & 0xFF);
    frame += data;
    return frame;
}
