/*
 * A member-list row that builds its picture and two labels inside the content view. Their styling
 * and layout both come from InvitedFriendCell's shared helpers, so both lists lay out their rows
 * the same way.
 */
#include "Classes/Rooms/MUCRoommemberCell.h"

#include "Classes/Rooms/InvitedFriendCell.h"
#include "platform/uikit/ImageView.h"
#include "platform/uikit/Label.h"

MUCRoommemberCell::MUCRoommemberCell(const QString& reuseIdentifier)
    : uikit::TableViewCell(Style::Subtitle, reuseIdentifier),
      imageView_(new uikit::ImageView(QRectF(), contentView())),
      textLabel_(new uikit::Label(QRectF(), contentView())),
      detailTextLabel_(new uikit::Label(QRectF(), contentView())) {
    InvitedFriendCell::styleLabels(*imageView_, *textLabel_, *detailTextLabel_);
}

void MUCRoommemberCell::layoutSubviews() {
    uikit::TableViewCell::layoutSubviews();
    // The base layout runs first, and then the helper positions the three subviews.
    InvitedFriendCell::layOut(*imageView_, *textLabel_, *detailTextLabel_);
}
