/*
 * Wraps another audio device so that a call's timing can be read back from a log. Capture buffers
 * are logged as they are handed on. Playbacks started off the main thread are wrapped in
 * TimedPlayback, which scans the 16-bit little-endian samples it is given for tone bursts and
 * keeps each burst's start as a byte offset. An onset is logged as played once the wrapped
 * playback's played time, converted to bytes, has passed it. markedMicrophone builds the matching
 * input: silence with sine bursts at burstStart positions, their pitches taking turns. log
 * serialises lines from every thread through one mutex.
 */
#include "tests/support/window/TimingAudioDevice.h"

#include <QCoreApplication>
#include <QThread>
#include <QtEndian>

#include <cmath>
#include <ctime>
#include <vector>

namespace {

// 10 ms windows of 8000 Hz sound: a burst's start is found to within one.
constexpr int kWindowSamples = 80;
constexpr double kRate = 8000;
constexpr double kAmplitude = 12000;
// A window is loud above this RMS, and a burst when one pitch holds most of its energy.
constexpr double kLoudRms = 1500;
// A pitch's share is its Goertzel power measured against the window's energy; more than half marks
// the window as a burst of that pitch.
constexpr double kPitchShare = 0.5;
// Within a loud window, the burst starts at the first sample this far from zero.
constexpr int kOnsetLevel = 1000;

// Plays through `playback` and logs when the first sample of each burst it was given has been
// played: looked at whenever the feeding thread asks for the queue's length or writes.
class TimedPlayback : public audio::AudioPlayback {
  public:
    // Takes ownership of the wrapped playback; `device` is held by reference and has to outlive
    // this object.
    TimedPlayback(std::unique_ptr<audio::AudioPlayback> playback, TimingAudioDevice& device)
        : playback_(std::move(playback)), device_(device) {}

    void write(const QByteArray& samples) override {
        // Scanning before forwarding means a burst's offset is known before any of its bytes can
        // be played; notePlayed afterwards logs any onset already passed.
        scan(samples);
        playback_->write(samples);
        given_ += samples.size();
        notePlayed();
    }
    qint64 playedMicroseconds() const override { return playback_->playedMicroseconds(); }
    qint64 pendingBytes() const override {
        // pendingBytes is const in the interface, but checking for played onsets removes them from
        // onsets_; this call and write are the only points where a played burst is noticed, so the
        // logged time lags the real play by up to the caller's polling gap.
        const_cast<TimedPlayback*>(this)->notePlayed();
        return playback_->pendingBytes();
    }
    void setVolume(double volume) override { playback_->setVolume(volume); }
    void stop() override {
        playback_->stop();
        // The total number of bytes given is logged when the playback stops.
        device_.log("received " + QByteArray::number(given_));
    }

  private:
    struct Onset {
        int pitch;
        // Position of the burst's first loud sample, counted in bytes over everything written to
        // this playback.
        qint64 offset;  // bytes
    };

    // Finds the bursts that start in `samples`, window by window.
    void scan(const QByteArray& samples) {
        const auto* data = reinterpret_cast<const qint16*>(samples.constData());
        // A window can span two writes, because window_ carries over between calls; an odd
        // trailing byte is ignored by size() / 2.
        for (qsizetype n = 0; n < samples.size() / 2; ++n) {
            window_.push_back(qFromLittleEndian(data[n]));
            if (int(window_.size()) == kWindowSamples) {
                scanWindow();
                // Each 80-sample window advances the byte position by 160.
                windowStart_ += 2 * kWindowSamples;
                window_.clear();
            }
        }
    }

    void scanWindow() {
        double energy = 0;
        for (const qint16 x : window_)
            energy += double(x) * x;
        // The window's energy is compared against 80 × 1500², that is, an RMS below 1500; a quiet
        // window ends any burst, so the next loud window can start a new onset.
        if (energy < kWindowSamples * kLoudRms * kLoudRms) {
            inBurst_ = false;
            return;
        }
        // Only the first loud window of a burst is tested; later windows of the same burst are
        // skipped until a quiet window comes.
        if (inBurst_)
            return;
        for (int pitch = 0; pitch < TimingAudioDevice::PitchCount; ++pitch) {
            // The Goertzel coefficient 2cos(2πf/8000): for 700 Hz it is 2cos(0.55) ≈ 1.70.
            const double coefficient =
                2 * std::cos(2 * M_PI * TimingAudioDevice::BurstPitches[pitch] / kRate);
            double s1 = 0;
            double s2 = 0;
            for (const qint16 x : window_) {
                const double s0 = x + coefficient * s1 - s2;
                s2 = s1;
                s1 = s0;
            }
            // The squared magnitude of the window's frequency component at this pitch.
            const double power = s1 * s1 + s2 * s2 - coefficient * s1 * s2;
            // For a pure sine of amplitude A filling all N samples, power ≈ (N·A/2)² and energy ≈
            // N·A²/2, so 2·power/(N·energy) ≈ 1; energy at other frequencies lowers the share.
            if (2 * power / (kWindowSamples * energy) > kPitchShare) {
                int first = 0;
                // The onset is the first sample of magnitude 1000 or more, or the last sample when
                // none comes earlier: a burst that rises at sample 30 of the window starting at
                // byte 1600 gets offset 1660.
                while (first < kWindowSamples - 1 && std::abs(window_[first]) < kOnsetLevel)
                    ++first;
                onsets_.push_back({pitch, windowStart_ + 2 * first});
                // inBurst_ is set only on a pitch match, so a loud window with no matching pitch
                // leaves the next window to be tested again.
                inBurst_ = true;
                return;
            }
        }
    }

    void notePlayed() {
        // Played time is converted to bytes in the call audio format; an onset counts as played
        // once its offset lies below that count.
        const qint64 played =
            audio::AudioFormat::call().bytesForMicroseconds(playback_->playedMicroseconds());
        // Onsets are appended in scanning order, so offsets rise along the vector and checking
        // only the front is enough.
        while (!onsets_.empty() && onsets_.front().offset < played) {
            const Onset onset = onsets_.front();
            onsets_.erase(onsets_.begin());
            device_.log("played " + QByteArray::number(onset.pitch) + " " +
                        QByteArray::number(onset.offset) + " " +
                        QByteArray::number(TimingAudioDevice::now()));
        }
    }

    std::unique_ptr<audio::AudioPlayback> playback_;
    TimingAudioDevice& device_;
    std::vector<qint16> window_;
    qint64 windowStart_ = 0;
    qint64 given_ = 0;
    bool inBurst_ = false;
    std::vector<Onset> onsets_;
};

}  // namespace

QByteArray TimingAudioDevice::markedMicrophone(double seconds) {
    const int count = int(kRate * seconds);
    // Two bytes per sample, all zero, which is silence.
    QByteArray samples(count * 2, '\0');
    // Bursts are added while one fits whole: for 2 seconds they start at 0.05, 0.95 and 1.85 s,
    // and the next, at 2.75 s, is left out.
    for (int burst = 0; burstStart(burst) + BurstSeconds <= seconds; ++burst) {
        const double pitch = BurstPitches[burst % PitchCount];
        // The start is rounded to the nearest sample: burst 1 at 0.95 s starts at sample 7600.
        const int start = int(std::lround(burstStart(burst) * kRate));
        for (int n = 0; n < int(BurstSeconds * kRate); ++n)
            qToLittleEndian(qint16(kAmplitude * std::sin(2 * M_PI * pitch * n / kRate)),
                            samples.data() + 2 * (start + n));
    }
    return samples;
}

TimingAudioDevice::TimingAudioDevice(std::unique_ptr<audio::AudioDevice> device,
                                     const QString& logPath)
    : device_(std::move(device)), file_(std::fopen(logPath.toLocal8Bit().constData(), "a")) {}

TimingAudioDevice::~TimingAudioDevice() {
    if (file_ != nullptr)
        std::fclose(file_);
}

qint64 TimingAudioDevice::now() {
    timespec time{};
    clock_gettime(CLOCK_MONOTONIC, &time);
    return qint64(time.tv_sec) * 1000000000 + time.tv_nsec;
}

void TimingAudioDevice::log(const QByteArray& line) {
    // The capture callback and the playback-feeding thread can both log, so writes are serialised.
    QMutexLocker lock(&mutex_);
    if (file_ == nullptr)
        return;
    std::fprintf(file_, "%s\n", line.constData());
    std::fflush(file_);
}

bool TimingAudioDevice::hasInput() const {
    return device_->hasInput();
}

std::unique_ptr<audio::AudioCapture> TimingAudioDevice::startCapture(
    const audio::AudioFormat& format, int bufferBytes, audio::AudioCapture::BufferHandler handler,
    QString* error) {
    // A shared counter, so copies of the handler lambda all count the same buffers, from 0.
    auto pushed = std::make_shared<int>(0);
    std::unique_ptr<audio::AudioCapture> capture = device_->startCapture(
        format, bufferBytes,
        [this, pushed, handler = std::move(handler)](const QByteArray& samples) {
            log("pushed " + QByteArray::number((*pushed)++) + " " + QByteArray::number(now()));
            handler(samples);
        },
        error);
    // The backend's clock started as it made the capture.
    if (capture)
        log("capture " + QByteArray::number(now()));
    return capture;
}

std::unique_ptr<audio::AudioPlayback> TimingAudioDevice::startPlayback(
    const audio::AudioFormat& format, QString* error) {
    std::unique_ptr<audio::AudioPlayback> playback = device_->startPlayback(format, error);
    // A call playback is recognised only by being started off the main thread; without an
    // application instance, no playback is wrapped.
    const bool ofCall = QCoreApplication::instance() != nullptr &&
                        QThread::currentThread() != QCoreApplication::instance()->thread();
    if (!playback || !ofCall)
        return playback;
    return std::make_unique<TimedPlayback>(std::move(playback), *this);
}
