#include "Classes/Chat/ChatLayoutMover.h"

#include <algorithm>

#include "Classes/Chat/Input/TextInputView.h"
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
}

void ChatLayoutMover::setMorePanel(uikit::View* panel) {
    panel_ = panel;
    if (!panel_)
        return;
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

QRectF ChatLayoutMover::shownPanelFrame() const {
    const double height = panel_ ? panel_->frame().height() : 0;
    return QRectF(0, screen_->bounds().height() - height, screen_->bounds().width(), height);
}

QRectF ChatLayoutMover::hiddenPanelFrame() const {
    const double height = panel_ ? panel_->frame().height() : 0;
    return QRectF(0, screen_->bounds().height(), screen_->bounds().width(), height);
}

QRectF ChatLayoutMover::raisedTableFrame() const {
    const QRectF rest = restingTableFrame();
    const double used = std::min(table_->contentSize().height(), rest.height());
    const double raise = std::max(0.0, used - visibleBottom_);
    return rest.translated(0, -raise);
}

void ChatLayoutMover::keyboardWillShow(const QRectF& keyboardFrame) {
    if (!screen_ || !table_ || !inputBar_)
        return;
    keyboardShown_ = true;
    const double keyboardTop =
        screen_->mapFrom(screen_->window(), keyboardFrame.topLeft().toPoint()).y();
    const double barHeight = inputBar_->frame().height();
    visibleBottom_ = std::min(keyboardTop, screen_->bounds().height()) - barHeight;
    uikit::Animation::animate(kDuration, [this, barHeight] {
        table_->setFrame(raisedTableFrame());
        QRectF bar = inputBar_->frame();
        bar.moveTop(visibleBottom_);
        bar.setHeight(barHeight);
        inputBar_->setFrame(bar);
    });
    scrollToLastRow();
}

void ChatLayoutMover::keyboardWillHide() {
    if (!screen_ || !table_ || !inputBar_)
        return;
    keyboardShown_ = false;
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
    if (keyboardShown_) {
        QRectF bar = inputBar_->frame();
        bar.moveTop(screen_->bounds().height() - bar.height());
        inputBar_->setFrame(bar);
        inputBar_->resignFirstResponder();
        keyboardShown_ = false;
    }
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
    if (panelShown_)
        hideMorePanel();
    else if (keyboardShown_ && inputBar_)
        inputBar_->resignFirstResponder();
}

void ChatLayoutMover::inputBarWillChangeHeight(double oldHeight, double newHeight) {
    if (!inputBar_)
        return;
    const double change = oldHeight - newHeight;
    QRectF bar = inputBar_->frame();
    bar.setTop(bar.top() + change);
    inputBar_->setFrame(bar);
}

void ChatLayoutMover::keepLastRowVisible() {
    if (!table_)
        return;
    if ((keyboardShown_ || panelShown_) && table_->frame() != raisedTableFrame())
        uikit::Animation::animate(kDuration, [this] { table_->setFrame(raisedTableFrame()); });
    scrollToLastRow();
}

void ChatLayoutMover::scrollToLastRow() {
    if (!table_ || table_->numberOfSections() == 0)
        return;
    const int rows = table_->numberOfRowsInSection(0);
    if (rows > 0)
        table_->scrollToRow(uikit::IndexPath{0, rows - 1}, uikit::TableView::ScrollPosition::Bottom,
                            false);
}
