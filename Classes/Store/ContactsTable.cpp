/*
 * Describes the contacts' entity for the data model: each attribute's stored name and type, and a
 * factory so that fetched contact rows are ContactsTable objects. DBManager's static_pointer_cast
 * of fetched rows to ContactsTable depends on that factory. The names, including odd spellings
 * such as Brithday and SystemStype, are the exact keys that ContactsTable's accessors,
 * ContactRecord::of and DBManager's insert table read and write, so a rename here must be made in
 * all of them.
 */
#include "Classes/Store/ContactsTable.h"

coredata::EntityDescription ContactsTable::entityDescription() {
    // curVersion and sectionIndex are stored but are neither in DBManager's insert table nor read
    // by ContactRecord::of, so an insert dictionary's values for them are dropped. The declared
    // types decide what ContactRecord's toBool, toLongLong and toDateTime conversions receive.
    return coredata::EntityDescription(EntityName,
                                       {
                                           {"UserJid", coredata::AttributeType::String},
                                           {"PhoneNumber", coredata::AttributeType::String},
                                           {"NickName", coredata::AttributeType::String},
                                           {"PhoneName", coredata::AttributeType::String},
                                           {"FullDisplayPhone", coredata::AttributeType::Boolean},
                                           {"Signature", coredata::AttributeType::String},
                                           {"Sex", coredata::AttributeType::String},
                                           {"Brithday", coredata::AttributeType::String},
                                           {"City", coredata::AttributeType::String},
                                           {"Email", coredata::AttributeType::String},
                                           {"TerminalModel", coredata::AttributeType::String},
                                           {"SystemStype", coredata::AttributeType::Integer},
                                           {"Icon_URL", coredata::AttributeType::String},
                                           {"PhoneIcon", coredata::AttributeType::String},
                                           {"IsFriends", coredata::AttributeType::Boolean},
                                           {"InBlackList", coredata::AttributeType::Boolean},
                                           {"OnlineStatus", coredata::AttributeType::Integer},
                                           {"RecentContacts", coredata::AttributeType::Boolean},
                                           {"NewMessageCount", coredata::AttributeType::Integer},
                                           {"LastMessage", coredata::AttributeType::String},
                                           {"LastTimeOnline", coredata::AttributeType::Date},
                                           {"UserInfoStatus", coredata::AttributeType::Boolean},
                                           {"PrivacySettings", coredata::AttributeType::Integer},
                                           {"CreateTime", coredata::AttributeType::Date},
                                           {"curVersion", coredata::AttributeType::String},
                                           {"sectionIndex", coredata::AttributeType::String},
                                       },
                                       [] { return std::make_shared<ContactsTable>(); });
}
