#pragma once

#include "Classes/Chat/FilePasteboard.h"
#include "platform/uikit/Image.h"
#include "platform/uikit/TableViewCell.h"

#include <functional>

namespace uikit {
class ImageView;
class Label;
}  // namespace uikit

// The base of every chat message cell: the bubble images of both sides, the rounded avatar
// beside the bubble and the check mark of the screens' multi-select delete mode. Own messages
// sit on the right; the others on the left. Frames are in the 320-point-wide layout.
class ChatMessageBaseCell : public uikit::TableViewCell {
    Q_OBJECT

  public:
    explicit ChatMessageBaseCell(const QString& reuseIdentifier = {});

    // Bubble images, stretchable: own messages normal and pressed, the others' likewise.
    const uikit::Image& BG_normal_self() const { return normalSelf_; }
    const uikit::Image& BG_press_self() const { return pressSelf_; }
    const uikit::Image& BG_normal_other() const { return normalOther_; }
    const uikit::Image& BG_press_other() const { return pressOther_; }

    // Whether the own user sent the message.
    bool messageFrom() const { return messageFrom_; }
    void setMessageFrom(bool own);

    // The avatar, beside the bubble on the message's side, with rounded corners.
    uikit::ImageView* avatarView() const { return avatarView_; }
    void setAvatarImage(const uikit::Image& image);

    // The multi-select delete mode: entering slides a check mark in at the left, leaving slides
    // it out and removes it (over 0.3 s when animated). Subclasses stop their buttons taking
    // touches meanwhile.
    void setEditingWithCheckMark(bool editing, bool animated);
    // Shows the check mark ticked or not (while editing).
    void setChecked(bool checked);
    // The check mark, which exists only while editing.
    uikit::ImageView* checkImageView() const { return checkImageView_; }

    // The cell's height as its last configuration set it.
    double height() const { return frame().height(); }

  protected:
    // Puts the avatar on the side of an own message or of the others'.
    void layoutSubviewWithMessageForm(bool own);
    void layoutSubviews() override;
    // Sets the cell's height, keeping its origin and width.
    void setHeight(double height);
    // Puts a status label beside `bubble`, centred on `middleY`: before an own message's bubble
    // with its text ending just short of it, after another's with its text starting just past
    // it, so that texts of a few characters never run into the bubble.
    static void placeStatusLabel(uikit::Label* label, const QRectF& bubble, bool own,
                                 double middleY);
    // A status label for the content view: grey 12-point text on clear, any number of lines,
    // hidden until the screen shows it.
    uikit::Label* makeStatusLabel();
    // Calls `handler` when a finger has rested 0.8 s on `bubble`.
    static void addLongPress(uikit::View* bubble, std::function<void()> handler);
    // Opens the edit menu over `bubble` with one item that copies the file at `path` (nothing
    // when it is empty) as a `kind`.
    void showCopyMenu(const uikit::View* bubble, const QString& path, ChatMessageType kind);
    // The editing mode changed: subclasses turn touches of their buttons off or on.
    virtual void editingChanged(bool editing);

    bool messageFrom_ = false;

  private:
    uikit::Image normalSelf_;
    uikit::Image pressSelf_;
    uikit::Image normalOther_;
    uikit::Image pressOther_;
    uikit::ImageView* avatarView_;
    uikit::ImageView* checkImageView_ = nullptr;
};
