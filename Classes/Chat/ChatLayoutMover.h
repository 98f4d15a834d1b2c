#pragma once

#include <QObject>
#include <QPointer>
#include <QRectF>

class TextInputView;
class UIEmojiBoardView;

namespace uikit {
class TableView;
class View;
}  // namespace uikit

// Moves a chat screen's table, input bar, emoji board and more panel as the keyboard, the board
// and the panel come and go, so that the last message stays just above whatever covers the
// bottom of the screen: the table is raised by as much of its content as would be hidden (never
// more than its own height allows), over 0.3 s. The input bar sits under the table and the
// panel below the screen while hidden. The emoji board takes the keyboard's place at the
// screen's bottom while the input's text field has the focus and shows it. Main thread only.
class ChatLayoutMover {
  public:
    static constexpr double kDuration = 0.3;

    // `screen` holds the others; the table rests where it is now (whatever the screen shows
    // above it stays), down to the input bar below it. The mover follows the bar's text field
    // switching to and from the emoji board from now on.
    ChatLayoutMover(uikit::View* screen, uikit::TableView* table, TextInputView* inputBar);
    ChatLayoutMover(const ChatLayoutMover&) = delete;
    ChatLayoutMover& operator=(const ChatLayoutMover&) = delete;

    // The more panel (made on first use by the screen), placed below the screen; it keeps to the
    // screen's bottom edge when the screen is resized.
    void setMorePanel(uikit::View* panel);
    uikit::View* morePanel() const { return panel_; }

    // The keyboard will cover `keyboardFrame` (window coordinates; a desktop's takes no room):
    // the input bar goes on top of it, or of the emoji board when the field shows that, and the
    // table up.
    void keyboardWillShow(const QRectF& keyboardFrame);
    // The keyboard goes: table, input bar and panel return to rest, and the board goes.
    void keyboardWillHide();
    // The text field switched between the keyboard and the emoji board: the board comes up in
    // the keyboard's place, or goes.
    void inputViewChanged();
    // The panel slides up in place of the keyboard (which is dismissed first).
    void showMorePanel();
    // The panel slides back down and the table returns to rest.
    void hideMorePanel();
    // A tap outside the input: closes the panel when it is up, else dismisses the keyboard.
    void resetInputView();
    // The input's text field grows or shrinks: the bar keeps its bottom edge.
    void inputBarWillChangeHeight(double oldHeight, double newHeight);
    // After rows were added: raises the table as far as the content now needs while the
    // keyboard or the panel is up, and scrolls the last row to the bottom.
    void keepLastRowVisible();

    bool isKeyboardShown() const { return keyboardShown_; }
    // Whether a keyboard that takes room, or the emoji board, covers the screen's bottom now.
    bool isBottomCovered() const;
    // The emoji board on screen, else null.
    UIEmojiBoardView* shownEmojiBoard() const;
    bool isMorePanelShown() const { return panelShown_; }
    // The lowest y (screen coordinates) the table's content may use while something covers the
    // bottom; the input bar's top at rest.
    double visibleBottom() const { return visibleBottom_; }
    // The table's frame when nothing covers the screen.
    QRectF restingTableFrame() const;
    // The panel's frame while it is up and while it is hidden.
    QRectF shownPanelFrame() const;
    QRectF hiddenPanelFrame() const;

  private:
    // The table's frame that keeps its content's end at visibleBottom_.
    QRectF raisedTableFrame() const;
    void scrollToLastRow();
    // Puts the bar on top of the keyboard or the board, whichever the field shows, and raises
    // the table above it.
    void coverWithKeyboard();
    // A view of the screen's width and `height` at the screen's bottom, or just below it.
    QRectF bottomFrame(double height, bool shown) const;
    void hideEmojiBoard();

    QPointer<uikit::View> screen_;
    QPointer<uikit::TableView> table_;
    QPointer<TextInputView> inputBar_;
    QPointer<uikit::View> panel_;
    QPointer<UIEmojiBoardView> board_;
    double restingBarHeight_;
    double restingTop_;
    // The keyboard's top in the screen's coordinates while it is shown.
    double keyboardTop_ = 0;
    bool keyboardShown_ = false;
    bool panelShown_ = false;
    double visibleBottom_ = 0;
    // Holds the connection to the text field, which ends with the mover.
    QObject fieldWatch_;
};
