#pragma once

#include <QString>
#include <QStringList>

// A long conversation in the user's database (DBManager's store of the current
// DBManager::sharedDBManager().storeFolder()): `count` messages with `peerJid`, both ways, over
// about a year with days of silence between, texts of every length (some with emoji and links), now
// and then a nudge, the newest last; and the peer's contact row, as the conversation list shows it.
// Returns false when the store cannot be written.
bool fillConversation(const QString& peerJid, int count);

// A long private room conversation: `count` messages in the room `roomJid` (its name), said by
// the user `selfPhone` and by `memberPhones` in turn at random, texts of every length over
// about a year, the newest last; and the room's row, as the conversation list shows it.
// Returns false when the store cannot be written.
bool fillRoomConversation(const QString& roomJid, const QString& selfPhone,
                          const QStringList& memberPhones, int count);
