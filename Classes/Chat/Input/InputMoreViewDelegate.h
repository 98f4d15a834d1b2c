#pragma once

#include <QString>

// Told by the chat input's more panel what the user chose (all optional).
class InputMoreViewDelegate {
  public:
    // What sendRecordStatus reports.
    enum RecordStatus { RecordStarted = 1, RecordCancelled = 2 };

    virtual ~InputMoreViewDelegate() = default;
    virtual void sendVibrate() {}
    virtual void showCamera() {}
    virtual void showPhotoLibrary() {}
    // Back from the panel to the keyboard.
    virtual void backToMainButton() {}
    // A voice clip long enough to send: its file name inside the user's "VoiceFolder".
    virtual void recordVioceComplete(const QString& /*fileName*/) {}
    // RecordStarted when the talk button is pressed; RecordCancelled when the recording was
    // cancelled or too short.
    virtual void sendRecordStatus(int /*status*/) {}
};
