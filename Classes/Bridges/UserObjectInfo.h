#pragma once

#include <QMetaType>
#include <QString>

// One person of the online-people list, as the people screens show them.
struct UserObjectInfo {
    QString phoneNumber;
    QString nickname;
    QString signature;
    int userSex = 0;  // 1 male, 2 female, 0 not given
    int photoCount = 0;
    int age = 0;
    // The avatar's file; may be empty or name a file that does not exist.
    QString userIconPath;

    bool operator==(const UserObjectInfo&) const = default;
};

Q_DECLARE_METATYPE(UserObjectInfo)
