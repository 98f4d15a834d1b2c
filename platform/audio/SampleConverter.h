#pragma once

#include <QByteArray>

#include "platform/audio/AudioFormat.h"

namespace audio {

// Samples of one format turned into another, so that a recording made at any rate and channel
// count can be used where the program needs its own format: the channels are mixed into one
// (their mean) and spread to each channel wanted, and the rate is changed by interpolating
// between neighbouring samples (a higher rate) or by averaging the samples each new one spans
// (a lower rate, which keeps what lies above the new rate's range from folding back into it).
class SampleConverter {
  public:
    // `samples` in `from` as `to`; the same bytes when the formats are equal, empty when either
    // is not valid.
    static QByteArray convert(const QByteArray& samples, const AudioFormat& from,
                              const AudioFormat& to);
};

}  // namespace audio
