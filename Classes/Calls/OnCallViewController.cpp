/*
 * Runs the outgoing call screen. On load it either places the call through the client with the
 * dialling tone or, when the peer's version is too old, offers only the ordinary phone call.
 * Client events then reshape the screen for an answer, a decline, busy, offline, an old version, a
 * number that is not a user, or the tone's timeout. Several of these leave the screen open with
 * the hang-up button retitled and tagged kEndTag. The screen ends through closeCallView and leaves
 * by dismissing itself as a modal screen.
 */
#include "Classes/Calls/OnCallViewController.h"

#include <QLoggingCategory>

#include "Classes/Calls/CallHost.h"
#include "Classes/Calls/Audio/SystemSoundManager.h"
#include "core/IXmppClient.h"
#include "platform/uikit/Button.h"
#include "platform/uikit/Label.h"

namespace {

Q_LOGGING_CATEGORY(outgoingCall, "mireval.calls.outgoing", QtWarningMsg)

// The hang-up button once the call could not be placed.
constexpr int kEndTag = 1;

}  // namespace

OnCallViewController::OnCallViewController(CallServices services, QObject* parent)
    : CallViewController(std::move(services), parent) {}

void OnCallViewController::viewDidLoad() {
    CallViewController::viewDidLoad();
    InCallViewsHidden(false);
    hideNotice();
    const QString number = numberPart();
    // An empty number is only logged; the call is still attempted with the full JID.
    if (number.isEmpty())
        qCInfo(outgoingCall) << "illegal phone numbers in onCallViewController.";
    if (isNeedUpdateVersion_ && isInMirCallContact_) {
        // The peer's program cannot take the call: only the ordinary call is offered.
        InCallViewsHidden(true);
        showNotice(QStringLiteral("对方Mireval版本过低"));
        acceptCallButton_->setHidden(true);
        // Without the ordinary call, no layout is chosen here, and the accept button stays hidden.
        if (isCanUseSystemCall_) {
            gsmcallButton_->setEnabled(true);
            resetBottomButtonsAndBackgroundFrame(SystemCallLayout);
        }
    } else {
        gsmcallButton_->setEnabled(isInAddressBook_ || !isInMirCallContact_);
        resetBottomButtonsAndBackgroundFrame(InCallLayout);
        const QByteArray jid = phoneNumber_.toUtf8();
        const QByteArray address = ipAddress_.toUtf8();
        const int result =
            services_.client.StartCall(jid.constData(), 8000, 1, address.constData());
        // The dialling tone starts only when the call was placed. A failure is only logged, and
        // the screen stays up with nothing sounding.
        if (result != ResultOk)
            qCWarning(outgoingCall).noquote() << QStringLiteral("呼叫出错，代号(%1)").arg(result);
        else
            systemSoundManager_->diallingToneSoundStart(true);
    }
    // A peer on an old version is shown with its unmasked number in brackets; otherwise the masked
    // number follows the calling text.
    phoneLabel_->setText(isNeedUpdateVersion_
                             ? QStringLiteral("(%1)").arg(number)
                             : QStringLiteral("正在呼叫(%1)").arg(displayNumber(number)));
    // This makes the sound manager report to this screen.
    systemSoundManager_->setDelegate(this);
    setCallStatus(CallHistoryWriter::Outgoing);
    services_.callState.set(CallStatus::Outgoing);
}

void OnCallViewController::callAccepted(uikit::Control* sender) {
    // Only the accept button in its ordinary-call role (tag SystemCallTag) acts; a null sender or
    // any other tag does nothing.
    if (sender == nullptr || sender->tag() != SystemCallTag)
        return;
    openSystemCall(QStringLiteral("illegal phone numbers in system phone call."));
    // Once the ordinary call is opened, the voice call is hung up and the screen closes.
    callCanceled(sender);
}

void OnCallViewController::callCanceled(uikit::Control*) {
    // The voice threads are stopped only while isNeedHandup_ is set; revUserOffline clears it.
    if (isNeedHandup_)
        stopAudio();
    // Before the answer too: the peer's ringing ends with a hang-up.
    const QByteArray jid = phoneNumber_.toUtf8();
    services_.client.HangUpCall(jid.constData());
    closeCallView();
}

void OnCallViewController::revAudioRequestAccepted(const QString& peer, int, int) {
    phoneLabel_->setText(QStringLiteral("正在连接(%1)").arg(peer));
    systemSoundManager_->diallingToneSoundStart(false);
}

void OnCallViewController::voiceHangupCallBack(const QString& peer) {
    if (!isCallPeer(peer))
        return;
    CallViewController::voiceHangupCallBack(peer);
    closeCallView();
}

void OnCallViewController::revDeclineAudioRequest(const QString& peer, int reason) {
    if (!isCallPeer(peer))
        return;
    turnOnIncallTip(false);
    // Any reason other than busy closes the screen at once.
    if (reason == CallDeclinedBusy) {
        // Busy with another call: say so and let the user end the screen.
        systemSoundManager_->diallingToneSoundStart(false);
        InCallViewsHidden(true);
        phoneLabel_->setText(QStringLiteral("(%1)").arg(displayNumber(numberPart())));
        showNotice(QStringLiteral("对方正在通话中"));
        cancelButton_->setTitle(QStringLiteral("结束"));
        // callCanceled does not read this tag, so the retitled button still hangs up and closes.
        cancelButton_->setTag(kEndTag);
        return;
    }
    closeCallView();
}

void OnCallViewController::revUserOffline(const QString&) {
    turnOnIncallTip(false);
    cityLabel_->setText(displayNumber(numberPart()));
    phoneLabel_->setText(QString());
    systemSoundManager_->diallingToneSoundStart(false);
    systemSoundManager_->playNotArrivedTone();
    // This is cleared so that a later cancel does not stop voice threads for a call that never
    // connected.
    isNeedHandup_ = false;
    InCallViewsHidden(true);
    showNotice(QStringLiteral("对方不在线"));
    if (isCanUseSystemCall_)
        resetBottomButtonsAndBackgroundFrame(SystemCallLayout);
    cancelButton_->setTitle(QStringLiteral("结束"));
    cancelButton_->setTag(kEndTag);
}

void OnCallViewController::lowerVersionCallBack(const QString& number) {
    turnOnIncallTip(false);
    systemSoundManager_->diallingToneSoundStart(false);
    noticLabel_->setLineBreakMode(uikit::LineBreakMode::WordWrap);
    showNotice(QStringLiteral("对方Mireval版本过低"));
    // With the ordinary call available, the bar offers it and the number is shown unmasked;
    // otherwise only hang-up remains and the number is masked.
    if (isCanUseSystemCall_) {
        phoneLabel_->setText(QStringLiteral("(%1)").arg(number));
        resetBottomButtonsAndBackgroundFrame(SystemCallLayout);
    } else {
        phoneLabel_->setText(QStringLiteral("(%1)").arg(displayNumber(number)));
        resetBottomButtonsAndBackgroundFrame(InCallLayout);
    }
    InCallViewsHidden(true);
}

void OnCallViewController::illegalUserCallBack(const QString& number) {
    turnOnIncallTip(false);
    phoneLabel_->setText(QStringLiteral("(%1)").arg(number));
    systemSoundManager_->diallingToneSoundStart(false);
    resetBottomButtonsAndBackgroundFrame(NotAUserLayout);
}

void OnCallViewController::isCallingRequest(const QString& number) {
    const QString own = numberPart();
    // Anyone may ask; only the callee of this call is answered, and only its question opens
    // the ordinary call.
    if (own.isEmpty() || own != number)
        return;
    openSystemCall(QStringLiteral("illegal phone numbers in onCallViewController."));
    const QByteArray jid = phoneNumber_.toUtf8();
    // The reply goes to this call's peer through the client, after the ordinary call has been
    // opened.
    services_.client.ReplyIsCalling(jid.constData(), 1);
}

void OnCallViewController::revHomeExit() {
    callCanceled(nullptr);
}

// When the dialling tone runs out, the ordinary call is opened straight away, and the screen shows
// the timeout notice with only hang-up left.
void OnCallViewController::revCallToneTimeout() {
    turnOnIncallTip(false);
    InCallViewsHidden(true);
    openSystemCall(QStringLiteral("illegal phone numbers in onCallViewController."));
    phoneLabel_->setText(QStringLiteral("(%1)").arg(numberPart()));
    showNotice(QStringLiteral("拨打超时"));
    resetBottomButtonsAndBackgroundFrame(InCallLayout);
}

void OnCallViewController::stopTone() {
    systemSoundManager_->diallingToneSoundStart(false);
}

void OnCallViewController::dismissCallView() {
    // Unlike the incoming screen, which asks the host, this screen leaves by dismissing itself as
    // a modal screen.
    dismissModalViewControllerAnimated(false);
}
