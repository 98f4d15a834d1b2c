/*
 * Forwards the core's call callbacks. A call request is posted as a notification, a missed call
 * goes to the sink, and each other event goes to the receiver when one is set. The stamp of the
 * last stamped request is kept, so a later missed call can carry its start time. Every text from
 * the core is copied into a QString first, and a null text becomes empty.
 */
#include "Classes/Bridges/AudioHandler.h"

#include <QByteArray>
#include <QLoggingCategory>
#include <QTimeZone>
#include <QVariantMap>

#include "Classes/Bridges/CallEventReceiver.h"
#include "Classes/Bridges/NotificationNames.h"
#include "platform/foundation/NotificationCenter.h"

namespace {

// Messages below warning are off by default in this category, so the info lines for call requests
// and failures appear only when logging rules enable them.
Q_LOGGING_CATEGORY(callBridge, "mireval.calls", QtWarningMsg)

QString text(const char* value) {
    return value != nullptr ? QString::fromUtf8(value) : QString();
}

}  // namespace

std::optional<QDateTime> AudioHandler::parseStamp(const QString& stamp) {
    // The format carries no zone, so the fields are read as local time and then relabelled as UTC
    // without shifting the clock reading. A text that does not match yields none.
    QDateTime time = QDateTime::fromString(stamp, QStringLiteral("yyyyMMdd'T'HH:mm:ss"));
    if (!time.isValid())
        return std::nullopt;
    time.setTimeZone(QTimeZone::utc());
    return time;
}

void AudioHandler::OnCallRequest(const char* peer, int sampleRate, int channels,
                                 const char* stamp) {
    qCInfo(callBridge) << "call request from" << text(peer) << "stamped" << text(stamp);
    QVariantMap info{
        {NoteKey::jidFrom, text(peer)}, {NoteKey::Srate, sampleRate}, {NoteKey::Channel, channels}};
    // A request without a stamp leaves the previous stamp in place, and its notification has no
    // "timeStamp" key.
    if (stamp != nullptr) {
        // The core's text lives only for this call.
        lastStamp_ = text(stamp);
        info.insert(NoteKey::timeStamp, lastStamp_);
    }
    foundation::NotificationCenter::defaultCenter().post(AudioRequestNotification, nullptr, info);
}

void AudioHandler::OnIsCallingRequest(const char* peer) {
    if (receiver_ != nullptr)
        receiver_->isCallingRequest(text(peer));
}

void AudioHandler::OnMissedCall(const char* peer) {
    if (!missedCallSink_)
        return;
    // If no stamp was ever seen, there is no start time. If the kept stamp fails to parse, the
    // current UTC time is used instead.
    std::optional<QDateTime> start;
    if (!lastStamp_.isEmpty())
        start = parseStamp(lastStamp_).value_or(QDateTime::currentDateTimeUtc());
    missedCallSink_(text(peer), start);
}

void AudioHandler::OnPeerOffline(const char* peer) {
    if (receiver_ != nullptr)
        receiver_->revUserOffline(text(peer));
}

void AudioHandler::OnIllegalUser(const char* user) {
    if (receiver_ != nullptr)
        receiver_->illegalUserCallBack(text(user));
}

void AudioHandler::OnPeerVersionTooLow(const char* user) {
    if (receiver_ != nullptr)
        receiver_->lowerVersionCallBack(text(user));
}

void AudioHandler::OnCallAccepted(const char* peer, int sampleRate, int channels) {
    if (receiver_ != nullptr)
        receiver_->revAudioRequestAccepted(text(peer), sampleRate, channels);
}

void AudioHandler::OnCallDeclined(const char* peer, int reason) {
    if (receiver_ != nullptr)
        receiver_->revDeclineAudioRequest(text(peer), reason);
}

void AudioHandler::OnHangUp(const char* peer) {
    if (receiver_ != nullptr)
        receiver_->voiceHangupCallBack(text(peer));
}

void AudioHandler::OnVoiceReady(const char* peer) {
    if (receiver_ != nullptr)
        receiver_->revVoiceGetReady(text(peer));
}

void AudioHandler::OnVoiceData(const char* tag, const char* data, int length) {
    // A buffer that is missing or whose length is zero or less is dropped. Any other buffer is
    // copied into the QByteArray before the receiver sees it.
    if (receiver_ != nullptr && data != nullptr && length > 0)
        receiver_->voiceDataCallBack(text(tag), QByteArray(data, length));
}

void AudioHandler::OnCallFailed(int reason) {
    qCInfo(callBridge) << "call failed, reason" << reason;
    if (receiver_ != nullptr)
        receiver_->callFailed(reason);
}
