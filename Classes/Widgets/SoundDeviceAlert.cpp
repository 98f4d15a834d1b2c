/*
 * Logs each failed device attempt with its reason, then opens a localized alert only if none
 * opened here still exists; the QPointer remembers that alert and turns null once it is destroyed.
 */
#include "Classes/Widgets/SoundDeviceAlert.h"

#include <QLoggingCategory>
#include <QPointer>

#include "platform/foundation/Bundle.h"
#include "platform/uikit/AlertView.h"

namespace {

Q_LOGGING_CATEGORY(soundDevices, "mireval.sound.devices", QtWarningMsg)

QPointer<uikit::AlertView>& shownAlert() {
    static QPointer<uikit::AlertView> alert;
    return alert;
}

}  // namespace

QString SoundDeviceAlert::message(Kind kind) {
    return foundation::localized(kind == NoMicrophoneToRecord ? "NoMicrophoneToRecord"
                                                              : "NoSpeakerToPlay");
}

void SoundDeviceAlert::show(Kind kind, const QString& why) {
    qCWarning(soundDevices).noquote()
        << (kind == NoMicrophoneToRecord ? "no microphone:" : "no speaker:") << why;
    // While the remembered alert exists, a further failure is only logged.
    if (shownAlert() != nullptr)
        return;
    auto* alert = new uikit::AlertView(foundation::localized("AlertTitle"), message(kind), nullptr,
                                       foundation::localized("Done"));
    shownAlert() = alert;
    alert->show();
}
