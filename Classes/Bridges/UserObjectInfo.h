#pragma once

#include <QMetaType>
#include <QString>

#include "Classes/Bridges/UserSex.h"

// One person of the online-people list, as the people screens show them. The phone number is
// the record's identity.
struct UserObjectInfo {
    QString phoneNumber;
    QString nickname;
    QString signature;
    int userSex = SexNotGiven;  // a UserSex
    int photoCount = 0;
    int age = 0;  // years; 0 unknown
    // The avatar's file; may be empty or name a file that does not exist.
    QString userIconPath;
    // The profile (avatar, name) is known here and fresh; while not, the lists ask for it.
    bool alreadyGetInfo = false;
    bool userIsFriend = false;
    // The number may be shown in full (otherwise it is masked).
    bool fullDisplay = false;

    // The same person (the same phone number), whatever else differs.
    bool isEqualToUser(const UserObjectInfo& other) const {
        return phoneNumber == other.phoneNumber;
    }
    bool operator==(const UserObjectInfo&) const = default;
};

Q_DECLARE_METATYPE(UserObjectInfo)
