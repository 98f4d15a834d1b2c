/*
 * Moves the table, input bar, emoji board and the "more" panel as the keyboard, the board and the
 * panel come and go. The shared state is visibleBottom_, the y above whatever covers the bottom:
 * the input bar's top is placed there, and raisedTableFrame lifts the resting table only as far as
 * its content would reach past it. keyboardShown_ and panelShown_ record what is up, and each
 * change animates the frames over kDuration, then scrolls to the last row.
 */
#include "Classes/Chat/ChatLayoutMover.h"

#include <algorithm>

#include "Classes/Chat/Input/HPGrowingTextView.h"
#include "Classes/Chat/Input/TextInputView.h"
#include "Classes/Chat/Input/UIEmojiBoardView.h"
#include "platform/uikit/Animation.h"
#include "platform/uikit/IndexPath.h"
#include "platform/uikit/TableView.h"

ChatLayoutMover::ChatLayoutMover(uikit::View* screen, uikit::TableView* table,
                                 TextInputView* inputBar)
    : screen_(screen),
      table_(table),
      inputBar_(inputBar),
      restingBarHeight_(inputBar->frame().height()),
      restingTop_(table->frame().top()) {
    visibleBottom_ = restingTableFrame().bottom();
    // fieldWatch_ is the connection's context object, so the connection lasts only as long as it
    // does.
    QObject::connect(inputBar->textView(), &HPGrowingTextView::inputViewChanged, &fieldWatch_,
                     [this] { inputViewChanged(); });
}

void ChatLayoutMover::setMorePanel(uikit::View* panel) {
    panel_ = panel;
    if (!panel_)
        return;
    // The panel starts just below the screen's bottom edge.
    panel_->setFrame(hiddenPanelFrame());
    // Keeps its place against the screen's bottom edge when the screen is resized.
    panel_->setAutoresizingMask(uikit::AutoresizingFlexibleWidth |
                                uikit::AutoresizingFlexibleTopMargin);
}

QRectF ChatLayoutMover::restingTableFrame() const {
    const QRectF bounds = screen_->bounds();
    return QRectF(0, restingTop_, bounds.width(),
                  bounds.height() - restingBarHeight_ - restingTop_);
}

QRectF ChatLayoutMover::bottomFrame(double height, bool shown) const {
    const QRectF bounds = screen_->bounds();
    // For example, on a 600-point screen with height 216, shown puts the top at 384 and hidden
    // puts it at 600, just off screen.
    return QRectF(0, bounds.height() - (shown ? height : 0), bounds.width(), height);
}

QRectF ChatLayoutMover::shownPanelFrame() const {
    return bottomFrame(panel_ ? panel_->frame().height() : 0, true);
}

QRectF ChatLayoutMover::hiddenPanelFrame() const {
    return bottomFrame(panel_ ? panel_->frame().height() : 0, false);
}

UIEmojiBoardView* ChatLayoutMover::shownEmojiBoard() const {
    return board_ && !board_->isHidden() ? board_.data() : nullptr;
}

bool ChatLayoutMover::isBottomCovered() const {
    return keyboardShown_ &&
           (shownEmojiBoard() != nullptr || (screen_ && keyboardTop_ < screen_->bounds().height()));
}

QRectF ChatLayoutMover::raisedTableFrame() const {
    const QRectF rest = restingTableFrame();
    // The content's end on the screen, below whatever rests above the table (a room's strip).
    const double used = rest.top() + std::min(table_->contentSize().height(), rest.height());
    // For example, with the resting top at 64, a resting height of 480 and content of 300, used is
    // 364; with visibleBottom_ at 300, the table rises by 64. With content of 100, used is 164 and
    // the table does not move.
    const double raise = std::max(0.0, used - visibleBottom_);
    return rest.translated(0, -raise);
}

void ChatLayoutMover::keyboardWillShow(const QRectF& keyboardFrame) {
    if (!screen_ || !table_ || !inputBar_)
        return;
    keyboardShown_ = true;
    // The keyboard's frame arrives in window coordinates and is mapped into the screen, then
    // clamped so a keyboard reported below the screen counts as at its bottom edge.
    keyboardTop_ =
        std::min(double(screen_->mapFrom(screen_->window(), keyboardFrame.topLeft().toPoint()).y()),
                 screen_->bounds().height());
    coverWithKeyboard();
}

void ChatLayoutMover::inputViewChanged() {
    // Connected in the constructor. When the text view switches between the keyboard and the emoji
    // board while the keyboard is up, the layout is redone for the new cover.
    if (keyboardShown_)
        coverWithKeyboard();
}

void ChatLayoutMover::coverWithKeyboard() {
    if (!screen_ || !table_ || !inputBar_)
        return;
    UIEmojiBoardView* board = inputBar_->textView()->inputView();
    // Switching to another board, or to none, hides the board shown before.
    if (board != board_)
        hideEmojiBoard();
    double coverTop = keyboardTop_;
    if (board) {
        board_ = board;
        const QRectF shown = bottomFrame(board->frame().height(), true);
        coverTop = shown.top();
        // On first use the board is moved into the screen, hidden, and given flexible width and
        // top margin, so it keeps to the bottom when the screen resizes.
        if (board->superview() != screen_) {
            board->setHidden(true);
            screen_->addSubview(board);
            board->setAutoresizingMask(uikit::AutoresizingFlexibleWidth |
                                       uikit::AutoresizingFlexibleTopMargin);
        }
        // A hidden board is first placed just off screen, so the animation below slides it up.
        if (board->isHidden()) {
            board->setFrame(bottomFrame(shown.height(), false));
            board->setHidden(false);
        }
        board->raise();
        uikit::Animation::animate(kDuration, [board, shown] { board->setFrame(shown); });
    }
    const double barHeight = inputBar_->frame().height();
    // The bar's top is placed at the cover's top minus its height, and the table is raised to end
    // there.
    visibleBottom_ = coverTop - barHeight;
    uikit::Animation::animate(kDuration, [this, barHeight] {
        table_->setFrame(raisedTableFrame());
        QRectF bar = inputBar_->frame();
        bar.moveTop(visibleBottom_);
        bar.setHeight(barHeight);
        inputBar_->setFrame(bar);
    });
    scrollToLastRow();
}

void ChatLayoutMover::hideEmojiBoard() {
    if (board_)
        board_->setHidden(true);
    board_ = nullptr;
}

void ChatLayoutMover::keyboardWillHide() {
    if (!screen_ || !table_ || !inputBar_)
        return;
    keyboardShown_ = false;
    hideEmojiBoard();
    uikit::Animation::animate(kDuration, [this] {
        table_->setFrame(restingTableFrame());
        QRectF bar = inputBar_->frame();
        bar.moveTop(screen_->bounds().height() - bar.height());
        inputBar_->setFrame(bar);
        if (panel_)
            panel_->setFrame(hiddenPanelFrame());
    });
    if (!panelShown_)
        visibleBottom_ = restingTableFrame().bottom();
}

void ChatLayoutMover::showMorePanel() {
    if (!screen_ || !table_ || !inputBar_ || !panel_)
        return;
    panelShown_ = true;
    // With the keyboard up, the bar snaps to the bottom without animation, the keyboard is
    // dismissed, and keyboardShown_ is cleared at once.
    if (keyboardShown_) {
        QRectF bar = inputBar_->frame();
        bar.moveTop(screen_->bounds().height() - bar.height());
        inputBar_->setFrame(bar);
        inputBar_->resignFirstResponder();
        keyboardShown_ = false;
    }
    hideEmojiBoard();
    // The panel's top becomes the visible bottom, so the table rises above the panel.
    visibleBottom_ = shownPanelFrame().top();
    panel_->raise();
    uikit::Animation::animate(kDuration, [this] {
        table_->setFrame(raisedTableFrame());
        panel_->setFrame(shownPanelFrame());
    });
    scrollToLastRow();
}

void ChatLayoutMover::hideMorePanel() {
    if (!screen_ || !table_)
        return;
    panelShown_ = false;
    visibleBottom_ = restingTableFrame().bottom();
    uikit::Animation::animate(
        kDuration,
        [this] {
            table_->setFrame(restingTableFrame());
            if (panel_)
                panel_->setFrame(hiddenPanelFrame());
        },
        {}, QEasingCurve::InQuad);
}

void ChatLayoutMover::resetInputView() {
    // The panel is handled first; the keyboard is dismissed only when no panel is shown.
    if (panelShown_)
        hideMorePanel();
    else if (keyboardShown_ && inputBar_)
        inputBar_->resignFirstResponder();
}

void ChatLayoutMover::inputBarWillChangeHeight(double oldHeight, double newHeight) {
    if (!inputBar_)
        return;
    // The bar grows upwards: setTop keeps its bottom edge. For example, going from 44 to 60 moves
    // the top up by 16.
    const double change = oldHeight - newHeight;
    QRectF bar = inputBar_->frame();
    bar.setTop(bar.top() + change);
    inputBar_->setFrame(bar);
}

void ChatLayoutMover::keepLastRowVisible() {
    if (!table_)
        return;
    // The table is re-framed only while something covers the bottom and the raised frame has
    // changed, for example because the content grew.
    if ((keyboardShown_ || panelShown_) && table_->frame() != raisedTableFrame())
        uikit::Animation::animate(kDuration, [this] { table_->setFrame(raisedTableFrame()); });
    scrollToLastRow();
}

void ChatLayoutMover::scrollToLastRow() {
    // Only section 0 is scrolled, to its last row, without animation.
    if (!table_ || table_->numberOfSections() == 0)
        return;
    const int rows = table_->numberOfRowsInSection(0);
    if (rows > 0)
        table_->scrollToRow(uikit::IndexPath{0, rows - 1}, uikit::TableView::ScrollPosition::Bottom,
                            false);
}
