#pragma once

#include <QByteArray>
#include <QMutex>
#include <QString>
#include <QThread>

#include <atomic>

class IXmppClient;
namespace audio {
class AudioDevice;
}

// Records the microphone during a call on a thread of its own: each 0.4 s buffer (6400 bytes of
// 8000 Hz 16-bit mono PCM) goes to the core, tagged with the peer's JID, from that thread.
// While muted the buffers are silence, so the peer hears the call go quiet, not break off.
class AudioInputThread : public QThread {
    Q_OBJECT

  public:
    static constexpr int BufferBytes = 6400;

    AudioInputThread(IXmppClient& client, audio::AudioDevice& device, QObject* parent = nullptr);
    ~AudioInputThread() override;

    // The peer's JID; set before start().
    void setPhoneNumber(const QString& jid) { phoneNumber_ = jid.toUtf8(); }
    void setMuted(bool muted) { muted_ = muted; }
    bool isMuted() const { return muted_; }
    // Ends the recording and the thread; no buffer reaches the core after it returns.
    void stopRecord();
    // Buffers handed to the core so far.
    int buffersSent() const { return sent_; }
    // Why the microphone could not be opened (empty while it is, or before the thread ran).
    QString captureError() const;

  signals:
    // The microphone could not be opened (sent from the thread; `why` is the device's reason).
    void captureFailed(const QString& why);

  protected:
    void run() override;

  private:
    IXmppClient& client_;
    audio::AudioDevice& device_;
    QByteArray phoneNumber_;
    std::atomic<bool> recording_{false};
    std::atomic<bool> muted_{false};
    std::atomic<int> sent_{0};
    mutable QMutex errorMutex_;
    QString captureError_;
};
