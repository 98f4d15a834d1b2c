#pragma once

#include <QString>

class HPGrowingTextView;

// Told by the chat input's text field what the user does with it (all optional).
class HPGrowingTextViewDelegate {
  public:
    virtual ~HPGrowingTextViewDelegate() = default;
    // After each change of the text by the user (typing, pasting, choosing an emoji).
    virtual void growingTextViewDidChange(HPGrowingTextView& /*view*/) {}
    // Before and after the field takes a new height (points) as its text grows or shrinks.
    virtual void growingTextViewWillChangeHeight(HPGrowingTextView& /*view*/, double /*height*/) {}
    virtual void growingTextViewDidChangeHeight(HPGrowingTextView& /*view*/, double /*height*/) {}
    // The send key on a field with text: true takes the key (the chat sends), false inserts a
    // new line.
    virtual bool growingTextViewShouldReturn(HPGrowingTextView& /*view*/) { return false; }
    // A copied picture (`fileType` 1) or voice clip (2) was pasted: its path.
    virtual void growingTextViewSendCopyFile(HPGrowingTextView& /*view*/, const QString& /*path*/,
                                             int /*fileType*/) {}
    // The field switched between the system keyboard and the emoji board; the chat screen
    // shows inputView() where the keyboard goes (none: the system keyboard).
    virtual void growingTextViewDidChangeInputView(HPGrowingTextView& /*view*/) {}
};
