/*
 * Fills one row of the conversation list from a stored contact or room row: a picture, a name, the
 * last message, a right-aligned time label and an unread badge. configure draws on pictureOf,
 * displayName and relativeTime. The badge is created only while there is unread text and deleted
 * when it clears, and it is raised above the cell's content on every layout.
 */
#include "Classes/Chat/DialogueCell.h"

#include <QFontMetricsF>
#include <QTimeZone>

#include "Classes/AppCore/ChatRoomTable.h"
#include "Classes/AppCore/HandPhoneNumber.h"
#include "Classes/Chat/BackImageLabel.h"
#include "Classes/Chat/DialogueRows.h"
#include "platform/foundation/Bundle.h"
#include "platform/uikit/Font.h"
#include "platform/uikit/Image.h"
#include "platform/uikit/ImageView.h"
#include "platform/uikit/Label.h"

namespace {

bool isRoom(const coredata::ManagedObjectPtr& row) {
    return row->entityName() == QLatin1String(ChatRoomTable::EntityName);
}

QImage pictureOf(const coredata::ManagedObjectPtr& row) {
    const QString icon = row->value("Icon_URL").toString();
    // A room's Icon_URL names a bundled image (with ".png" added), while a contact's is a file
    // path loaded from disk; either falls back to a stock icon when it yields no image.
    if (isRoom(row)) {
        const QImage named =
            icon.isEmpty() ? QImage() : uikit::Image::named(icon + ".png").qImage();
        return named.isNull() ? uikit::Image::named("group_icon.png").qImage() : named;
    }
    QImage picture;
    if (DialogueRows::isSystemAccount(row))
        picture = uikit::Image::named("mirevalHelper.png").qImage();
    else if (!icon.isEmpty())
        picture.load(icon);
    return picture.isNull() ? uikit::Image::named("friend_icon.png").qImage() : picture;
}

}  // namespace

DialogueCell::DialogueCell(const QString& reuseIdentifier)
    : uikit::TableViewCell(Style::Subtitle, reuseIdentifier),
      dateLabel_(new uikit::Label(QRectF(186, 5, 106, 21), contentView())) {
    dateLabel_->setFont(uikit::Font::systemFont(12));
    dateLabel_->setTextAlignment(uikit::TextAlignment::Right);
    dateLabel_->setBackgroundColor(Qt::transparent);
    setTextFont(uikit::Font::systemFont(17));
    setTextColor(QColor::fromRgbF(0.11, 0.55, 0.79));
    setDetailTextFont(uikit::Font::systemFont(14));
    setDetailTextColor(Qt::gray);
    setAccessoryType(Accessory::DisclosureIndicator);
    setBackgroundView(
        new uikit::ImageView(uikit::Image::named("city_bluebar_list.png").stretchableImage(2, 0)));
}

void DialogueCell::configure(const coredata::ManagedObjectPtr& row, const QDateTime& now) {
    // A null row leaves the cell as it was.
    if (!row)
        return;
    setImage(pictureOf(row));
    setText(displayName(row));
    setDetailText(row->value("LastMessage").toString());
    // A zero or negative count passes an empty string, which removes the badge.
    const qint64 unread = row->value("NewMessageCount").toLongLong();
    setBadgeString(unread > 0 ? QString::number(unread) : QString());
    dateLabel_->setText(relativeTime(DialogueRows::lastActivity(row), now));
}

QString DialogueCell::displayName(const coredata::ManagedObjectPtr& row) {
    if (isRoom(row)) {
        const QString name = row->value("RoomName").toString();
        const QString jid = row->value("RoomJid").toString();
        // An empty room name, or one equal to the jid, shows the jid from its eighth character on.
        return name.isEmpty() || name == jid ? jid.mid(7) : name;
    }
    // The phone name takes priority over the nickname; the number is shown only when both are
    // empty, and it is formatted unless FullDisplayPhone is set.
    for (const char* key : {"PhoneName", "NickName"}) {
        const QString name = row->value(key).toString();
        if (!name.isEmpty())
            return name;
    }
    const QString number = row->value("PhoneNumber").toString();
    return row->value("FullDisplayPhone").toBool() ? number
                                                   : HandPhoneNumber::setNumberDisplay(number);
}

QString DialogueCell::relativeTime(const QDateTime& last, const QDateTime& now) {
    if (!last.isValid())
        return {};
    // For example, 150 seconds gives "2" plus the minutes text, and 45 gives "45" plus the seconds
    // text. Anything under 3, including a time after `now`, falls through to the fixed "3"
    // within-seconds text.
    const qint64 seconds = last.secsTo(now);
    if (seconds >= 3600)
        return last.toLocalTime().toString(QStringLiteral("MM月dd日 HH:mm"));
    if (seconds > 60)
        return QString::number(seconds / 60) + foundation::localized("MinutesAlert_Ago");
    if (seconds >= 3)
        return QString::number(seconds) + foundation::localized("SecondsAlert_Ago");
    return QStringLiteral("3") + foundation::localized("WithinSeconds");
}

void DialogueCell::setBadgeString(const QString& text) {
    badgeString_ = text;
    if (text.isEmpty()) {
        delete badge_;
        badge_ = nullptr;
        return;
    }
    if (!badge_) {
        badge_ = new BackImageLabel(QRectF(), this);
        badge_->setFont(uikit::Font::systemFont(12));
        badge_->setTextColor(Qt::white);
        badge_->setTextEdgeInsets(QMarginsF(7, 3, 7, 5));
        badge_->setBackGroundImage(uikit::Image::named("number_bg.png").stretchableImage(12, 0));
        badge_->setBackgroundColor(Qt::transparent);
    }
    badge_->setText(text);
    // The frame is the text's width plus 16 by its height plus 8, placed at x 40 over the picture.
    const QFontMetricsF metrics(uikit::Font::boldSystemFont(12));
    badge_->setFrame(QRectF(40, 2, metrics.horizontalAdvance(text) + 16, metrics.height() + 8));
    badge_->raise();
}

void DialogueCell::layoutSubviews() {
    uikit::TableViewCell::layoutSubviews();
    // The time label is hidden while the editing or delete controls occupy the row's right side.
    dateLabel_->setHidden(isEditing() || showsDeleteConfirmation());
    // The badge is raised again after the base layout, so the content laid out there does not
    // cover it.
    if (badge_)
        badge_->raise();
}
