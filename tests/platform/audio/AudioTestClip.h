#pragma once

#include <QByteArray>
#include <QtEndian>

#include <cmath>

#include "platform/audio/AudioFormat.h"

namespace mireval::test {

// `seconds` of a tone at half of full scale (a different pitch per channel) with a little
// deterministic noise, so that any reordered, dropped or repeated sample shows.
inline QByteArray toneSamples(const audio::AudioFormat& format, double seconds) {
    const int frames = int(format.sampleRate * seconds);
    QByteArray samples(frames * format.bytesPerFrame(), Qt::Uninitialized);
    quint32 noise = 12345;
    for (int frame = 0; frame < frames; ++frame) {
        for (int channel = 0; channel < format.channels; ++channel) {
            noise = noise * 1103515245u + 12345u;
            const double pitch = 440.0 * (channel + 1);
            const double value = 16000.0 * std::sin(2 * M_PI * pitch * frame / format.sampleRate);
            const auto sample = qint16(value + int((noise >> 16) % 64) - 32);
            qToLittleEndian(sample, samples.data() + (frame * format.channels + channel) * 2);
        }
    }
    return samples;
}

}  // namespace mireval::test
