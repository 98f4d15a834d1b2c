#pragma once

#include "platform/uikit/TextView.h"

class HPTextViewInternalInputDelegate;

// The editor inside the chat input's text field. Its paste appends copied text at the end of
// the text, or hands a copied picture or voice clip to its input delegate as a file to send.
class HPTextViewInternal : public uikit::TextView {
    Q_OBJECT

  public:
    explicit HPTextViewInternal(const QRectF& frame = {}, uikit::View* superview = nullptr);

    // Not owned; the owning text field.
    void setInputDelegate(HPTextViewInternalInputDelegate* delegate) { inputDelegate_ = delegate; }

    // Pastes the general pasteboard: text is appended at the end (wherever the cursor is);
    // else a copied file goes to the input delegate. Does nothing on an empty pasteboard.
    void paste();
    // Whether paste() has something to paste.
    static bool canPaste();

  private:
    HPTextViewInternalInputDelegate* inputDelegate_ = nullptr;
};
