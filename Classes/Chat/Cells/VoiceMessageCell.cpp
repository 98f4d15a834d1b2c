/*
 * Shows a voice clip in a cell with a VoiceBtn bubble, a hidden resend button and a status label.
 * setBtnWithVoicePath sizes and styles everything by messageFrom_, so that flag must be set before
 * it is called. setFilePriviewWithVoice replaces the bubble with a fixed-size loading placeholder.
 * setPlaying starts or stops the icon's frame animation, and isPlaying reports that animation's
 * state.
 */
#include "Classes/Chat/Cells/VoiceMessageCell.h"

#include "Classes/Chat/FilePasteboard.h"
#include "Classes/Chat/Cells/VoiceBtn.h"
#include "Classes/Support/VoiceClipAudio.h"
#include "platform/uikit/ImageView.h"
#include "platform/uikit/Label.h"

namespace {

constexpr double kCellHeight = 60;
constexpr int kResendTag = 20011;

// Builds three wave frames numbered 1 to 3 with a prefix for each side; frame 0 is the still image
// that setBtnWithVoicePath sets.
QList<uikit::Image> waveFrames(bool own) {
    QString prefix = own ? QStringLiteral("voicechat_") : QStringLiteral("voicechatto_");
    QList<uikit::Image> frames;
    for (int frame = 1; frame <= 3; ++frame) {
        frames.append(uikit::Image::named(prefix + QString::number(frame) + ".png"));
    }
    return frames;
}

}  // namespace

VoiceMessageCell::VoiceMessageCell(const QString& reuseIdentifier)
    : ChatMessageBaseCell(reuseIdentifier),
      bubble_(new VoiceBtn(QRectF(), contentView())),
      resend_(new uikit::Button(QRectF(0, 0, 20, 20), contentView())),
      status_(makeStatusLabel()) {
    bubble_->setTitleColor(QColor(60, 60, 60));
    // A long press on the bubble opens the copy menu for the clip's path.
    addLongPress(bubble_, [this] { CopyVoiceMessage(); });
    resend_->setBackgroundImage(uikit::Image::named("resent_btn.png"));
    resend_->setTag(kResendTag);
    resend_->setHidden(true);
}

int VoiceMessageCell::clipSeconds(const QString& path) {
    return VoiceClipAudio::seconds(path);
}

double VoiceMessageCell::bubbleWidth(int seconds) {
    // For example, 0 s gives 90, 15 s gives 15/30·110+90 = 145, and 30 s gives exactly 200; any
    // clip longer than 30 s is capped at 200.
    return seconds / 30.0 > 1 ? 200 : seconds / 30.0 * 110 + 90;
}

void VoiceMessageCell::setBtnWithVoicePath(const QString& path) {
    int seconds = clipSeconds(path);
    setHeight(kCellHeight);
    voiceFilePath_ = path;
    double length = bubbleWidth(seconds);
    bubble_->setTitle(QStringLiteral("%1''").arg(seconds));
    bubble_->setImage(uikit::Image::named(messageFrom_ ? "voicechat_0.png" : "voicechatto_0.png"));
    // The wave frames are loaded with a one-second cycle but not started here; setPlaying starts
    // them.
    bubble_->imageView()->setAnimationImages(waveFrames(messageFrom_));
    bubble_->imageView()->setAnimationDuration(1.0);
    bubble_->imageView()->setAnimationRepeatCount(0);
    bubble_->setBackgroundImage(messageFrom_ ? BG_normal_self() : BG_normal_other());
    // The highlighted state uses the pressed bubble image, so the bubble shows its pressed look
    // while held.
    bubble_->setBackgroundImage(messageFrom_ ? BG_press_self() : BG_press_other(),
                                uikit::ControlStateHighlighted);
    if (messageFrom_) {
        // The right edge of an own bubble stays at x = 264, so a 145-point bubble starts at 119.
        // The resend button's centre is 16 points left of the bubble's left edge.
        bubble_->setFrame(QRectF(264 - length, 10, length, 40));
        bubble_->titleLabel()->setTextAlignment(uikit::TextAlignment::Left);
        status_->setTextColor(Qt::gray);
        placeStatusLabel(status_, bubble_->frame(), true, 30);
        resend_->setCenter(QPointF(248 - length, 30));
    } else {
        // The left edge of another user's bubble stays at x = 56, and the bubble grows to the
        // right.
        bubble_->setFrame(QRectF(56, 10, length, 40));
        bubble_->titleLabel()->setTextAlignment(uikit::TextAlignment::Right);
        status_->setTextColor(Qt::red);
        placeStatusLabel(status_, bubble_->frame(), false, 30);
    }
    // Setting the side last makes VoiceBtn lay out its title and icon within the frame just set.
    bubble_->setMessageFrome(messageFrom_);
}

void VoiceMessageCell::setFilePriviewWithVoice() {
    setHeight(kCellHeight);
    // The animation is stopped and cleared, so a reused cell that was playing shows only the
    // loading image.
    bubble_->imageView()->stopAnimating();
    bubble_->imageView()->setAnimationImages({});
    bubble_->setFrame(messageFrom_ ? QRectF(174, 10, 90, 40) : QRectF(54, 10, 90, 40));
    bubble_->setTitle(QString());
    bubble_->setBackgroundImage(messageFrom_ ? BG_normal_self() : BG_normal_other());
    // Clearing the highlighted background gives the placeholder no pressed look.
    bubble_->setBackgroundImage({}, uikit::ControlStateHighlighted);
    bubble_->setImage(uikit::Image::named("voicechatto_loading.png"));
    bubble_->setMessageFrome(messageFrom_);
}

void VoiceMessageCell::setPlaying(bool playing) {
    if (playing) {
        bubble_->imageView()->startAnimating();
    } else {
        bubble_->imageView()->stopAnimating();
    }
}

bool VoiceMessageCell::isPlaying() const {
    return bubble_->imageView()->isAnimating();
}

void VoiceMessageCell::copy() {
    FilePasteboard::copyFile(voiceFilePath_, ChatMessageTypeVoice);
}

void VoiceMessageCell::CopyVoiceMessage() {
    showCopyMenu(bubble_, voiceFilePath_, ChatMessageTypeVoice);
}

void VoiceMessageCell::editingChanged(bool editing) {
    // Both controls stop taking input while the table edits and take it again once editing ends.
    bubble_->setUserInteractionEnabled(!editing);
    resend_->setUserInteractionEnabled(!editing);
}
