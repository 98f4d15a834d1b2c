/*
 * Gives the message entity its stored attributes and stops a message's status from moving
 * backwards. progressOf ranks each status by how far the message has come. statusMayMove compares
 * the rank of the current status with the rank of the requested one, and setMessageStatus writes
 * the new status only when that check passes. entityDescription pairs the attribute names with
 * their types and a factory that returns a new MessageTabel.
 */
#include "Classes/Store/MessageTabel.h"

#include "Classes/Store/ChatMessageCodes.h"

namespace {

// How far a message has come: an own one from waiting (or failed) through taken by the
// service and delivered to read; a received one from announced (or cancelled, or failed to
// download) through its preview and its whole file to read.
int progressOf(qint64 status) {
    // Statuses that share a rank may replace each other. Any status not listed here ranks 0, the
    // lowest, so every status can move onto one of those.
    switch (status) {
        case ChatMessageStatusPeerOffline:
        case ChatMessageStatusPreviewOnly:
            return 1;
        case ChatMessageStatusPeerOnline:
        case ChatMessageStatusReceived:
            return 2;
        case ChatMessageStatusRead:
            return 3;
        default:
            return 0;
    }
}

}  // namespace

bool MessageTabel::statusMayMove(qint64 from, qint64 to) {
    // Equal ranks pass. For example, Read (3) to PeerOnline (2) is refused because 2 >= 3 is
    // false, while PreviewOnly (1) to Received (2) is allowed.
    return progressOf(to) >= progressOf(from);
}

bool MessageTabel::setMessageStatus(qint64 value) {
    // The refused value is dropped without any write, so the stored status and its save stay
    // untouched.
    if (!statusMayMove(MessageStatus(), value))
        return false;
    setValue("MessageStatus", value);
    return true;
}

coredata::EntityDescription MessageTabel::entityDescription() {
    // Each attribute name must match the key string that the header's accessors pass to setValue
    // and to the value getters.
    return coredata::EntityDescription(EntityName,
                                       {
                                           {"UserJid", coredata::AttributeType::String},
                                           {"RoomJid", coredata::AttributeType::String},
                                           {"FromChatRoom", coredata::AttributeType::Boolean},
                                           {"MessageFrom", coredata::AttributeType::Boolean},
                                           {"MessageType", coredata::AttributeType::Integer},
                                           {"MessageStatus", coredata::AttributeType::Integer},
                                           {"MessageText", coredata::AttributeType::String},
                                           {"SendTime", coredata::AttributeType::Date},
                                           {"SendFilePath", coredata::AttributeType::String},
                                           {"FileHashValue", coredata::AttributeType::String},
                                           {"FileName", coredata::AttributeType::String},
                                           {"FileSize", coredata::AttributeType::Integer},
                                           {"UploadProgress", coredata::AttributeType::Double},
                                           {"isHistoryMsg", coredata::AttributeType::Boolean},
                                           {"MessageId", coredata::AttributeType::String},
                                       },
                                       [] { return std::make_shared<MessageTabel>(); });
}
