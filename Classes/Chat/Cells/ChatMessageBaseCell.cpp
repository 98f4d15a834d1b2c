/*
 * Builds the parts every chat message cell shares: four stretchable bubble images, the avatar and
 * the check mark of editing mode, plus helpers that subclasses use to place status labels, add
 * long presses and open the copy menu. messageFrom_ picks the side: setMessageFrom asks for a
 * layout, and layoutSubviews then moves the avatar to x 8 or x 266. setEditingWithCheckMark
 * creates the check mark on entering and deletes it on leaving, and tells subclasses through
 * editingChanged either way.
 */
#include "Classes/Chat/Cells/ChatMessageBaseCell.h"

#include "platform/uikit/Animation.h"
#include "platform/uikit/Font.h"
#include "platform/uikit/ImageView.h"
#include "platform/uikit/Label.h"
#include "platform/uikit/LongPressGestureRecognizer.h"
#include "platform/uikit/MenuController.h"
#include "platform/uikit/MenuView.h"

#include <algorithm>

namespace {

// Centre x of the check mark before it slides in (off the left edge) and after.
constexpr double kCheckHiddenX = -10;
constexpr double kCheckShownX = 20.5;
constexpr double kCheckSlideSeconds = 0.3;
constexpr double kStatusWidth = 40;
constexpr double kStatusHeight = 20;
constexpr double kStatusGap = 4;
// Space kept between a narrowed status label and the cell's edge.
constexpr double kStatusMargin = 2;
constexpr double kCellWidth = 320;
constexpr double kLongPressSeconds = 0.8;

}  // namespace

ChatMessageBaseCell::ChatMessageBaseCell(const QString& reuseIdentifier)
    : TableViewCell(Style::Subtitle, reuseIdentifier),
      normalSelf_(uikit::Image::named("chatfrom_normal.png").stretchableImage(15, 24)),
      pressSelf_(uikit::Image::named("chatfrom_press.png").stretchableImage(15, 26)),
      normalOther_(uikit::Image::named("chatto_normal.png").stretchableImage(24, 24)),
      pressOther_(uikit::Image::named("chatto_press.png").stretchableImage(24, 26)),
      avatarView_(new uikit::ImageView(QRectF(8, 10, 46, 46), contentView())) {
    // Default size until a subclass sets its height.
    setFrame(QRectF(0, 0, 320, 60));
    setSelectionStyle(SelectionStyle::None);
    avatarView_->setCornerRadius(4);
    avatarView_->setClipsToBounds(true);
}

void ChatMessageBaseCell::setMessageFrom(bool own) {
    messageFrom_ = own;
    setNeedsLayout();
}

void ChatMessageBaseCell::setAvatarImage(const uikit::Image& image) {
    avatarView_->setImage(image);
}

void ChatMessageBaseCell::setEditingWithCheckMark(bool editing, bool animated) {
    double middle = frame().height() / 2;
    if (editing) {
        if (checkImageView_ == nullptr) {
            checkImageView_ = new uikit::ImageView(uikit::Image::named("Unselected.png"), this);
        }
        // Placed off the left edge first, so the slide starts from x -10 even when the mark
        // already exists.
        checkImageView_->setCenter(QPointF(kCheckHiddenX, middle));
    } else if (checkImageView_ == nullptr) {
        // Leaving an editing mode that never made a mark only informs subclasses.
        editingChanged(false);
        return;
    }
    // A copy of the pointer, since the member is cleared below while the slide may still run.
    uikit::ImageView* check = checkImageView_;
    auto slide = [check, editing, middle] {
        check->setCenter(QPointF(editing ? kCheckShownX : kCheckHiddenX, middle));
        check->setAlpha(editing ? 1 : 0);
    };
    if (animated) {
        uikit::Animation::animate(kCheckSlideSeconds, slide);
    } else {
        slide();
    }
    if (!editing) {
        // Removed right away, as the slide out is only a flourish.
        checkImageView_->deleteLater();
        checkImageView_->setHidden(true);
        checkImageView_ = nullptr;
    }
    editingChanged(editing);
}

void ChatMessageBaseCell::setChecked(bool checked) {
    if (checkImageView_ != nullptr) {
        checkImageView_->setImage(uikit::Image::named(checked ? "Selected.png" : "Unselected.png"));
    }
}

void ChatMessageBaseCell::layoutSubviewWithMessageForm(bool own) {
    avatarView_->setFrame(own ? QRectF(266, 10, 46, 46) : QRectF(8, 10, 46, 46));
}

void ChatMessageBaseCell::layoutSubviews() {
    TableViewCell::layoutSubviews();
    layoutSubviewWithMessageForm(messageFrom_);
}

void ChatMessageBaseCell::placeStatusLabel(uikit::Label* label, const QRectF& bubble, bool own,
                                           double middleY) {
    // Beside the widest bubbles the label is narrower and its text takes two lines.
    double room = own ? bubble.left() - kStatusGap - kStatusMargin
                      : kCellWidth - kStatusMargin - bubble.right() - kStatusGap;
    double width = std::max(0.0, std::min(kStatusWidth, room));
    double height = width < kStatusWidth ? 2 * kStatusHeight : kStatusHeight;
    double left = own ? bubble.left() - kStatusGap - width : bubble.right() + kStatusGap;
    label->setFrame(QRectF(left, middleY - height / 2, width, height));
    label->setTextAlignment(own ? uikit::TextAlignment::Right : uikit::TextAlignment::Left);
}

uikit::Label* ChatMessageBaseCell::makeStatusLabel() {
    auto* label = new uikit::Label(QRectF(0, 0, kStatusWidth, kStatusHeight), contentView());
    label->setTextColor(Qt::gray);
    label->setBackgroundColor(Qt::transparent);
    label->setFont(uikit::Font::systemFont(12));
    label->setNumberOfLines(0);
    label->setHidden(true);
    return label;
}

void ChatMessageBaseCell::addLongPress(uikit::View* bubble, std::function<void()> handler) {
    auto* press = new uikit::LongPressGestureRecognizer(
        [handler = std::move(handler)](uikit::GestureRecognizer* gesture) {
            // Only the start of the press fires, once per press.
            if (gesture->state() == uikit::GestureRecognizerState::Began) {
                handler();
            }
        });
    press->setMinimumPressDuration(kLongPressSeconds);
    bubble->addGestureRecognizer(press);
}

void ChatMessageBaseCell::showCopyMenu(const uikit::View* bubble, const QString& path,
                                       ChatMessageType kind) {
    auto& menu = uikit::MenuController::shared();
    menu.setMenuItems(
        {{QStringLiteral("拷贝"), [path, kind] { FilePasteboard::copyFile(path, kind); }}});
    QRectF frame = bubble->frame();
    // The target rectangle spans the bubble's height at its horizontal centre, starting 10 points
    // from the top.
    menu.setTargetRect(QRectF(frame.center().x(), 10, 1, frame.height()), this);
    menu.setMenuVisible(true);
}

void ChatMessageBaseCell::setHeight(double height) {
    QRectF frame = this->frame();
    frame.setHeight(height);
    setFrame(frame);
}

// The base does nothing; only subclasses react.
void ChatMessageBaseCell::editingChanged(bool) {}
