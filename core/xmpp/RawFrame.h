#pragma once

#include <gloox/tag.h>

#include <string>

// The largest data block one frame carries (its length is a 16-bit number).
inline constexpr size_t kMaxRawBlockSize = 65535;

// The bytes of one raw data frame: 0xFE, the stanza's XML, 0xFF, the data length as 16 bits
// big-endian, the data. Empty when data is longer than kMaxRawBlockSize. The frame goes out
// with ExtendedClient::sendRaw under the stanza's id.
std::string MakeRawFrame(const gloox::Tag& stanza, const std::string& data);
