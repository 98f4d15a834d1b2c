/*
 * Shows and runs one call screen. loadView builds a fixed 320x480 layout. viewDidLoad resets the
 * call flags, registers the screen as call-event receiver, looks up the peer, creates the tone
 * manager and observes the home-exit notification. When the voice path is ready, revVoiceGetReady
 * starts the input and output audio threads and a one-second clock. stopAudio tears these down and
 * adds the talk time to the history record. closeCallView stops audio every time, but records the
 * call, sets CallState to Idle and dismisses only once, guarded by closed_.
 */
#include "Classes/Calls/CallViewController.h"

#include <QLoggingCategory>
#include <QRegularExpression>

#include "Classes/Calls/CallHost.h"
#include "Classes/Bridges/NotificationNames.h"
#include "Classes/Calls/Audio/AudioInputThread.h"
#include "Classes/Calls/Audio/AudioOutputThread.h"
#include "Classes/Calls/Audio/SystemSoundManager.h"
#include "Classes/Chat/ChatRowValues.h"
#include "Classes/Support/HandPhoneNumber.h"
#include "Classes/Support/SessionState.h"
#include "core/IXmppClient.h"
#include "platform/audio/AudioDevice.h"
#include "platform/foundation/Bundle.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/Timer.h"
#include "platform/systemconfiguration/NetworkReachability.h"
#include "platform/uikit/Button.h"
#include "platform/uikit/Font.h"
#include "platform/uikit/Image.h"
#include "platform/uikit/ImageView.h"
#include "platform/uikit/Label.h"
#include "platform/uikit/View.h"

namespace {

Q_LOGGING_CATEGORY(callScreen, "mireval.calls.screen", QtWarningMsg)

// Dark blue on the light round buttons; white once muted, on the deep one.
const QColor kMuteTitleColor = QColor::fromRgbF(0.0745f, 0.2941f, 0.4392f, 1.0f);
// Title colour of the telephone button while it is disabled.
const QColor kUnavailableTitleColor(0x5A, 0x60, 0x66);

// A peer program older than this (its version without dots) cannot take calls.
constexpr int kLeastCallVersion = 200;

// Transparent background so the panel images behind the labels show through.
uikit::Label* makeLabel(const QRectF& frame, uikit::View* parent, const QString& name,
                        double fontSize, const QColor& color) {
    auto* label = new uikit::Label(frame, parent);
    label->setObjectName(name);
    label->setFont(uikit::Font::systemFont(fontSize));
    label->setTextColor(color);
    label->setBackgroundColor(Qt::transparent);
    return label;
}

// Titles start in kMuteTitleColor; muteClicked switches the mute button between this colour and
// white.
uikit::Button* makeRoundButton(const QRectF& frame, uikit::View* parent, const QString& name,
                               const QString& image, const QString& title) {
    auto* button = new uikit::Button(frame, parent);
    button->setObjectName(name);
    button->setBackgroundImage(uikit::Image::named(image).stretchableImage(12, 0));
    button->setTitle(title);
    button->setTitleColor(kMuteTitleColor);
    button->titleLabel()->setFont(uikit::Font::systemFont(13));
    return button;
}

// Sets both the normal and the pressed background.
void setButtonImages(uikit::Button* button, const QString& normal, const QString& pressed) {
    button->setBackgroundImage(uikit::Image::named(normal).stretchableImage(12, 0));
    button->setBackgroundImage(uikit::Image::named(pressed).stretchableImage(12, 0),
                               uikit::ControlStateHighlighted);
}

}  // namespace

CallViewController::CallViewController(CallServices services, QObject* parent)
    : uikit::ViewController(parent), services_(std::move(services)) {}

CallViewController::~CallViewController() {
    // Removed first, so no home-exit notification reaches an object being destroyed.
    foundation::NotificationCenter::defaultCenter().removeObserversOf(this);
    stopAudio();
    // Harmless if another screen is already the receiver or closeCallView already removed this
    // one.
    services_.host.removeReceiver(this);
    // A screen that goes with the window, never closed, leaves no call behind.
    if (!closed_ && isViewLoaded())
        services_.callState.set(CallStatus::Idle);
}

// With server name S, the suffix is "@S/mv"; "12345@S/mv" loses its last 5 characters and gives
// "12345".
QString CallViewController::numberPart() const {
    const QString domain = services_.session.serverName();
    const QString suffix = "@" + domain + "/mv";
    // Any address of another form, or no server name yet, gives an empty number, which every
    // caller treats as unknown.
    if (domain.isEmpty() || !phoneNumber_.endsWith(suffix))
        return {};
    return phoneNumber_.left(phoneNumber_.size() - suffix.size());
}

QString CallViewController::displayNumber(const QString& number) const {
    // Only a contact who is not in the address book is reformatted; address-book entries keep
    // their own text.
    return isInMirCallContact_ && !isInAddressBook_ ? HandPhoneNumber::setNumberDisplay(number)
                                                    : number;
}

QString CallViewController::getIPAddress() {
    const QString address = systemconfiguration::NetworkReachability::firstExternalIPv4Address();
    // An empty lookup is stored as the text "error" rather than left empty.
    return address.isEmpty() ? QStringLiteral("error") : address;
}

void CallViewController::loadView() {
    auto* root = new uikit::View(QRectF(0, 0, 320, 480));
    root->setObjectName(QStringLiteral("callView"));
    auto* background = new uikit::ImageView(uikit::Image::named("mircall_bg.jpg"), root);
    background->setFrame(QRectF(0, 0, 320, 480));
    background->setAutoresizingMask(uikit::AutoresizingFlexibleWidth |
                                    uikit::AutoresizingFlexibleHeight);

    auto* info = new uikit::ImageView(
        uikit::Image::named("mircall_info_bg.png").stretchableImage(12, 12), root);
    info->setFrame(QRectF(10, 30, 300, 170));
    auto* info2 = new uikit::ImageView(
        uikit::Image::named("mircall_info2_bg.png").stretchableImage(12, 12), root);
    info2->setFrame(QRectF(10, 30, 300, 36));
    // Dark on the pale title band; the caller's screen names the call as outgoing.
    auto* title =
        makeLabel(QRectF(56, 36, 200, 24), root, "callTitleLabel", 16, QColor(0x1E, 0x4D, 0x2B));
    // isInCall_ must be set before the view loads; later changes do not retitle it.
    title->setText(isInCall_ ? QStringLiteral("MirCall来电") : QStringLiteral("MirCall去电"));
    tip_ = new uikit::ImageView(uikit::Image::named("mircall_tip_on.png"), root);
    tip_->setObjectName(QStringLiteral("callTip"));
    tip_->setFrame(QRectF(20, 34, 28, 28));
    contactGravatar_ = new uikit::ImageView(uikit::Image::named("friend_icon.png"), root);
    contactGravatar_->setObjectName(QStringLiteral("callGravatar"));
    contactGravatar_->setFrame(QRectF(22, 80, 72, 72));
    // Dark text on the light information panel.
    const QColor text(0x1F, 0x2D, 0x3A);
    contactLabel_ = makeLabel(QRectF(106, 78, 196, 26), root, "callContactLabel", 20, text);
    phoneLabel_ = makeLabel(QRectF(106, 108, 196, 22), root, "callPhoneLabel", 15, kMuteTitleColor);
    cityLabel_ =
        makeLabel(QRectF(106, 134, 196, 20), root, "callCityLabel", 13, QColor(0x5A, 0x66, 0x70));
    timeLabel_ = makeLabel(QRectF(106, 160, 196, 30), root, "callTimeLabel", 22, text);

    noticBackground_ = new uikit::ImageView(
        uikit::Image::named("mircall_info2_bg.png").stretchableImage(12, 12), root);
    noticBackground_->setFrame(QRectF(10, 210, 300, 44));
    // Two lines fit: a call without both microphone and speaker says so on each.
    noticLabel_ =
        makeLabel(QRectF(20, 212, 280, 40), root, "callNoticeLabel", 15, QColor(0xB0, 0x40, 0x00));
    noticLabel_->setTextAlignment(uikit::TextAlignment::Center);
    noticLabel_->setNumberOfLines(2);
    // The notice stays hidden until showNotice or showDeviceNotice fills it.
    hideNotice();

    muteButton_ = makeRoundButton(QRectF(14, 300, 92, 44), root, "callMuteButton", "mute_n.png",
                                  QStringLiteral("静音"));
    muteButton_->addTarget(this, uikit::ControlEventTouchUpInside,
                           [this](uikit::Control*) { muteClicked(); });
    speakerButton_ = makeRoundButton(QRectF(114, 300, 92, 44), root, "callSpeakerButton",
                                     "speaker_p.png", QStringLiteral("免提"));
    speakerButton_->addTarget(this, uikit::ControlEventTouchUpInside,
                              [this](uikit::Control*) { speakerChanged(); });
    gsmcallButton_ = makeRoundButton(QRectF(214, 300, 92, 44), root, "callGsmButton",
                                     "gsmcall_n.png", QStringLiteral("普通拨号"));
    // Replaces makeRoundButton's background with the same normal image plus a pressed one.
    setButtonImages(gsmcallButton_, "gsmcall_n.png", "gsmcall_p.png");
    // Not offered for this peer: grey in place of green, its title still readable.
    gsmcallButton_->setBackgroundImage(uikit::Image::named("gsmcall_d.png").stretchableImage(12, 0),
                                       uikit::ControlStateDisabled);
    // The disabled colour leaves the title readable on the grey image.
    gsmcallButton_->setTitleColor(kUnavailableTitleColor, uikit::ControlStateDisabled);
    gsmcallButton_->addTarget(this, uikit::ControlEventTouchUpInside,
                              [this](uikit::Control*) { createSystemPhoneCall(); });

    bottomButtonsBg_ = new uikit::ImageView(
        uikit::Image::named("mircall_downbtn_bg.png").stretchableImage(12, 12), root);
    bottomButtonsBg_->setFrame(QRectF(0, 410, 320, 70));
    acceptCallButton_ = new uikit::Button(QRectF(10, 420, 145, 50), root);
    acceptCallButton_->setObjectName(QStringLiteral("callAcceptButton"));
    acceptCallButton_->setTitleColor(Qt::white);
    acceptCallButton_->titleLabel()->setFont(uikit::Font::boldSystemFont(18));
    acceptCallButton_->addTarget(this, uikit::ControlEventTouchUpInside,
                                 [this](uikit::Control* sender) { callAccepted(sender); });
    cancelButton_ = new uikit::Button(QRectF(165, 420, 145, 50), root);
    cancelButton_->setObjectName(QStringLiteral("callCancelButton"));
    setButtonImages(cancelButton_, "mircall_red_btn_n.png", "mircall_red_btn_p.png");
    cancelButton_->setTitle(QStringLiteral("挂断"));
    cancelButton_->setTitleColor(Qt::white);
    cancelButton_->titleLabel()->setFont(uikit::Font::boldSystemFont(18));
    cancelButton_->addTarget(this, uikit::ControlEventTouchUpInside,
                             [this](uikit::Control* sender) { callCanceled(sender); });
    // Every screen starts with accept and hang-up side by side.
    resetBottomButtonsAndBackgroundFrame(IncomingLayout);
    setView(root);
}

void CallViewController::viewDidLoad() {
    // Hidden until InCallLayout or InCallViewsHidden(false) shows it.
    gsmcallButton_->setHidden(true);
    // Read once per load, not refreshed during the call.
    ipAddress_ = getIPAddress();
    // Balanced by removeReceiver in viewWillDisappear, closeCallView and the destructor.
    services_.host.installReceiver(this);
    // Cleared on each load, so a reloaded view starts as a fresh call.
    isNeedHandup_ = false;
    isMuteOn_ = false;
    isNeedUpdateVersion_ = false;
    isCanUseSystemCall_ = false;
    isInMirCallContact_ = false;
    isInAddressBook_ = false;
    callStatus_ = 0;
    recentCall_ = {};
    // Stamped at load, so even an unanswered call keeps a start time.
    recentCall_.startTime = QDateTime::currentDateTime();
    recentCall_.status = callStatus_;
    // Must follow the record reset and loadView, since it writes the labels and the peer's fields
    // into recentCall_.
    getCurrentInfoWithPhoneNumber(phoneNumber_);
    systemSoundManager_ =
        std::make_unique<SystemSoundManager>(services_.audioDevice, services_.answerTimeoutSeconds);
    auto& center = foundation::NotificationCenter::defaultCenter();
    // Removing first keeps a reload from adding a second observer.
    center.removeObserversOf(this);
    center.addObserver(
        HomeExitNotification, nullptr, [this](const foundation::Notification&) { revHomeExit(); },
        this);
}

void CallViewController::viewWillDisappear(bool) {
    services_.host.removeReceiver(this);
    // Only the clock timer is released here; the audio threads keep running.
    sendVoiceTimer_.reset();
}

void CallViewController::getCurrentInfoWithPhoneNumber(const QString& jid) {
    // Works from phoneNumber_; jid is used only in the log line.
    const QString number = numberPart();
    if (number.isEmpty()) {
        qCInfo(callScreen) << "illegal argument in function getCurrentInfoWithPhoneNumber" << jid;
        return;
    }
    const CallHistoryWriter::Peer peer = services_.history.peerFor(number);
    if (peer.inContacts) {
        isInMirCallContact_ = true;
        contactLabel_->setText(peer.nickName);
        if (!peer.iconURL.isEmpty()) {
            const uikit::Image picture = uikit::Image::withContentsOfFile(peer.iconURL);
            if (!picture.isNull())
                contactGravatar_->setImage(picture);
        }
        phoneLabel_->setText(HandPhoneNumber::setNumberDisplay(number));
        cityLabel_->setText(peer.city);
        if (!peer.curVersion.isEmpty()) {
            QString digits = peer.curVersion;
            digits.remove(QLatin1Char('.'));
            // "2.0.0" gives 200, which is not below 200; "1.9" gives 19 and marks the peer as
            // needing an update.
            isNeedUpdateVersion_ = digits.toInt() < kLeastCallVersion;
        }
        isCanUseSystemCall_ = false;
        recentCall_.contactName = peer.nickName;
        recentCall_.iconURL = peer.iconURL;
    }
    // An address-book entry overrides the name, the phone text and the saved contact name; its
    // photo is used only for a peer who is not a contact.
    if (peer.inAddressBook) {
        isInAddressBook_ = true;
        if (!peer.inContacts && !peer.addressBookIcon.isEmpty()) {
            const uikit::Image picture = uikit::Image::withContentsOfFile(peer.addressBookIcon);
            if (!picture.isNull())
                contactGravatar_->setImage(picture);
        }
        contactLabel_->setText(peer.addressBookName);
        phoneLabel_->setText(peer.addressBookPhone);
        // The telephone button is allowed only when the number is in the address book.
        isCanUseSystemCall_ = true;
        recentCall_.contactName = peer.addressBookName;
        recentCall_.iconURL = peer.addressBookIcon;
    }
    // The history stores the bare number, without "@" and the domain.
    recentCall_.phoneNumber = number;
}

void CallViewController::setCallStatus(int status) {
    // Keeps the record's status in step with the screen's.
    callStatus_ = status;
    recentCall_.status = status;
}

void CallViewController::callAccepted(uikit::Control*) {}

void CallViewController::callCanceled(uikit::Control*) {
    // Kept in a local so the pointer from constData stays valid through the client call.
    const QByteArray jid = phoneNumber_.toUtf8();
    // Once the voice path is up the call is hung up; before that it is declined.
    if (isNeedHandup_) {
        stopAudio();
        services_.client.HangUpCall(jid.constData());
        return;
    }
    services_.client.DeclineCall(jid.constData(), CallDeclinedByUser);
}

void CallViewController::muteClicked() {
    // The new state applies to a running thread now and to a thread started later in
    // revVoiceGetReady.
    isMuteOn_ = !isMuteOn_;
    // The microphone sends silence while muted.
    if (audioInputThread_)
        audioInputThread_->setMuted(isMuteOn_);
    if (isMuteOn_) {
        muteButton_->setBackgroundImage(uikit::Image::named("mute_p.png").stretchableImage(12, 0));
        muteButton_->setTitleColor(Qt::white);
    } else {
        muteButton_->setBackgroundImage(uikit::Image::named("mute_n.png").stretchableImage(12, 0));
        muteButton_->setTitleColor(kMuteTitleColor);
    }
}

void CallViewController::createSystemPhoneCall() {
    openSystemCall(QStringLiteral("illegal phone numbers in system phone call."));
}

bool CallViewController::isCallPeer(const QString& peer) const {
    const QString own = chatrow::bareJid(phoneNumber_);
    // Compares bare JIDs, so different resources still match; an empty own address never matches.
    return !own.isEmpty() && chatrow::bareJid(peer) == own;
}

void CallViewController::openSystemCall(const QString& failureMessage) {
    const QString number = numberPart();
    if (number.isEmpty()) {
        qCInfo(callScreen).noquote() << failureMessage;
        return;
    }
    // The number comes from the peer's address: only digits go to the desktop's dialler.
    static const QRegularExpression dialable(QStringLiteral("^\\+?[0-9]{1,20}$"));
    // An optional leading "+" and 1 to 20 digits: "+12345" passes, "12-34" fails.
    if (!dialable.match(number).hasMatch()) {
        qCInfo(callScreen) << "no phone number to dial in" << phoneNumber_;
        return;
    }
    services_.host.openUrl(QUrl(QStringLiteral("tel://%1").arg(number)));
}

void CallViewController::revVoiceGetReady(const QString&) {
    // Shows at most the first 11 characters of the address.
    phoneLabel_->setText(QStringLiteral("正在通话(%1)").arg(phoneNumber_.left(11)));
    // The ringing ends once the voice path is ready.
    systemSoundManager_->revCallSoundStart(false);
    if (isNeedHandup_)
        return;  // the path came up again: the threads run already
    isNeedHandup_ = true;
    hideNotice();
    audio::AudioDevice& device =
        services_.audioDevice != nullptr ? *services_.audioDevice : audio::AudioDevice::current();
    audioInputThread_ = std::make_unique<AudioInputThread>(services_.client, device);
    audioInputThread_->setPhoneNumber(phoneNumber_);
    // Carries a mute chosen before the path was up.
    audioInputThread_->setMuted(isMuteOn_);
    // The call goes on without a microphone or a speaker; the screen says what is missing.
    connect(audioInputThread_.get(), &AudioInputThread::captureFailed, this,
            [this] { showDeviceNotice(true, false); });
    audioInputThread_->start();
    audioOutputThread_ = std::make_unique<AudioOutputThread>(device);
    connect(audioOutputThread_.get(), &AudioOutputThread::playbackFailed, this,
            [this] { showDeviceNotice(false, true); });
    audioOutputThread_->start();
    // Starts the talk time that stopAudio adds to the record; the label updates now and every
    // second after.
    voiceStart_ = QDateTime::currentDateTime();
    showCallTime();
    sendVoiceTimer_ = std::make_unique<foundation::Timer>(1.0, true, [this] { showCallTime(); });
}

void CallViewController::showCallTime() {
    if (!voiceStart_.isValid())
        return;
    // 125 seconds shows "02:05"; minutes do not wrap, so 3725 seconds shows "62:05".
    const qint64 seconds = voiceStart_.secsTo(QDateTime::currentDateTime());
    timeLabel_->setText(QStringLiteral("%1:%2")
                            .arg(seconds / 60, 2, 10, QLatin1Char('0'))
                            .arg(seconds % 60, 2, 10, QLatin1Char('0')));
}

void CallViewController::voiceHangupCallBack(const QString&) {
    turnOnIncallTip(false);
    stopAudio();
}

void CallViewController::voiceDataCallBack(const QString&, const QByteArray& samples) {
    if (audioOutputThread_)
        audioOutputThread_->revVoiceData(samples);
}

void CallViewController::callFailed(int reason) {
    // The call cannot go on: say why, and leave the hang-up to the user.
    systemSoundManager_->diallingToneSoundStart(false);
    systemSoundManager_->revCallSoundStart(false);
    turnOnIncallTip(false);
    // A missing network address gets its own message; every other reason gets the voice-channel
    // one.
    showNotice(reason == CallFailedNoStunAddress ? QStringLiteral("无法获取网络地址，通话失败")
                                                 : QStringLiteral("无法建立语音通道，通话失败"));
}

void CallViewController::stopAudio() {
    // Safe to run repeatedly: each part is checked before teardown.
    if (audioInputThread_) {
        audioInputThread_->stopRecord();
        audioInputThread_.reset();
    }
    if (audioOutputThread_) {
        audioOutputThread_->stopPlayer();
        audioOutputThread_.reset();
    }
    if (sendVoiceTimer_)
        sendVoiceTimer_->invalidate();
    // Adds talk time once per voice start: 90.5 seconds adds 90.5, and clearing voiceStart_ makes
    // a second call add nothing.
    if (voiceStart_.isValid()) {
        recentCall_.callDuration +=
            static_cast<double>(voiceStart_.msecsTo(QDateTime::currentDateTime())) / 1000.0;
        voiceStart_ = QDateTime();
    }
}

void CallViewController::closeCallView() {
    stopAudio();
    // Audio stops on every call, but the record, state change and dismissal happen only once.
    if (closed_)
        return;
    closed_ = true;
    services_.host.removeReceiver(this);
    // A failed write is logged and does not stop the close.
    if (!services_.history.recordCall(recentCall_))
        qCWarning(callScreen) << "the call could not be added to the history";
    // Freed before the screen goes, so the factory accepts a new outgoing call.
    services_.callState.set(CallStatus::Idle);
    stopTone();
    dismissCallView();
}

void CallViewController::turnOnIncallTip(bool on) {
    tip_->setImage(uikit::Image::named(on ? "mircall_tip_on.png" : "mircall_tip_off.png"));
}

void CallViewController::InCallViewsHidden(bool hidden) {
    gsmcallButton_->setHidden(hidden);
}

void CallViewController::showNotice(const QString& text) {
    noticLabel_->setText(text);
    noticLabel_->setHidden(false);
    noticBackground_->setHidden(false);
}

void CallViewController::showDeviceNotice(bool noMicrophone, bool noSpeaker) {
    // Failures stick: a microphone failure and then a speaker failure leave both lines shown.
    noMicrophone_ = noMicrophone_ || noMicrophone;
    noSpeaker_ = noSpeaker_ || noSpeaker;
    QStringList lines;
    if (noMicrophone_)
        lines << foundation::localized("NoMicrophoneInCall");
    if (noSpeaker_)
        lines << foundation::localized("NoSpeakerInCall");
    showNotice(lines.join(QLatin1Char('\n')));
}

void CallViewController::hideNotice() {
    noticLabel_->setHidden(true);
    noticBackground_->setHidden(true);
}

void CallViewController::resetBottomButtonsAndBackgroundFrame(int layout) {
    // Each layout starts from the same bar frame and tag 0; only the system-call layouts set
    // SystemCallTag.
    bottomButtonsBg_->setFrame(QRectF(0, 410, 320, 70));
    acceptCallButton_->setTag(0);
    switch (layout) {
        // An active call shows the telephone button and a full-width hang-up, with no accept
        // button.
        case InCallLayout:
            gsmcallButton_->setHidden(false);
            acceptCallButton_->setHidden(true);
            cancelButton_->setFrame(QRectF(10, 420, 300, 50));
            return;
        case IncomingLayout:
            gsmcallButton_->setHidden(true);
            setButtonImages(acceptCallButton_, "mircall_blue_btn_n.png", "mircall_blue_btn_p.png");
            acceptCallButton_->setTitle(QStringLiteral("接通"));
            break;
        case SystemCallLayout:
        case RedialLayout:
        case NotAUserLayout:
            gsmcallButton_->setHidden(true);
            setButtonImages(acceptCallButton_, "mircall_white_btn_n.png",
                            "mircall_white_btn_p.png");
            // Redial gets its own title; the other system layouts share the telephone title.
            acceptCallButton_->setTitle(layout == RedialLayout ? QStringLiteral("重新拨打")
                                                               : QStringLiteral("普通拨号"));
            acceptCallButton_->setTag(SystemCallTag);
            if (layout == NotAUserLayout)
                showNotice(QStringLiteral("不是Mireval用户"));
            break;
        default:
            // An unknown layout changes nothing beyond the frame and tag reset.
            return;
    }
    // Reached by the incoming and system-call layouts, which show accept and hang-up side by side.
    acceptCallButton_->setHidden(false);
    acceptCallButton_->setFrame(QRectF(10, 420, 145, 50));
    cancelButton_->setFrame(QRectF(165, 420, 145, 50));
}
