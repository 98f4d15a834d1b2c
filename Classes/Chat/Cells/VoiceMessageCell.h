#pragma once

#include "Classes/Chat/Cells/ChatMessageBaseCell.h"

class VoiceBtn;

namespace uikit {
class Button;
class GestureRecognizer;
class Label;
}  // namespace uikit

// A voice clip: a bubble as long as the clip (90 points for none, 200 for 30 s and more) with
// its length in seconds and a speaker that plays a wave animation while the clip plays. A long
// press on the bubble offers to copy the clip. Own clips have a status label and a resend
// button beside the bubble (the screen shows them).
class VoiceMessageCell : public ChatMessageBaseCell {
    Q_OBJECT

  public:
    explicit VoiceMessageCell(const QString& reuseIdentifier = QStringLiteral("VoiceMessageCell"));

    // Shows the clip at `path` (a WAV file) and sets the cell's height.
    void setBtnWithVoicePath(const QString& path);
    // Shows an incoming clip that is still loading.
    void setFilePriviewWithVoice();
    // Starts or stops the speaker's wave animation (while the screen plays the clip).
    void setPlaying(bool playing);
    bool isPlaying() const;

    // Puts the clip's path on the pasteboard as a voice clip (nothing without a path).
    void copy();
    // Opens the copy menu over the bubble.
    void CopyVoiceMessage();

    // Whole seconds the clip at `path` lasts: 1 for any clip up to a second, 0 without a file.
    static int clipSeconds(const QString& path);
    // The bubble's length for a clip of `seconds`.
    static double bubbleWidth(int seconds);

    VoiceBtn* voiceMessage_Buble() const { return bubble_; }
    uikit::Button* resendsButton() const { return resend_; }
    uikit::Label* messageStatusLable() const { return status_; }
    QString voiceFilePath() const { return voiceFilePath_; }
    void setVoiceFilePath(const QString& path) { voiceFilePath_ = path; }

  protected:
    void editingChanged(bool editing) override;

  private:
    VoiceBtn* bubble_;
    uikit::Button* resend_;
    uikit::Label* status_;
    QString voiceFilePath_;
};
