/*
 * Fills a member row's picture and two labels for three kinds of member: a stored contact, a bare
 * number that is no contact, and the user's own row. The last two always use the default picture.
 */
#include "Classes/Rooms/RoomMemberRows.h"

#include "Classes/Store/ContactRecord.h"
#include "Classes/Support/HandPhoneNumber.h"
#include "platform/uikit/Image.h"
#include "platform/uikit/ImageView.h"
#include "platform/uikit/Label.h"

namespace {

uikit::Image defaultPicture() {
    return uikit::Image::named(QStringLiteral("friend_icon.png"));
}

}  // namespace

void RoomMemberRows::show(const coredata::ConstObjectPtr& contact, int nameLength,
                          uikit::ImageView& image, uikit::Label& title, uikit::Label& subtitle) {
    const ContactRecord record = ContactRecord::of(*contact);
    // The phone name is used once its length reaches `nameLength`; with `nameLength` 0 it is
    // always used. With 1 and an empty phone name, the nickname shows instead.
    title.setText(record.phoneName.size() >= nameLength ? record.phoneName : record.nickName);
    subtitle.setText(record.shownNumber());
    const QString& icon = record.iconPath;
    const uikit::Image picture =
        icon.isEmpty() ? uikit::Image() : uikit::Image::withContentsOfFile(icon);
    // An empty icon path, or a file that loads no image, falls back to the default picture.
    image.setImage(picture.isNull() ? defaultPicture() : picture);
}

void RoomMemberRows::showNumber(const QString& number, uikit::ImageView& image, uikit::Label& title,
                                uikit::Label& subtitle) {
    title.setText(HandPhoneNumber::setNumberDisplay(number));
    // Cleared so that a reused cell does not keep a number from an earlier row.
    subtitle.setText(QString());
    image.setImage(defaultPicture());
}

void RoomMemberRows::showSelf(const QString& number, uikit::ImageView& image, uikit::Label& title,
                              uikit::Label& subtitle) {
    // The user's own row shows a fixed title, with the number below it.
    title.setText(QStringLiteral("我"));
    subtitle.setText(number);
    image.setImage(defaultPicture());
}
