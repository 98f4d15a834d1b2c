#pragma once

#include <QString>

class UIEmojiBoardView;

// Told which emoji the user chose on the emoji board.
class UIEmojiBoardViewDelegate {
  public:
    virtual ~UIEmojiBoardViewDelegate() = default;
    // `emoji`: a one-character string.
    virtual void emojiBoardViewDidSelectEmoji(UIEmojiBoardView& board, const QString& emoji) = 0;
};
