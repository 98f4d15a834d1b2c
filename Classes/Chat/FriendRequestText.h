#pragma once

#include <QString>

#include "Classes/Chat/Cells/CQStyleString.h"
#include "Classes/Store/FriendRequestStatus.h"

// What a friend request row of the system dialogue says: "<name> asks to be your friend" and
// its answered forms, with the name as the row's one link, and below them the text the request
// came with.
class FriendRequestText {
  public:
    // The name shown for a requester: the nickname when there is one, else the last four
    // characters of the address's user part (the last four digits of a phone number), all of
    // it when shorter.
    static QString nameOf(const QString& nickName, const QString& requesterJid);

    // The localised text for a request with `status` from `requesterJid` known as `nickName`
    // (may be empty) that came with `message` (may be empty), and where the name lies in it;
    // an empty text for an unknown status.
    FriendRequestText(int status, const QString& nickName, const QString& requesterJid,
                      const QString& message = {});

    const QString& text() const { return text_; }
    const TextRange& nameRange() const { return nameRange_; }

  private:
    QString text_;
    TextRange nameRange_;
};
