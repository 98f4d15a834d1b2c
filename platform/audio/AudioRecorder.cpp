/*
 * Records an audio device's capture into a WAV file through WavWriter, metering each buffer as it
 * passes. prepareToRecord opens the file once, and record() starts a capture whose buffers go to
 * take(). pause() drops the capture but keeps the file open, and stop() finishes the file and
 * reports. An interruption drops only the capture, so the same file can continue.
 */
#include "platform/audio/AudioRecorder.h"

#include <QtEndian>

#include <cmath>

#include "platform/audio/AudioDevice.h"

namespace audio {

namespace {

constexpr qint64 kBufferMicroseconds = 50000;
constexpr float kSilenceDecibels = -160.0F;

float decibels(double ratio) {
    // Takes 20·log10 of the ratio to full scale, floored at -160: e.g. 0.5 gives about -6.02 dB,
    // while 0 or anything below 1e-8 gives -160.
    return ratio > 0 ? qMax(kSilenceDecibels, float(20.0 * std::log10(ratio))) : kSilenceDecibels;
}

}  // namespace

AudioRecorder::AudioRecorder(QString path, const AudioFormat& format, AudioDevice* device)
    : path_(std::move(path)), format_(format), device_(device) {}

AudioRecorder::~AudioRecorder() {
    // The capture goes first so no buffer reaches the writer after the file is finished.
    capture_.reset();
    writer_.finish();
}

bool AudioRecorder::prepareToRecord(QString* error) {
    return writer_.isOpen() || writer_.open(path_, format_, error);
}

bool AudioRecorder::record(QString* error) {
    if (capture_ != nullptr) {
        return true;
    }
    if (!prepareToRecord(error)) {
        return false;
    }
    const int bufferBytes = int(format_.bytesForMicroseconds(kBufferMicroseconds));
    capture_ = device().startCapture(
        format_, bufferBytes, [this](const QByteArray& samples) { take(samples); }, error);
    if (capture_ != nullptr) {
        capture_->setInterruptionHandler([this] { interrupt(); });
    }
    return capture_ != nullptr;
}

void AudioRecorder::pause() {
    capture_.reset();
}

void AudioRecorder::stop() {
    if (!writer_.isOpen()) {
        capture_.reset();
        return;
    }
    capture_.reset();
    finish(writer_.finish());
}

double AudioRecorder::currentTime() const {
    return double(writer_.dataBytes()) / double(format_.bytesPerSecond());
}

void AudioRecorder::take(const QByteArray& samples) {
    meter(samples);
    // A failed write ends recording at once: the capture is dropped, the file is closed and the
    // handler is told false.
    if (!writer_.append(samples)) {
        capture_.reset();
        writer_.finish();
        finish(false);
    }
}

void AudioRecorder::meter(const QByteArray& samples) {
    // Reads 16-bit little-endian samples of every channel alike, and an odd trailing byte is
    // ignored. Dividing by 32768 puts -32768 at 0 dB.
    const qsizetype count = samples.size() / 2;
    if (count == 0) {
        return;
    }
    double sumOfSquares = 0;
    int peak = 0;
    for (qsizetype i = 0; i < count; ++i) {
        const int sample = qFromLittleEndian<qint16>(samples.constData() + 2 * i);
        sumOfSquares += double(sample) * sample;
        peak = qMax(peak, std::abs(sample));
    }
    averagePower_ = decibels(std::sqrt(sumOfSquares / double(count)) / 32768.0);
    peakPower_ = decibels(peak / 32768.0);
}

void AudioRecorder::interrupt() {
    capture_.reset();
    // A copy: the handler may drop this recorder.
    if (const std::function<void()> interrupted = interrupted_) {
        interrupted();
    }
}

void AudioRecorder::finish(bool successfully) {
    // A copy: the handler may drop this recorder.
    if (const FinishedHandler finished = finished_) {
        finished(successfully);
    }
}

AudioDevice& AudioRecorder::device() const {
    return device_ != nullptr ? *device_ : AudioDevice::current();
}

}  // namespace audio
