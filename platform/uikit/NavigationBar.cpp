/*
 * Keeps a stack of guarded navigation items and rebuilds the shown controls from the top one
 * whenever the stack, the tint, the style or any item's changed signal moves. rebuild clears what
 * was shown last, makes panel buttons for the top item's left and right bar button items (or shows
 * their custom views), adds a back button when an item lies below and nothing replaces it, then
 * lays everything out. layoutSubviews packs views from the edges and centres a title view in the
 * room left; drawnTitle repeats that edge search to fit the text title. drawRect paints the bar
 * from barColour, then that title.
 */
#include "platform/uikit/NavigationBar.h"

#include "platform/uikit/BarButtonItem.h"
#include "platform/uikit/Font.h"
#include "platform/uikit/NavigationItem.h"
#include "platform/uikit/PanelButton.h"
#include "platform/uikit/StringDrawing.h"

#include <QLinearGradient>
#include <QPainter>

namespace uikit {

namespace {

constexpr double kMargin = 5;
constexpr double kButtonHeight = 30;

// The switch names all three styles; any value outside them also reaches the bordered look below.
PanelButton::Look lookOf(const BarButtonItem& item) {
    switch (item.style()) {
        case BarButtonItem::Style::Plain:
            return PanelButton::Look::BarPlain;
        case BarButtonItem::Style::Done:
            return PanelButton::Look::BarDone;
        case BarButtonItem::Style::Bordered:
            break;
    }
    return PanelButton::Look::BarBordered;
}

QFont titleFont() {
    return Font::boldSystemFont(20);
}

}  // namespace

NavigationBar::NavigationBar(const QRectF& frame, View* superview) : View(frame, superview) {}

void NavigationBar::pushItem(NavigationItem* item) {
    items_.append(item);
    // UniqueConnection means an item pushed a second time still rebuilds the bar only once per
    // change.
    connect(item, &NavigationItem::changed, this, &NavigationBar::rebuild, Qt::UniqueConnection);
    rebuild();
}

void NavigationBar::popItem() {
    if (!items_.isEmpty()) {
        if (items_.last() != nullptr) {
            // Drops every connection from the popped item to this bar; the QPointer is null when
            // the item was already deleted, so nothing is disconnected then.
            disconnect(items_.last(), nullptr, this, nullptr);
        }
        items_.removeLast();
    }
    // Rebuilds even when the stack was already empty, so whatever was shown is cleared.
    rebuild();
}

void NavigationBar::setItems(const QList<NavigationItem*>& items) {
    // Old items are disconnected first, so an item left out of the new stack no longer triggers
    // rebuilds.
    for (const QPointer<NavigationItem>& item : items_) {
        if (item != nullptr) {
            disconnect(item, nullptr, this, nullptr);
        }
    }
    items_.clear();
    for (NavigationItem* item : items) {
        items_.append(item);
        connect(item, &NavigationItem::changed, this, &NavigationBar::rebuild,
                Qt::UniqueConnection);
    }
    rebuild();
}

NavigationItem* NavigationBar::topItem() const {
    // data() is null when the last item was deleted, which callers treat like an empty stack.
    return items_.isEmpty() ? nullptr : items_.last().data();
}

void NavigationBar::setTintColor(const QColor& tint) {
    tint_ = tint;
    rebuild();
}

void NavigationBar::setBarStyle(BarStyle style) {
    barStyle_ = style;
    // A rebuild is needed because buttons take their tint from barColour only when they are
    // created.
    rebuild();
    emit appearanceChanged();
}

void NavigationBar::setTranslucent(bool translucent) {
    translucent_ = translucent;
    // Only repaints; the signal lets the owning controller move its content under or below the
    // bar.
    update();
    emit appearanceChanged();
}

QColor NavigationBar::barColour() const {
    // Black ignores tint_ and uses a fixed dark grey; translucency keeps the hue and sets alpha to
    // 190 of 255.
    QColor colour = barStyle_ == BarStyle::Black ? QColor(0x22, 0x22, 0x22) : tint_;
    if (translucent_) {
        colour.setAlpha(190);
    }
    return colour;
}

QString NavigationBar::backTitle() const {
    // The back title comes from the item second from the top; with fewer than two items, or that
    // item deleted, there is none.
    if (items_.size() < 2 || items_.at(items_.size() - 2) == nullptr) {
        return {};
    }
    NavigationItem* below = items_.at(items_.size() - 2);
    // The lower item's own back bar button item wins over its title; an empty title falls back to
    // the translated "Back".
    if (below->backBarButtonItem() != nullptr) {
        return below->backBarButtonItem()->title();
    }
    return below->title().isEmpty() ? tr("Back") : below->title();
}

NavigationBar::DrawnTitle NavigationBar::drawnTitle() const {
    const QString shown = shownTitle();
    if (shown.isEmpty()) {
        return {};
    }
    const QRectF area = bounds();
    // The title is centred on the bar unless the buttons leave it no room there.
    double leftEdge = kMargin;
    double rightEdge = area.width() - kMargin;
    // back_ and left_ both sit on the left side, and rebuild creates a back button only when there
    // is no left item, so at most one of them is set.
    for (PanelButton* button : {back_.data(), left_.data()}) {
        if (button != nullptr) {
            leftEdge = std::max(leftEdge, button->frame().right() + kMargin);
        }
    }
    if (right_ != nullptr) {
        rightEdge = std::min(rightEdge, right_->frame().left() - kMargin);
    }
    // A screen's own view in place of a button (a chat's call button) bounds the title too.
    const NavigationItem* item = topItem();
    for (const QPointer<View>& view : customViews_) {
        // Views are assigned to a side by which half of the bar holds their centre; hidden views
        // and the title view itself do not limit the room.
        if (view == nullptr || view->isHidden() || (item && view == item->titleView())) {
            continue;
        }
        const QRectF frame = view->frame();
        if (frame.center().x() < area.center().x()) {
            leftEdge = std::max(leftEdge, frame.right() + kMargin);
        } else {
            rightEdge = std::min(rightEdge, frame.left() - kMargin);
        }
    }
    // Clamped at zero so overlapping buttons leave no room rather than a negative width.
    const double available = std::max(0.0, rightEdge - leftEdge);
    // Only the head one line can show is measured: a title may be a peer's huge nickname.
    const QString title = StringDrawing::head(shown, StringDrawing::lineLength(available));
    QFont font = titleFont();
    // Shrinks the bold 20-pixel font one pixel at a time, at most six steps down to
    // SmallestTitleSize, until the measured head fits.
    while (font.pixelSize() > SmallestTitleSize && StringDrawing::width(title, font) > available) {
        font.setPixelSize(font.pixelSize() - 1);
    }
    // Only text still too wide at the smallest size is elided.
    const QString text = StringDrawing::elidedText(title, font, available);
    const double width = StringDrawing::width(text, font);
    // Example: on a 320-wide bar a 100-wide title starts at 110; with leftEdge 85 and rightEdge
    // 315 it stays centred, but with leftEdge 130 it moves to 130. The inner max keeps the upper
    // bound at or above leftEdge when the text is wider than the room, as std::clamp requires.
    const double x =
        std::clamp(area.center().x() - width / 2, leftEdge, std::max(leftEdge, rightEdge - width));
    return {text, font, QRectF(x, 0, width + 1, area.height())};
}

QString NavigationBar::shownTitle() const {
    NavigationItem* top = topItem();
    // A title view replaces the text title, so this is empty then and drawRect draws no text.
    return top != nullptr && top->titleView() == nullptr ? top->title() : QString();
}

void NavigationBar::clearShown() {
    // A button may be running its own action now (a back press pops the bar): hide it and
    // delete it later.
    for (PanelButton* button : {back_.data(), left_.data(), right_.data()}) {
        if (button != nullptr) {
            button->setHidden(true);
            button->deleteLater();
        }
    }
    // The pointers are cleared at once, so layout and drawnTitle no longer see buttons waiting for
    // deletion.
    back_ = nullptr;
    left_ = nullptr;
    right_ = nullptr;
    // The items own their views; a view kept here hidden until its item shows again is deleted
    // with its item, or with the bar.
    for (const QPointer<View>& view : customViews_) {
        // A view that has been moved to another superview is left alone.
        if (view != nullptr && view->superview() == this) {
            view->setHidden(true);
        }
    }
    customViews_.clear();
}

void NavigationBar::showCustomView(View* view) {
    // The view is shown again, since clearShown hid it at the last rebuild, and recorded so the
    // next clearShown and layoutSubviews find it.
    addSubview(view);
    view->setHidden(false);
    customViews_.append(view);
}

void NavigationBar::rebuild() {
    clearShown();
    NavigationItem* top = topItem();
    if (top == nullptr) {
        update();
        return;
    }
    // Returns null both for an absent item and for one shown through its custom view, so a null
    // left_ or right_ does not mean the side is empty.
    auto place = [this](BarButtonItem* item) -> PanelButton* {
        if (item == nullptr) {
            return nullptr;
        }
        if (item->customView() != nullptr) {
            showCustomView(item->customView());
            return nullptr;
        }
        auto* button = new PanelButton(item->title(), lookOf(*item), this);
        button->setTint(barColour());
        button->setImage(item->image());
        button->setEnabled(item->isEnabled());
        // The button holds a guarded pointer: if its item is deleted, for example replaced through
        // the navigation item, pressing does nothing.
        QPointer<BarButtonItem> guarded = item;
        button->setAction([guarded] {
            if (guarded) {
                guarded->trigger();
            }
        });
        return button;
    };
    left_ = place(top->leftBarButtonItem());
    right_ = place(top->rightBarButtonItem());
    // The back button needs no left item at all (custom view or not), a top item that doesn't hide
    // it, and an item below.
    if (top->leftBarButtonItem() == nullptr && !top->hidesBackButton() && items_.size() > 1) {
        back_ = new PanelButton(backTitle(), PanelButton::Look::Back, this);
        back_->setTint(barColour());
        // The navigation controller sets backAction_ to a pop, which rebuilds the bar while this
        // button's action is still running; that is why clearShown only defers the deletion.
        back_->setAction([this] {
            if (backAction_) {
                backAction_();
            }
        });
    }
    if (top->titleView() != nullptr) {
        showCustomView(top->titleView());
    }
    layoutSubviews();
    update();
}

void NavigationBar::layoutSubviews() {
    QRectF area = bounds();
    double top = (area.height() - kButtonHeight) / 2;
    double leftEdge = kMargin;
    double rightEdge = area.width() - kMargin;
    // Each button is capped at a third of the bar's width.
    double maxButton = area.width() / 3;
    // Custom views keep their own size and are centred vertically; the left item's view packs from
    // the left edge, any other view from the right. The title view is skipped here and placed
    // last, in the room that remains.
    for (const QPointer<View>& view : customViews_) {
        NavigationItem* item = topItem();
        if (view == nullptr || item == nullptr || view == item->titleView()) {
            continue;
        }
        bool onLeft =
            item->leftBarButtonItem() != nullptr && item->leftBarButtonItem()->customView() == view;
        QRectF frame = view->frame();
        double y = (area.height() - frame.height()) / 2;
        if (onLeft) {
            view->setFrame(QRectF(leftEdge, y, frame.width(), frame.height()));
            leftEdge += frame.width() + kMargin;
        } else {
            view->setFrame(QRectF(rightEdge - frame.width(), y, frame.width(), frame.height()));
            rightEdge -= frame.width() + kMargin;
        }
    }
    for (PanelButton* button : {back_.data(), left_.data()}) {
        if (button != nullptr) {
            double width = std::min(button->fittingWidth(), maxButton);
            button->setFrame(QRectF(leftEdge, top, width, kButtonHeight));
            leftEdge += width + kMargin;
        }
    }
    if (right_ != nullptr) {
        double width = std::min(right_->fittingWidth(), maxButton);
        right_->setFrame(QRectF(rightEdge - width, top, width, kButtonHeight));
        rightEdge -= width + kMargin;
    }
    NavigationItem* item = topItem();
    if (item != nullptr && item->titleView() != nullptr) {
        View* title = item->titleView();
        // The title view shrinks to the room between the side controls and to the bar height, then
        // is centred and clamped into that room.
        double width = std::min(title->frame().width(), rightEdge - leftEdge);
        double height = std::min(title->frame().height(), area.height());
        double x = std::clamp(area.center().x() - width / 2, leftEdge, rightEdge - width);
        title->setFrame(QRectF(x, (area.height() - height) / 2, width, height));
    }
}

void NavigationBar::drawRect(QPainter& painter, const QRectF&) {
    QRectF area = bounds();
    QColor colour = barColour();
    // A lighter upper half with a sharp step at the middle to the base colour, darkening toward
    // the bottom; then a one-pixel dark line at the bottom and a light line at the top.
    QLinearGradient gradient(0, 0, 0, area.height());
    gradient.setColorAt(0, colour.lighter(150));
    gradient.setColorAt(0.5, colour.lighter(112));
    gradient.setColorAt(0.51, colour);
    gradient.setColorAt(1, colour.darker(110));
    painter.fillRect(area, gradient);
    painter.fillRect(QRectF(0, area.height() - 1, area.width(), 1), colour.darker(160));
    painter.fillRect(QRectF(0, 0, area.width(), 1), colour.lighter(170));
    const DrawnTitle title = drawnTitle();
    if (title.text.isEmpty()) {
        return;
    }
    const QRectF textRect = title.rect;
    const QString& text = title.text;
    const QFont& font = title.font;
    painter.setFont(font);
    // The text is drawn twice: half-transparent black one pixel higher as an engraved edge, then
    // white on top.
    painter.setPen(QColor(0, 0, 0, 120));
    painter.drawText(textRect.translated(0, -1), Qt::AlignVCenter | Qt::AlignLeft, text);
    painter.setPen(Qt::white);
    painter.drawText(textRect, Qt::AlignVCenter | Qt::AlignLeft, text);
}

}  // namespace uikit
