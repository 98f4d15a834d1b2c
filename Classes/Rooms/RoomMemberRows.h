#pragma once

#include <QString>

#include "platform/coredata/ManagedObject.h"

namespace uikit {
class ImageView;
class Label;
}  // namespace uikit

// How the friend picker and the member list show a person: a contact row with its name, number
// and picture, or a bare number.
class RoomMemberRows {
  public:
    // A contact's PhoneName is shown when it has at least this many characters, else its
    // NickName: the picker's rule and the member list's.
    static constexpr int PickerNameLength = 2;
    static constexpr int MemberNameLength = 3;
    // Member strings no longer than this are not phone numbers.
    static constexpr int ShortestNumber = 10;

    // A contact row: the name, the number (masked unless the row shows it in full) and the
    // picture at its Icon_URL, else the default one.
    static void show(const coredata::ConstObjectPtr& contact, int nameLength,
                     uikit::ImageView& image, uikit::Label& title, uikit::Label& subtitle);
    // A number that is no contact: masked, no subtitle, the default picture.
    static void showNumber(const QString& number, uikit::ImageView& image, uikit::Label& title,
                           uikit::Label& subtitle);
    // The user's own place in a list, with the own `number`.
    static void showSelf(const QString& number, uikit::ImageView& image, uikit::Label& title,
                         uikit::Label& subtitle);
};
