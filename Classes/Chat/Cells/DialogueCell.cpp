/*
 * Draws one conversation-list row from a contact or room record. configure reads the record once
 * into a Shown value, picks a rounded picture from a shared cache, cuts the name and last message
 * to one line's worth, and sets the badge and the relative time. fitName then elides the name so
 * it ends 6 points before the time's text starts, and layoutSubviews reruns it after moving the
 * time label. The row's stretched background is cached per size too, and whether it covers every
 * pixel decides if the cell reports itself opaque. Both caches are function statics shared by
 * every cell, with no locking.
 */
#include "Classes/Chat/Cells/DialogueCell.h"

#include <QFileInfo>
#include <QResizeEvent>
#include <QFontMetricsF>
#include <QHash>
#include <QPainter>
#include <QPainterPath>
#include <QTimeZone>

#include <algorithm>

#include "Classes/Store/ContactRecord.h"
#include "Classes/Store/RoomRecord.h"
#include "Classes/Widgets/BackImageLabel.h"
#include "Classes/Chat/DialogueRows.h"
#include "platform/foundation/Bundle.h"
#include "platform/uikit/Font.h"
#include "platform/uikit/Image.h"
#include "platform/uikit/Label.h"
#include "platform/uikit/StringDrawing.h"
#include "platform/uikit/TapGestureRecognizer.h"

namespace {

bool isRoom(const coredata::ConstObjectPtr& row) {
    return DialogueRows::isRoom(row);
}

// The time label's fixed width; layoutSubviews also subtracts it, plus 4, from the content width
// to keep the label inside the row.
constexpr double kDateWidth = 106;
// The width of the window's rows.
constexpr double kWidestRow = 320;
constexpr double kCornerRadius = 4;
// A picture file is decoded no larger than twice the side it is drawn at.
constexpr QSize kDecodedPicture(2 * int(DialogueCell::kPictureSide),
                                2 * int(DialogueCell::kPictureSide));

// A picture made ready to draw: scaled to the side once, corners rounded.
QImage rounded(const QImage& source) {
    // The result is always kPictureSide square whatever the source's shape, so a non-square source
    // is stretched to fit, not cropped.
    const int side = int(DialogueCell::kPictureSide);
    QImage picture(side, side, QImage::Format_ARGB32_Premultiplied);
    picture.fill(Qt::transparent);
    QPainter painter(&picture);
    painter.setRenderHints(QPainter::Antialiasing | QPainter::SmoothPixmapTransform);
    QPainterPath corners;
    corners.addRoundedRect(QRectF(0, 0, side, side), kCornerRadius, kCornerRadius);
    // Clipping to the rounded path before drawing leaves the four corners as transparent as the
    // fill made them.
    painter.setClipPath(corners);
    painter.drawImage(QRectF(0, 0, side, side), source);
    return picture;
}

// Pictures by their source: a resource name, or a file path with its modification time.
QImage cachedPicture(const QString& key, const std::function<QImage()>& load) {
    // Shared by every cell for the life of the process. Resource keys start with ":" and file keys
    // are "path@msecs", so the two kinds are stored under different keys.
    static QHash<QString, QImage> cache;
    auto found = cache.constFind(key);
    if (found != cache.constEnd())
        return *found;
    // A failed load is stored as a null image too, so the same missing file is not retried until
    // the cache is cleared or its key changes.
    const QImage source = load();
    const QImage picture = source.isNull() ? QImage() : rounded(source);
    // Past 500 entries the whole cache is dropped at once, not one entry, so it holds at most 501
    // pictures; rows drawn afterwards load theirs again.
    if (cache.size() > 500)
        cache.clear();
    cache.insert(key, picture);
    return picture;
}

QImage resourcePicture(const QString& name) {
    return cachedPicture(":" + name, [&] { return uikit::Image::named(name).qImage(); });
}

QString nameOf(const RoomRecord& room) {
    // An unnamed room, or one whose name equals its jid, shows the jid without its first seven
    // characters.
    return room.name.isEmpty() || room.name == room.jid ? room.jid.mid(7) : room.name;
}

QString nameOf(const ContactRecord& contact) {
    // The phone-book name wins over the nickname; when both are empty the number is shown.
    for (const QString& name : {contact.phoneName, contact.nickName}) {
        if (!name.isEmpty())
            return name;
    }
    return contact.shownNumber();
}

// What a row shows, read from its record once.
struct Shown {
    QString name;
    QString icon;
    QString lastMessage;
    qint64 unread = 0;
    QDateTime lastActivity;
};

// Only rooms are told apart here; every other row, the system and stock-news accounts included, is
// read as a contact.
Shown shownOf(const coredata::ConstObjectPtr& row) {
    if (isRoom(row)) {
        const RoomRecord room = RoomRecord::of(*row);
        return {nameOf(room), room.iconPath, room.lastMessage, room.unreadCount,
                room.lastTimeOnline};
    }
    const ContactRecord contact = ContactRecord::of(*row);
    return {nameOf(contact), contact.iconPath, contact.lastMessage, contact.unreadCount,
            contact.lastTimeOnline};
}

QImage pictureOf(const coredata::ConstObjectPtr& row, const QString& icon) {
    if (isRoom(row)) {
        // A room's icon names a bundled resource with ".png" appended, not a file; an empty or
        // unknown name falls back to the group picture.
        const QImage named = icon.isEmpty() ? QImage() : resourcePicture(icon + ".png");
        return named.isNull() ? resourcePicture("group_icon.png") : named;
    }
    if (DialogueRows::isSystemAccount(row))
        return resourcePicture("mirevalHelper.png");
    if (DialogueRows::isStockNews(row))
        return resourcePicture("chattings_stockrss.png");
    QImage picture;
    if (!icon.isEmpty()) {
        const QFileInfo file(icon);
        // The modification time in the key means a replaced file at the same path is loaded
        // afresh, while the old entry stays until the cache is cleared.
        picture = cachedPicture(
            icon + "@" + QString::number(file.lastModified().toMSecsSinceEpoch()),
            [&] { return uikit::Image::withContentsOfFile(icon, kDecodedPicture).qImage(); });
    }
    // A contact with no icon, or one whose file cannot be read, gets the default friend picture.
    return picture.isNull() ? resourcePicture("friend_icon.png") : picture;
}

// The row's background, stretched once per size (premultiplied, so it is drawn as a copy),
// and whether it covers every pixel.
struct Background {
    QImage image;
    bool opaque = false;
};

const Background& background(const QSize& size) {
    static QHash<QSize, Background> cache;
    auto found = cache.find(size);
    if (found == cache.end()) {
        QImage image(size, QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::transparent);
        QPainter painter(&image);
        uikit::Image::named("city_bluebar_list.png")
            .stretchableImage(2, 0)
            .drawInRect(painter, QRectF(QPointF(), QSizeF(size)));
        painter.end();
        // A null image counts as not opaque; otherwise every pixel of every line must have full
        // alpha, and the scan stops at the first line that fails.
        bool opaque = !image.isNull();
        for (int y = 0; opaque && y < image.height(); ++y) {
            const auto* line = reinterpret_cast<const QRgb*>(image.constScanLine(y));
            opaque = std::all_of(line, line + image.width(),
                                 [](QRgb pixel) { return qAlpha(pixel) == 255; });
        }
        // An opaque picture is copied, not blended, onto the row.
        if (opaque)
            image = std::move(image).convertToFormat(QImage::Format_RGB32);
        found = cache.insert(size, Background{image, opaque});
    }
    return *found;
}

}  // namespace

// The time label starts at x 186 and layoutSubviews may move it; badgeHeight_ is the bold font's
// line height plus 8, fixed for the cell's life.
DialogueCell::DialogueCell(const QString& reuseIdentifier)
    : uikit::TableViewCell(Style::Subtitle, reuseIdentifier),
      dateLabel_(new uikit::Label(QRectF(186, 5, kDateWidth, 21), contentView())),
      pictureArea_(new uikit::View(QRectF(), contentView())),
      badgeMeasure_(uikit::Font::boldSystemFont(12)),
      badgeHeight_(QFontMetricsF(badgeMeasure_).height() + 8) {
    dateLabel_->setFont(uikit::Font::systemFont(12));
    dateLabel_->setTextAlignment(uikit::TextAlignment::Right);
    dateLabel_->setBackgroundColor(Qt::transparent);
    setTextFont(uikit::Font::systemFont(17));
    setTextColor(QColor::fromRgbF(0.11, 0.55, 0.79));
    setDetailTextFont(uikit::Font::systemFont(14));
    setDetailTextColor(Qt::gray);
    setAccessoryType(Accessory::DisclosureIndicator);
    pictureArea_->setBackgroundColor(Qt::transparent);
    // The action is read at tap time, so setPictureTapped may be called after construction; with
    // no action set, a tap does nothing.
    pictureArea_->addGestureRecognizer(new uikit::TapGestureRecognizer([this](auto*) {
        if (pictureTapped_)
            pictureTapped_();
    }));
}

bool DialogueCell::isPictureTappable() const {
    // configure hides the tap area for rooms and the two special accounts, so a hidden area means
    // the picture ignores taps.
    return !pictureArea_->isHidden();
}

QRectF DialogueCell::pictureFrame() const {
    // The area's frame is in content-view coordinates; moving it by the content view's origin
    // gives cell coordinates.
    return pictureArea_->frame().translated(contentView()->frame().topLeft());
}

void DialogueCell::drawRect(QPainter& painter, const QRectF& rect) {
    // The cached background is painted first, so the base class's text and picture draw over it.
    painter.drawImage(0, 0, background(size()).image);
    uikit::TableViewCell::drawRect(painter, rect);
}

void DialogueCell::resizeEvent(QResizeEvent* event) {
    // The base handles the resize first, so size() is already the new size when the background is
    // looked up.
    uikit::TableViewCell::resizeEvent(event);
    // The background covers the row: nothing under it needs painting.
    setOpaque(background(size()).opaque);
}

void DialogueCell::configure(const coredata::ConstObjectPtr& row, const QDateTime& now) {
    // A null row changes nothing; the cell keeps what it showed before.
    if (!row)
        return;
    const Shown shown = shownOf(row);
    setImage(pictureOf(row, shown.icon));
    pictureArea_->setHidden(isRoom(row) || DialogueRows::isSystemAccount(row) ||
                            DialogueRows::isStockNews(row));
    // Text is cut to what a line at least 320 points wide could hold, so a very long name or
    // message costs no more than one line; the exact ellipsis for the name comes later, in
    // fitName.
    const qsizetype line = uikit::StringDrawing::lineLength(std::max(kWidestRow, double(width())));
    name_ = uikit::StringDrawing::head(shown.name, line);
    setDetailText(uikit::StringDrawing::head(shown.lastMessage, line));
    // A zero or negative count gives an empty string, which removes the badge.
    setBadgeString(shown.unread > 0 ? QString::number(shown.unread) : QString());
    dateLabel_->setText(relativeTime(shown.lastActivity, now));
    // fitName runs last because it measures the time text set just above.
    fitName();
}

double DialogueCell::dateTextLeft() const {
    const QRectF frame = dateLabel_->frame();
    // An empty or hidden time leaves the name the whole content width to run into.
    if (dateLabel_->text().isEmpty() || dateLabel_->isHidden())
        return contentView()->bounds().width();
    // The label is right-aligned, so its text starts at the frame's right edge less the text's
    // width, capped at the frame's width. For example, a frame from 186 to 292 holding a 50-point
    // time gives 242.
    return frame.right() - std::min(frame.width(), uikit::StringDrawing::width(dateLabel_->text(),
                                                                               dateLabel_->font()));
}

void DialogueCell::fitName() {
    // With the time starting at 242, the name gets 242 − 6 − 69 = 167 points; a negative width is
    // clamped to 0.
    const double room = dateTextLeft() - 6 - kTextLeft;
    setText(uikit::StringDrawing::elidedText(name_, textFont(), std::max(0.0, room)));
}

QString DialogueCell::displayName(const coredata::ConstObjectPtr& row) {
    // Uses the same naming rules as configure, for callers that need a row's name without a cell.
    return isRoom(row) ? nameOf(RoomRecord::of(*row)) : nameOf(ContactRecord::of(*row));
}

QString DialogueCell::relativeTime(const QDateTime& last, const QDateTime& now) {
    if (!last.isValid())
        return {};
    // This is positive when last is before now; a last time in the future gives a negative count
    // and falls through to the final case.
    const qint64 seconds = last.secsTo(now);
    // An hour or more shows month, day and time in local time. For example, 3600 seconds shows a
    // date, while 3599 shows 59 minutes.
    if (seconds >= 3600)
        return last.toLocalTime().toString(QStringLiteral("MM月dd日 HH:mm"));
    // The minute form needs more than 60 seconds: 150 seconds gives "2" by integer division, and
    // exactly 60 seconds is still shown in seconds.
    if (seconds > 60)
        return QString::number(seconds / 60) + foundation::localized("MinutesAlert_Ago");
    if (seconds >= 3)
        return QString::number(seconds) + foundation::localized("SecondsAlert_Ago");
    // Under 3 seconds, or a negative gap, is shown as within 3 seconds.
    return QStringLiteral("3") + foundation::localized("WithinSeconds");
}

void DialogueCell::setBadgeString(const QString& text) {
    badgeString_ = text;
    // An empty text deletes the badge label rather than hiding it; the next non-empty count builds
    // a new one.
    if (text.isEmpty()) {
        delete badge_;
        badge_ = nullptr;
        return;
    }
    if (!badge_) {
        // Its parent is the cell itself, not the content view, so its frame is in cell coordinates
        // over the picture's corner.
        badge_ = new BackImageLabel(QRectF(), this);
        badge_->setFont(uikit::Font::systemFont(12));
        badge_->setTextColor(Qt::white);
        badge_->setTextEdgeInsets(QMarginsF(7, 3, 7, 5));
        badge_->setBackGroundImage(uikit::Image::named("number_bg.png").stretchableImage(12, 0));
        badge_->setBackgroundColor(Qt::transparent);
    }
    badge_->setText(text);
    // The width is the count's width in the bold font plus 16, enough for the 7-point side insets.
    // The badge sits at x 40, 2 points down.
    badge_->setFrame(
        QRectF(40, 2, uikit::StringDrawing::width(text, badgeMeasure_) + 16, badgeHeight_));
    // Raised so it stays above the picture and labels the base cell lays out.
    badge_->raise();
}

void DialogueCell::layoutSubviews() {
    uikit::TableViewCell::layoutSubviews();
    // The base draws the picture centred in a square of the row's height, 5 points in.
    const double inset = (kHeight - kPictureSide) / 2;
    pictureArea_->setFrame(QRectF(5 + inset, inset, kPictureSide, kPictureSide));
    // The time keeps clear of the disclosure arrow.
    const double contentWidth = contentView()->bounds().width();
    // Normally x is 186. A content view 287 points wide moves the label to 287 − 106 − 4 = 177.
    dateLabel_->setFrame(QRectF(std::min(186.0, contentWidth - kDateWidth - 4), 5, kDateWidth, 21));
    // The label is hidden while editing or confirming a delete; fitName below then gives the name
    // the full width.
    dateLabel_->setHidden(isEditing() || showsDeleteConfirmation());
    fitName();
    // The base layout may reorder subviews, so the badge is raised again.
    if (badge_)
        badge_->raise();
}
