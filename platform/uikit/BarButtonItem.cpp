/*
 * Builds navigation-bar button items. Each constructor sets the title, image or custom view, the
 * style and the action. The setters for title, style and enabled emit changed so a bar can redraw,
 * and trigger runs the action.
 */
#include "platform/uikit/BarButtonItem.h"

#include "platform/uikit/View.h"

namespace uikit {

namespace {

// The word items go through tr so they can be translated. Add, Compose and Reply get a fixed
// symbol string that tr never sees. The return after the switch gives an empty title for a value
// outside the enum.
QString systemTitle(BarButtonItem::SystemItem item) {
    switch (item) {
        case BarButtonItem::SystemItem::Done:
            return BarButtonItem::tr("Done");
        case BarButtonItem::SystemItem::Cancel:
            return BarButtonItem::tr("Cancel");
        case BarButtonItem::SystemItem::Edit:
            return BarButtonItem::tr("Edit");
        case BarButtonItem::SystemItem::Save:
            return BarButtonItem::tr("Save");
        case BarButtonItem::SystemItem::Add:
            return QStringLiteral("+");
        case BarButtonItem::SystemItem::Compose:
            return QStringLiteral("\u270E");
        case BarButtonItem::SystemItem::Reply:
            return QStringLiteral("\u21A9");
    }
    return {};
}

}  // namespace

BarButtonItem::BarButtonItem(const QString& title, Style style, std::function<void()> action,
                             QObject* parent)
    : QObject(parent), title_(title), style_(style), action_(std::move(action)) {}

BarButtonItem::BarButtonItem(const QImage& image, Style style, std::function<void()> action,
                             QObject* parent)
    : QObject(parent), image_(image), style_(style), action_(std::move(action)) {}

// Done and Save get the Done style; every other system item gets Bordered.
BarButtonItem::BarButtonItem(SystemItem item, std::function<void()> action, QObject* parent)
    : QObject(parent),
      title_(systemTitle(item)),
      style_(item == SystemItem::Done || item == SystemItem::Save ? Style::Done : Style::Bordered),
      action_(std::move(action)) {}

// A custom-view item has no title, image or action, so trigger does nothing for it until setAction
// gives it one.
BarButtonItem::BarButtonItem(View* customView, QObject* parent)
    : QObject(parent), style_(Style::Plain), customView_(customView) {}

// The item owns its custom view. Because customView_ is a QPointer, it is null if the view was
// already destroyed, and deleting null does nothing.
BarButtonItem::~BarButtonItem() {
    delete customView_.data();
}

// Each setter emits changed even when the new value equals the old one, so listeners repaint on
// every call.
void BarButtonItem::setTitle(const QString& title) {
    title_ = title;
    emit changed();
}

void BarButtonItem::setStyle(Style style) {
    style_ = style;
    emit changed();
}

void BarButtonItem::setEnabled(bool enabled) {
    enabled_ = enabled;
    emit changed();
}

void BarButtonItem::trigger() {
    if (enabled_ && action_) {
        action_();
    }
}

}  // namespace uikit
