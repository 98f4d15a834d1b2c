#pragma once

#include <list>
#include <string>
#include <vector>

// One data block that arrived framed inside the stream. offset and size come from the framed
// stanza's attributes of those names (0 when it has none).
struct RawBlock {
    int offset = 0;
    int size = 0;
    std::string data;
};

// Takes raw data blocks out of the received stream before the XML parser sees it. A frame is
// 0xFE, the XML of one stanza, 0xFF, a 16-bit big-endian length n and n data bytes; those four
// parts leave the stream, the stanza stays in it. An incomplete frame, and all input before it,
// wait for the next piece of input.
class RawBlockSplitter {
  public:
    static constexpr unsigned char kFrameStart = 0xFE;
    static constexpr unsigned char kDataStart = 0xFF;

    // A stretch of XML text to parse: the text between frames, or one framed stanza alone
    // together with the block that came with it.
    struct Piece {
        std::string xml;
        bool framed = false;
        RawBlock block;
    };

    // Takes the next piece of received bytes and returns the XML text to parse now (empty when
    // nothing can be parsed yet), storing the blocks. Input without a complete frame comes back
    // unchanged.
    std::string split(const std::string& received);
    // As split, with the text cut so that each framed stanza comes alone with its own block;
    // nothing is stored. Joined, the pieces' text is what split returns.
    std::vector<Piece> splitPieces(const std::string& received);

    // Hands over the first stored block with this offset and size, dropping it and every
    // older block. 0 when no block is stored; 1 otherwise, even when none matched (then data
    // is left as it was and nothing is dropped).
    int takeBlock(std::string& data, int offset, int size);

    const std::list<RawBlock>& blocks() const { return m_rawBlocks; }
    // Bytes held back because a frame in them is not complete yet.
    const std::string& partialInput() const { return m_partialInput; }

  private:
    static RawBlock readBlock(const std::string& stanza, const std::string& input, size_t dataStart,
                              size_t length);

    std::list<RawBlock> m_rawBlocks;
    std::string m_partialInput;
};
