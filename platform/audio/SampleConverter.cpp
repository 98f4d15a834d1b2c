/*
 * Converts 16-bit little-endian PCM between formats in two passes. mixedFrames reduces each input
 * frame to one mono value. convert then walks the output frames, reads that mono signal at
 * fractional input positions through interpolated or averaged, rounds and clamps the result to 16
 * bits, and writes the same value into every output channel.
 */
#include "platform/audio/SampleConverter.h"

#include <QtEndian>

#include <algorithm>
#include <cmath>
#include <vector>

namespace audio {

namespace {

// One value per frame: the mean of its channels.
std::vector<double> mixedFrames(const QByteArray& samples, const AudioFormat& format) {
    // Integer division drops a trailing partial frame; for example, 10 bytes of stereo (4 bytes a
    // frame) give 2 frames.
    const qsizetype frames = samples.size() / format.bytesPerFrame();
    std::vector<double> mixed(size_t(frames), 0.0);
    const char* data = samples.constData();
    for (qsizetype frame = 0; frame < frames; ++frame) {
        double sum = 0;
        for (int channel = 0; channel < format.channels; ++channel)
            sum += qFromLittleEndian<qint16>(data + (frame * format.channels + channel) * 2);
        mixed[size_t(frame)] = sum / format.channels;
    }
    return mixed;
}

// The value of the signal at position `at` (in frames of `mixed`), between its neighbours.
double interpolated(const std::vector<double>& mixed, double at) {
    const auto below = size_t(std::floor(at));
    // The last frame serves as its own right neighbour, so positions past it repeat its value
    // instead of reading beyond the vector.
    const size_t above = std::min(below + 1, mixed.size() - 1);
    // For example, at 2.25 gives 0.75 of frame 2 plus 0.25 of frame 3.
    const double fraction = at - double(below);
    return mixed[below] * (1 - fraction) + mixed[above] * fraction;
}

// The mean of the frames of `mixed` from `start` up to `end`, in frames.
double averaged(const std::vector<double>& mixed, double start, double end) {
    const auto first = size_t(std::floor(start));
    // Partly covered frames count whole: start 1.5 and end 3.5 average frames 1, 2 and 3; an end
    // past the data is cut at the last frame.
    const size_t last = std::min(mixed.size(), size_t(std::ceil(end)));
    double sum = 0;
    for (size_t frame = first; frame < last; ++frame)
        sum += mixed[frame];
    // A span that holds no frame falls back to the frame at start, clamped to the last one.
    return last > first ? sum / double(last - first) : mixed[std::min(first, mixed.size() - 1)];
}

}  // namespace

QByteArray SampleConverter::convert(const QByteArray& samples, const AudioFormat& from,
                                    const AudioFormat& to) {
    if (!from.isValid() || !to.isValid())
        return {};
    if (from == to)
        return samples;
    const std::vector<double> mixed = mixedFrames(samples, from);
    if (mixed.empty())
        return {};
    // For example, 48000 to 16000 gives a step of 3, so output frame k averages input frames 3k to
    // 3k+2; 8000 to 16000 gives 0.5 and interpolates at half-frame positions.
    const double step = double(from.sampleRate) / to.sampleRate;  // input frames per output frame
    // Input frames scaled by the rate ratio and rounded: 1000 frames from 44100 to 48000 give
    // 1088.4, so 1088.
    const auto frames = qsizetype(std::llround(double(mixed.size()) / step));
    QByteArray converted(frames * to.bytesPerFrame(), Qt::Uninitialized);
    char* out = converted.data();
    for (qsizetype frame = 0; frame < frames; ++frame) {
        const double at = double(frame) * step;
        // A step of exactly 1 (a change of channels only) interpolates at whole positions, so the
        // fraction is 0 and the values pass unchanged.
        const double value = step > 1 ? averaged(mixed, at, at + step) : interpolated(mixed, at);
        // Clamped before narrowing so loud mixes saturate instead of wrapping around.
        const auto sample = qint16(std::clamp(std::lround(value), -32768L, 32767L));
        for (int channel = 0; channel < to.channels; ++channel)
            qToLittleEndian(sample, out + (frame * to.channels + channel) * 2);
    }
    return converted;
}

}  // namespace audio
