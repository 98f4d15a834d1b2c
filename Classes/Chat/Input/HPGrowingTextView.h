#pragma once

#include "Classes/Chat/Input/HPTextViewInternalInputDelegate.h"
#include "Classes/Chat/Input/UIEmojiBoardViewDelegate.h"
#include "platform/uikit/View.h"

#include <QFont>
#include <QPointer>
#include <QString>

class HPGrowingTextViewDelegate;
class HPTextViewInternal;
#include "Classes/Chat/Input/UIEmojiBoardView.h"

// The text field of the chat input: it grows with its text from the minimum to the maximum
// number of lines, then scrolls; it shrinks back as text goes. Its keyboard switches between
// the system keyboard and the emoji board. The return key sends (the delegate decides), and is
// inert while the field is empty.
class HPGrowingTextView : public uikit::View,
                          private HPTextViewInternalInputDelegate,
                          private UIEmojiBoardViewDelegate {
    Q_OBJECT

  public:
    explicit HPGrowingTextView(const QRectF& frame = {}, uikit::View* superview = nullptr);
    ~HPGrowingTextView() override;

    // Not owned.
    void setDelegate(HPGrowingTextViewDelegate* delegate) { delegate_ = delegate; }
    HPGrowingTextViewDelegate* delegate() const { return delegate_; }
    HPTextViewInternal* internalTextView() const { return internal_; }

    // Line counts, kept as the heights of that many lines in the current font. Setting the
    // minimum also sizes the field to it.
    int minNumberOfLines() const { return minNumberOfLines_; }
    void setMinNumberOfLines(int lines);
    int maxNumberOfLines() const { return maxNumberOfLines_; }
    void setMaxNumberOfLines(int lines);
    double minHeight() const { return minHeight_; }
    double maxHeight() const { return maxHeight_; }

    QString text() const;
    // Replaces the text; the field takes the height it needs.
    void setText(const QString& text);
    bool hasText() const { return !text().isEmpty(); }
    QFont font() const;
    // Also measures the line counts again in the new font.
    void setFont(const QFont& font);

    // Height back to the minimum.
    void sizeToFit();
    void becomeFirstResponder();
    void resignFirstResponder();

    // Switches between the system keyboard and the emoji board (made on first use).
    void changeKeyBoard();
    bool isShowEmoji() const { return isShowEmoji_; }
    // The board shown in place of the system keyboard, or none.
    UIEmojiBoardView* inputView() const { return isShowEmoji_ ? emoji_.data() : nullptr; }
    // The board, once made (it stays after the keyboard switches back).
    UIEmojiBoardView* emojiBoard() const { return emoji_.data(); }

  signals:
    // The field switched between the system keyboard and the emoji board (after the delegate
    // heard it): whoever lays the chat screen out shows inputView() where the keyboard goes.
    void inputViewChanged();

  protected:
    void layoutSubviews() override;

  private:
    double heightForLines(int lines) const;
    void applyHeightLimits();
    void internalHeightWillChange(double height);
    bool returnPressed();
    void sendCopyFile(const QString& path, int fileType) override;
    void emojiBoardViewDidSelectEmoji(UIEmojiBoardView& board, const QString& emoji) override;

    HPTextViewInternal* internal_;
    QPointer<UIEmojiBoardView> emoji_;
    HPGrowingTextViewDelegate* delegate_ = nullptr;
    int minNumberOfLines_ = 0;
    int maxNumberOfLines_ = 3;
    double minHeight_ = 0;
    double maxHeight_ = 0;
    bool isShowEmoji_ = false;
};
