#pragma once

#include <QDateTime>
#include <QString>

#include <functional>
#include <optional>

#include "core/IJingleHandler.h"

class CallEventReceiver;

// The application's receiver of the core's call events. A call request becomes an
// AudioRequestNotification (userInfo "jidFrom", "Srate", "Channel" and, for a request the
// server stored offline, "timeStamp"); a missed call goes to the missed-call sink; every other
// event goes to the call screen installed as receiver, and nowhere while there is none. Main
// thread (the core reports from its tick).
class AudioHandler : public IJingleHandler {
  public:
    // Records a missed call from `number`; `startTime` is that of the last offline request
    // seen, none when no request ever carried a stamp.
    using MissedCallSink =
        std::function<void(const QString& number, const std::optional<QDateTime>& startTime)>;

    // Makes `receiver` the target of the call events (null: none).
    void setReceiver(CallEventReceiver* receiver) { receiver_ = receiver; }
    CallEventReceiver* receiver() const { return receiver_; }
    void setMissedCallSink(MissedCallSink sink) { missedCallSink_ = std::move(sink); }
    // The stamp of the last call request that carried one (empty when none did).
    QString lastStamp() const { return lastStamp_; }

    // The stamp format of offline requests ("20260101T08:30:00", UTC).
    static std::optional<QDateTime> parseStamp(const QString& stamp);

    void OnCallRequest(const char* peer, int sampleRate, int channels, const char* stamp) override;
    void OnIsCallingRequest(const char* peer) override;
    void OnMissedCall(const char* peer) override;
    void OnPeerOffline(const char* peer) override;
    void OnIllegalUser(const char* user) override;
    void OnPeerVersionTooLow(const char* user) override;
    void OnCallAccepted(const char* peer, int sampleRate, int channels) override;
    void OnCallDeclined(const char* peer, int reason) override;
    void OnHangUp(const char* peer) override;
    void OnVoiceReady(const char* peer) override;
    void OnVoiceData(const char* tag, const char* data, int length) override;
    void OnCallFailed(int reason) override;

  private:
    CallEventReceiver* receiver_ = nullptr;
    MissedCallSink missedCallSink_;
    QString lastStamp_;
};
