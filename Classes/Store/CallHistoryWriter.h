#pragma once

#include <QDateTime>
#include <QString>

#include <optional>

#include "platform/coredata/ManagedObject.h"

class DBManager;

// What is stored about calls: the call history's rows (one per call screen, one per call missed
// while the program was away) and what the call screens show of a peer from the contact tables.
// Each row is saved at once. Main thread only.
class CallHistoryWriter {
  public:
    // Values of a history row's status: an incoming call missed (or a call that never
    // connected, in rows of earlier versions), one answered, and one this user placed.
    enum Status { NotConnected = 0, Connected = 1, Outgoing = 2 };

    // One call as the history keeps it.
    struct Call {
        QString phoneNumber;
        QString contactName;
        QString iconURL;  // path of the peer's picture
        int status = NotConnected;
        QDateTime startTime;      // invalid: none
        double callDuration = 0;  // seconds of voice
    };

    // What the contact tables hold about a number.
    struct Peer {
        bool inContacts = false;  // a user of the service that the friends list knows
        QString nickName;
        QString iconURL;
        QString city;
        QString curVersion;  // the peer's program version ("2.1.0"), empty when unknown
        bool inAddressBook = false;
        QString addressBookName;
        QString addressBookPhone;
        QString addressBookIcon;
    };

    explicit CallHistoryWriter(DBManager& store) : store_(store) {}

    // Adds `call` to the history; false when it could not be saved.
    bool recordCall(const Call& call);
    // A call from `number` that rang while the program was away.
    bool recordMissedCall(const QString& number, const std::optional<QDateTime>& startTime);
    // Takes `row` out of the history; false when it could not be saved.
    bool removeCall(const coredata::ConstObjectPtr& row);
    // The contact rows for `number` (its friends-list row and its address-book row).
    Peer peerFor(const QString& number) const;

  private:
    DBManager& store_;
};
