/*
 * Cuts framed data blocks out of received bytes. splitPieces puts held-back bytes in front, scans
 * for frame markers, and returns the text between frames and each framed stanza as separate
 * pieces. split joins those pieces and keeps their blocks in arrival order. takeBlock later claims
 * stored blocks by offset and size and discards the older ones.
 */
#include "core/xmpp/RawBlockSplitter.h"

#include "core/LeadingDecimal.h"

namespace {

// The number in the attribute written as name='N' or name="N" (0 when absent).
int AttributeNumber(const std::string& stanza, const std::string& name, bool* found = nullptr) {
    // The first occurrence of name= anywhere in the stanza is used. found reports whether it
    // exists, even when no number follows.
    const std::string key = name + "=";
    const size_t at = stanza.find(key);
    if (found != nullptr) {
        *found = at != std::string::npos;
    }
    const size_t digits = at + key.size() + 1;  // past the quote
    if (at == std::string::npos || digits >= stanza.size()) {
        return 0;
    }
    return LeadingDecimal(stanza.substr(digits));
}

size_t DataLength(const std::string& input, size_t lengthAt) {
    const auto high = static_cast<unsigned char>(input[lengthAt]);
    const auto low = static_cast<unsigned char>(input[lengthAt + 1]);
    // Two bytes 0x01 0x2C give 300.
    return (static_cast<size_t>(high) << 8) | low;
}

}  // namespace

std::string RawBlockSplitter::split(const std::string& received) {
    std::string xml;
    for (Piece& piece : splitPieces(received)) {
        xml += piece.xml;
        if (piece.framed) {
            m_rawBlocks.push_back(std::move(piece.block));
        }
    }
    return xml;
}

std::vector<RawBlockSplitter::Piece> RawBlockSplitter::splitPieces(const std::string& received) {
    std::string input;
    // Bytes held back last time go in front, so a frame split across reads is seen whole.
    input.swap(m_partialInput);
    input += received;

    std::vector<Piece> pieces;
    size_t prevXmlPos = 0;
    size_t tagBeginPos = 0;
    bool inFrame = false;
    size_t i = 0;
    while (i < input.size()) {
        const auto byte = static_cast<unsigned char>(input[i]);
        if (!inFrame && byte == kFrameStart) {
            inFrame = true;
            tagBeginPos = i;
        } else if (inFrame && byte == kDataStart) {
            if (i + 2 >= input.size()) {
                break;  // the length has not arrived yet
            }
            const size_t length = DataLength(input, i + 1);
            const size_t dataStart = i + 3;
            if (dataStart + length > input.size()) {
                break;  // the data has not arrived yet
            }
            if (tagBeginPos > prevXmlPos) {
                // For <a/> 0xFE <iq/> 0xFF 0x00 0x03 abc <b/>, the pieces are <a/>, then <iq/>
                // framed with abc, then <b/> from the tail.
                pieces.push_back({input.substr(prevXmlPos, tagBeginPos - prevXmlPos), false, {}});
            }
            std::string stanza = input.substr(tagBeginPos + 1, i - tagBeginPos - 1);
            RawBlock block = readBlock(stanza, input, dataStart, length);
            pieces.push_back({std::move(stanza), true, std::move(block)});
            // Jumping past the data keeps marker bytes inside the data from being read as frame
            // markers.
            i = dataStart + length;
            prevXmlPos = i;
            inFrame = false;
            continue;
        }
        ++i;
    }

    if (inFrame) {
        // Everything after the last complete frame waits, including the text in front of the open
        // frame, so none of it is returned now.
        m_partialInput = input.substr(prevXmlPos);
    } else if (pieces.empty()) {
        pieces.push_back({std::move(input), false, {}});
    } else if (prevXmlPos < input.size()) {
        pieces.push_back({input.substr(prevXmlPos), false, {}});
    }
    return pieces;
}

// The offset and size are read from the framed stanza alone: a stanza in front of the frame
// that happens to carry an offset must not give the block a wrong one.
RawBlock RawBlockSplitter::readBlock(const std::string& stanza, const std::string& input,
                                     size_t dataStart, size_t length) {
    RawBlock block;
    block.data = input.substr(dataStart, length);
    bool hasOffset = false;
    block.offset = AttributeNumber(stanza, "offset", &hasOffset);
    // Without an offset attribute the size is not read, so both stay 0.
    if (hasOffset) {
        block.size = AttributeNumber(stanza, "size");
    }
    return block;
}

int RawBlockSplitter::takeBlock(std::string& data, int offset, int size) {
    if (m_rawBlocks.empty()) {
        return 0;
    }
    for (auto it = m_rawBlocks.begin(); it != m_rawBlocks.end(); ++it) {
        if (it->offset == offset && it->size == size) {
            data = std::move(it->data);
            // With stored blocks (0,5), (5,5) and (10,5), asking for (5,5) leaves only (10,5).
            m_rawBlocks.erase(m_rawBlocks.begin(), std::next(it));
            break;
        }
    }
    return 1;
}
