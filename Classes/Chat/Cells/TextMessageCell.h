#pragma once

#include "Classes/Chat/Cells/ChatMessageBaseCell.h"

class TextMsgBubleView;

namespace uikit {
class Label;
}

// A text message: the text in a bubble sized to it, and for own messages a status label
// beside the bubble (the screen sets its text and whether it shows).
class TextMessageCell : public ChatMessageBaseCell {
    Q_OBJECT

  public:
    explicit TextMessageCell(const QString& reuseIdentifier = QStringLiteral("TextMessageCell"));

    // Shows `text` in the bubble on the message's side (its head when it is longer than a
    // bubble shows, TextMsgBubleView::kShownLength) and sets the cell's height.
    void setBtnWithString(const QString& text);

    TextMsgBubleView* msgBubleView() const { return bubble_; }
    uikit::Label* messageStatusLable() const { return status_; }

  protected:
    void editingChanged(bool editing) override;

  private:
    TextMsgBubleView* bubble_;
    uikit::Label* status_;
};
