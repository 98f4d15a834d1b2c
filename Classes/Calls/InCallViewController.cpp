/*
 * Runs the incoming call screen on top of the shared call view. It rings from load, answers
 * through the client and ends through the shared closing path. The hang-up and decline handlers
 * ignore events about any other peer, so a turned-away second caller cannot end this call. It
 * leaves the window by asking the call host.
 */
#include "Classes/Calls/InCallViewController.h"

#include <QLoggingCategory>

#include "Classes/Calls/CallHost.h"
#include "Classes/Calls/Audio/SystemSoundManager.h"
#include "core/IXmppClient.h"
#include "platform/uikit/Button.h"
#include "platform/uikit/Label.h"

namespace {

Q_LOGGING_CATEGORY(incomingCall, "mireval.calls.incoming", QtWarningMsg)

}  // namespace

InCallViewController::InCallViewController(CallServices services, QObject* parent)
    : CallViewController(std::move(services), parent) {}

void InCallViewController::viewDidLoad() {
    CallViewController::viewDidLoad();
    resetBottomButtonsAndBackgroundFrame(IncomingLayout);
    systemSoundManager_->revCallSoundStart(true);
    phoneLabel_->setText(displayNumber(numberPart()));
    // The ordinary call is disabled only for a user of the service who is not in the address book.
    gsmcallButton_->setEnabled(isInAddressBook_ || !isInMirCallContact_);
    services_.callState.set(CallStatus::Incoming);
}

void InCallViewController::callAccepted(uikit::Control*) {
    const QByteArray jid = phoneNumber_.toUtf8();
    const QByteArray address = ipAddress_.toUtf8();
    // A failed answer is only logged; the screen still switches to the in-call layout, hides the
    // notice and marks the history row Connected.
    const int result = services_.client.AcceptCall(jid.constData(), 8000, 1, address.constData());
    if (result != ResultOk)
        qCWarning(incomingCall) << "the call could not be answered:" << result;
    resetBottomButtonsAndBackgroundFrame(InCallLayout);
    hideNotice();
    setCallStatus(CallHistoryWriter::Connected);
    systemSoundManager_->revCallSoundStart(false);
}

void InCallViewController::callCanceled(uikit::Control* sender) {
    CallViewController::callCanceled(sender);
    closeCallView();
}

void InCallViewController::revAudioRequestAccepted(const QString&, int, int) {
    // This shows the first 11 characters of the peer's JID as they stand, not the masked display
    // number.
    phoneLabel_->setText(QStringLiteral("正在连接(%1)").arg(phoneNumber_.left(11)));
}

void InCallViewController::voiceHangupCallBack(const QString& peer) {
    if (!isCallPeer(peer))
        return;
    CallViewController::voiceHangupCallBack(peer);
    closeCallView();
}

void InCallViewController::revDeclineAudioRequest(const QString& peer, int) {
    if (!isCallPeer(peer))
        return;
    closeCallView();
}

void InCallViewController::revUserOffline(const QString& peer) {
    qCInfo(incomingCall).noquote() << QStringLiteral("出错，这里不应该进来，%1 不在线").arg(peer);
}

// Leaving the foreground declines the call exactly as the hang-up button does.
void InCallViewController::revHomeExit() {
    callCanceled(nullptr);
}

void InCallViewController::stopTone() {
    systemSoundManager_->revCallSoundStart(false);
}

void InCallViewController::dismissCallView() {
    services_.host.closeCallView();
}
