#include "Classes/Store/MessageTabel.h"

coredata::EntityDescription MessageTabel::entityDescription() {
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
