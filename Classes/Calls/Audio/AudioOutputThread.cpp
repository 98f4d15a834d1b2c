/*
 * The main thread hands decoded PCM to revVoiceData, which appends it to the ring. On its own
 * thread, run opens the speaker, and a 20 ms timer on the thread's event loop calls feed. feed
 * moves chunks of up to 4800 bytes from the ring while the speaker holds fewer than 3 × 4800 =
 * 14400 pending bytes. If the speaker cannot be opened, run signals playbackFailed and still
 * enters the loop, so stopPlayer's quit and wait behave the same.
 */
#include "Classes/Calls/Audio/AudioOutputThread.h"

#include <QLoggingCategory>
#include <QTimer>

#include <memory>

#include "platform/audio/AudioDevice.h"

namespace {

Q_LOGGING_CATEGORY(callAudio, "mireval.calls.audio", QtWarningMsg)

// How often the thread looks whether the speaker wants more.
constexpr int kFeedIntervalMs = 20;

}  // namespace

AudioOutputThread::AudioOutputThread(audio::AudioDevice& device, QObject* parent)
    : QThread(parent), device_(device) {}

AudioOutputThread::~AudioOutputThread() {
    stopPlayer();
}

void AudioOutputThread::revVoiceData(const QByteArray& samples) {
    // putData refuses an empty chunk or one of 1 MiB or more; a refused chunk is only logged,
    // never retried.
    if (!outputBuffer_.putData(samples.constData(), samples.size()))
        qCWarning(callAudio) << "voice buffer of" << samples.size() << "bytes dropped";
}

void AudioOutputThread::stopPlayer() {
    playing_ = false;
    quit();
    wait();
}

void AudioOutputThread::feed(audio::AudioPlayback& playback) {
    QByteArray buffer(BufferBytes, '\0');
    // For example, with 10000 bytes pending one more chunk is written, and the loop rechecks until
    // pending reaches 14400 or the ring runs out.
    while (playing_ && playback.pendingBytes() < BufferBytes * BuffersInFlight) {
        qsizetype copied = 0;
        // A dry ring leaves the speaker silent rather than repeating an old buffer.
        if (!outputBuffer_.getData(buffer.data(), BufferBytes, &copied))
            return;
        // Only whole 16-bit samples are written: 4799 bytes copied writes 4798, and the odd byte
        // is dropped, though played_ still counts all 4799.
        playback.write(buffer.left(copied - copied % 2));
        played_ += copied;
    }
}

void AudioOutputThread::run() {
    playing_ = true;
    QString error;
    std::unique_ptr<audio::AudioPlayback> playback =
        device_.startPlayback(audio::AudioFormat::call(), &error);
    if (!playback) {
        // A machine without a speaker still holds the call.
        qCWarning(callAudio) << "no speaker for the call:" << error;
        emit playbackFailed(error.isEmpty() ? QStringLiteral("no output") : error);
        exec();
        return;
    }
    // The timer lives on this thread's stack, so its timeouts, and therefore feed, run on this
    // thread.
    QTimer timer;
    QObject::connect(&timer, &QTimer::timeout, [&] { feed(*playback); });
    timer.start(kFeedIntervalMs);
    exec();
    timer.stop();
    // Cleared before the speaker stops so a feed still looping sees playing_ false and leaves.
    playing_ = false;
    playback->stop();
}
