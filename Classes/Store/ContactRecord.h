#pragma once

#include <QDateTime>
#include <QString>

namespace coredata {
class ManagedObject;
}

// What a screen reads of one contact row, by value: a copy that changes nothing in the store.
struct ContactRecord {
    QString jid;
    QString phoneNumber;
    QString nickName;
    QString phoneName;  // the name the address book gives the number
    bool fullDisplayPhone = false;
    QString signature;
    QString sex;
    QString birthday;
    QString city;
    QString email;
    QString terminalModel;
    qint64 systemType = 0;
    QString iconPath;
    QString phoneIcon;
    bool isFriend = false;
    bool inBlackList = false;
    qint64 onlineStatus = 0;
    bool recentConversation = false;
    qint64 unreadCount = 0;
    QString lastMessage;
    QDateTime lastTimeOnline;
    bool infoFetched = false;
    qint64 privacySettings = 0;
    QDateTime createTime;

    // Reads a row of the contacts' entity.
    static ContactRecord of(const coredata::ManagedObject& row);
    // Fields that lists read of every row, without the rest.
    static bool inBlackListOf(const coredata::ManagedObject& row);
    static QString phoneNumberOf(const coredata::ManagedObject& row);
    // The number as the contact may see it: whole when the contact shows it whole, else masked.
    QString shownNumber() const;
};
