#pragma once

#include "platform/uikit/View.h"

#include <QFont>
#include <QString>

#include <functional>

class QPlainTextEdit;

namespace uikit {

// A multi-line editable text, drawn and edited by a QPlainTextEdit that fills the view (input
// methods, selection, copy and paste from Qt). When asked, the view grows and shrinks with its
// content between a lowest and a highest height, and scrolls only beyond the highest.
class TextView : public View {
    Q_OBJECT

  public:
    // Posted with the view as object after every change of its text by the user.
    static const QString TextDidChangeNotification;  // "TextViewTextDidChangeNotification"

    explicit TextView(const QRectF& frame = {}, View* superview = nullptr);

    QString text() const;
    // Replaces the text; a growing view takes its new height.
    void setText(const QString& text);
    QFont font() const;
    void setFont(const QFont& font);
    QColor textColor() const;
    void setTextColor(const QColor& color);
    bool isEditable() const;
    void setEditable(bool editable);
    // Whether the wheel scrolls the content (a growing view turns this on beyond its highest
    // height and off below it).
    bool isScrollEnabled() const { return scrollEnabled_; }
    void setScrollEnabled(bool enabled);

    // Height in points the whole text needs at the view's width, margins included.
    double contentHeight() const;
    // Height in points of `lines` lines of text in the current font, margins included.
    double heightForLineCount(int lines) const;

    // Makes the view's height follow its content between `minHeight` and `maxHeight` (points);
    // the top edge stays. A content taller than the maximum scrolls.
    void setGrowsWithContent(double minHeight, double maxHeight);
    bool growsWithContent() const { return grows_; }

    void becomeFirstResponder();
    void resignFirstResponder();
    bool isFirstResponder() const;

    // Called after each change of the text by the user.
    void setOnTextChanged(std::function<void()> handler);
    // Called before and after a growing view changes its height (the new height in points).
    void setOnWillChangeHeight(std::function<void(double)> handler);
    void setOnDidChangeHeight(std::function<void(double)> handler);
    // Called for the return key; answering true takes the key (no new line is inserted).
    void setOnReturn(std::function<bool()> handler);
    // Called for the paste key; answering true takes the key (the editor pastes nothing), so
    // the view's owner can paste its own types from the pasteboard.
    void setOnPaste(std::function<bool()> handler);

    // The editor inside (for tests and input-method events).
    QPlainTextEdit* textEdit() const { return edit_; }

  protected:
    void layoutSubviews() override;
    bool eventFilter(QObject* watched, QEvent* event) override;

  private:
    void fitHeightToContent();

    QPlainTextEdit* edit_;
    bool scrollEnabled_ = true;
    bool grows_ = false;
    double minHeight_ = 0;
    double maxHeight_ = 0;
    std::function<void()> onTextChanged_;
    std::function<void(double)> onWillChangeHeight_;
    std::function<void(double)> onDidChangeHeight_;
    std::function<bool()> onReturn_;
    std::function<bool()> onPaste_;
};

}  // namespace uikit
