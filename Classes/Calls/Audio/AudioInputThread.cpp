/*
 * run opens the microphone on this thread with a callback that pushes each buffer to the core for
 * the peer's JID. While muted, the callback swaps each buffer for zeros of the same length, and it
 * counts only pushes the core answers with 0. The thread then sits in its event loop until
 * stopRecord quits it. A failed open is logged, stored under errorMutex_ for captureError and
 * signalled, yet the loop still runs, so stopping works the same either way.
 */
#include "Classes/Calls/Audio/AudioInputThread.h"

#include <QLoggingCategory>

#include <memory>

#include "core/IXmppClient.h"
#include "platform/audio/AudioDevice.h"

namespace {

Q_LOGGING_CATEGORY(callAudio, "mireval.calls.audio", QtWarningMsg)

}  // namespace

AudioInputThread::AudioInputThread(IXmppClient& client, audio::AudioDevice& device, QObject* parent)
    : QThread(parent), client_(client), device_(device) {}

AudioInputThread::~AudioInputThread() {
    stopRecord();
}

QString AudioInputThread::captureError() const {
    QMutexLocker lock(&errorMutex_);
    return captureError_;
}

// Clearing recording_ first makes callbacks that arrive before the loop ends drop their buffers;
// wait returns only after run has stopped the capture.
void AudioInputThread::stopRecord() {
    recording_ = false;
    quit();
    wait();
}

void AudioInputThread::run() {
    recording_ = true;
    const QByteArray silence(BufferBytes, '\0');
    QString error;
    // Made on this thread, so the device delivers its buffers here.
    std::unique_ptr<audio::AudioCapture> capture = device_.startCapture(
        audio::AudioFormat::call(), BufferBytes,
        [this, &silence](const QByteArray& samples) {
            if (!recording_ || samples.isEmpty())
                return;
            // silence holds BufferBytes zeros, and left() trims it to the buffer's length, so a
            // 6400-byte buffer sends 6400 zero bytes.
            const QByteArray& sent = muted_ ? silence.left(samples.size()) : samples;
            if (client_.PushCallAudio(phoneNumber_.constData(), sent.constData(),
                                      static_cast<int>(sent.size())) == 0)
                ++sent_;
        },
        &error);
    if (!capture) {
        // A machine without a microphone still holds the call: the peer hears nothing.
        qCWarning(callAudio) << "no microphone for the call:" << error;
        const QString why = error.isEmpty() ? QStringLiteral("no input") : error;
        {
            QMutexLocker lock(&errorMutex_);
            captureError_ = why;
        }
        emit captureFailed(why);
    }
    // The capture's callbacks are delivered while this loop runs; capture stays alive on the stack
    // until the loop returns.
    exec();
    recording_ = false;
    if (capture)
        capture->stop();
}
