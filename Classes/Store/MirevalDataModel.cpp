#include "Classes/Store/MirevalDataModel.h"

#include "Classes/Store/AddressBook.h"
#include "Classes/Store/ChatRoomTable.h"
#include "Classes/Store/ContactsTable.h"
#include "Classes/Store/FavoritesContactsTable.h"
#include "Classes/Store/FriendRequestTable.h"
#include "Classes/Store/MessageTabel.h"
#include "Classes/Store/PhotoInfoTable.h"
#include "Classes/Store/RecentCallsTable.h"

namespace {

// Names kept with their stored spelling. Databases on users' devices hold these tables and
// columns as written here, so the table classes and their accessors keep them too; a rename
// would be a schema step of its own, with the copy of every row. Anything new is spelled right.
//   MessageTabel   the messages table ("Table"), and its indexes MessageTabel_*
//   Brithday       ContactsTable's birthday column ("Birthday")
//   SystemStype    ContactsTable's system type column ("SystemType")
// The tables' mixed case (UserJid beside userJid, curVersion, isHistoryMsg, Icon_URL) is kept
// for the same reason.

// Each step is frozen once released: later changes to the schema are new steps.
coredata::SchemaStep createTables() {
    return {
        1,
        {
            "CREATE TABLE \"ContactsTable\" (\"Z_PK\" INTEGER PRIMARY KEY AUTOINCREMENT, "
            "\"UserJid\" TEXT, \"PhoneNumber\" TEXT, \"NickName\" TEXT, \"PhoneName\" TEXT, "
            "\"FullDisplayPhone\" INTEGER, \"Signature\" TEXT, \"Sex\" TEXT, \"Brithday\" TEXT, "
            "\"City\" TEXT, \"Email\" TEXT, \"TerminalModel\" TEXT, \"SystemStype\" INTEGER, "
            "\"Icon_URL\" TEXT, \"PhoneIcon\" TEXT, \"IsFriends\" INTEGER, \"InBlackList\" "
            "INTEGER, \"OnlineStatus\" INTEGER, \"RecentContacts\" INTEGER, \"NewMessageCount\" "
            "INTEGER, \"LastMessage\" TEXT, \"LastTimeOnline\" INTEGER, \"UserInfoStatus\" "
            "INTEGER, \"PrivacySettings\" INTEGER, \"CreateTime\" INTEGER, \"curVersion\" TEXT, "
            "\"sectionIndex\" TEXT)",
            "CREATE TABLE \"MessageTabel\" (\"Z_PK\" INTEGER PRIMARY KEY AUTOINCREMENT, "
            "\"UserJid\" TEXT, \"RoomJid\" TEXT, \"FromChatRoom\" INTEGER, \"MessageFrom\" "
            "INTEGER, \"MessageType\" INTEGER, \"MessageStatus\" INTEGER, \"MessageText\" TEXT, "
            "\"SendTime\" INTEGER, \"SendFilePath\" TEXT, \"FileHashValue\" TEXT, \"FileName\" "
            "TEXT, \"FileSize\" INTEGER, \"UploadProgress\" REAL, \"isHistoryMsg\" INTEGER)",
            "CREATE TABLE \"ChatRoomTable\" (\"Z_PK\" INTEGER PRIMARY KEY AUTOINCREMENT, "
            "\"RoomJid\" TEXT, \"RoomName\" TEXT, \"Members\" TEXT, \"MemberTotal\" INTEGER, "
            "\"roomType\" INTEGER, \"Icon_URL\" TEXT, \"LastMessage\" TEXT, \"LastTimeOnline\" "
            "INTEGER, \"NewMessageCount\" INTEGER)",
            "CREATE TABLE \"FriendRequestTable\" (\"Z_PK\" INTEGER PRIMARY KEY AUTOINCREMENT, "
            "\"RequesterJid\" TEXT, \"NickName\" TEXT, \"RequestMsg\" TEXT, \"Status\" INTEGER)",
            "CREATE TABLE \"PhotoInfoTable\" (\"Z_PK\" INTEGER PRIMARY KEY AUTOINCREMENT, "
            "\"userJid\" TEXT, \"photoHash\" TEXT, \"photoPath\" TEXT, \"photoPathHD\" TEXT, "
            "\"photoIndex\" INTEGER, \"photoFileSize\" INTEGER)",
            "CREATE TABLE \"RecentCallsTable\" (\"Z_PK\" INTEGER PRIMARY KEY AUTOINCREMENT, "
            "\"phoneNumber\" TEXT, \"contactName\" TEXT, \"iconURL\" TEXT, \"status\" INTEGER, "
            "\"callDuration\" REAL, \"startTime\" INTEGER)",
            "CREATE TABLE \"FavoritesContactsTable\" (\"Z_PK\" INTEGER PRIMARY KEY AUTOINCREMENT, "
            "\"phoneNumber\" TEXT, \"contactName\" TEXT, \"iconURL\" TEXT)",
            "CREATE TABLE \"AddressBook\" (\"Z_PK\" INTEGER PRIMARY KEY AUTOINCREMENT, "
            "\"PhoneNumber\" TEXT, \"Name\" TEXT, \"IconPath\" TEXT, \"HaveIcon\" INTEGER, "
            "\"RecordID\" INTEGER, \"RegisterStatus\" INTEGER, \"sectionIndex\" TEXT)",
        }};
}

coredata::SchemaStep addLookupIndexes() {
    return {
        2,
        {
            "CREATE INDEX \"MessageTabel_UserJid\" ON \"MessageTabel\" (\"UserJid\")",
            "CREATE INDEX \"MessageTabel_RoomJid\" ON \"MessageTabel\" (\"RoomJid\")",
            "CREATE INDEX \"MessageTabel_FileHashValue\" ON \"MessageTabel\" (\"FileHashValue\")",
            "CREATE INDEX \"MessageTabel_MessageStatus\" ON \"MessageTabel\" (\"MessageStatus\")",
            "CREATE INDEX \"ContactsTable_UserJid\" ON \"ContactsTable\" (\"UserJid\")",
            "CREATE INDEX \"ContactsTable_PhoneNumber\" ON \"ContactsTable\" (\"PhoneNumber\")",
            "CREATE INDEX \"ChatRoomTable_RoomJid\" ON \"ChatRoomTable\" (\"RoomJid\")",
            "CREATE INDEX \"AddressBook_PhoneNumber\" ON \"AddressBook\" (\"PhoneNumber\")",
            "CREATE INDEX \"FriendRequestTable_RequesterJid\" ON \"FriendRequestTable\" "
            "(\"RequesterJid\")",
            "CREATE INDEX \"PhotoInfoTable_userJid\" ON \"PhotoInfoTable\" (\"userJid\")",
        }};
}

// The messages of one conversation or room in time order, and album photos by hash.
coredata::SchemaStep addConversationIndexes() {
    return {3,
            {
                "DROP INDEX \"MessageTabel_UserJid\"",
                "DROP INDEX \"MessageTabel_RoomJid\"",
                "CREATE INDEX \"MessageTabel_Conversation\" ON \"MessageTabel\" (\"UserJid\", "
                "\"FromChatRoom\", \"SendTime\")",
                "CREATE INDEX \"MessageTabel_Room\" ON \"MessageTabel\" (\"RoomJid\", "
                "\"FromChatRoom\", \"SendTime\")",
                "CREATE INDEX \"PhotoInfoTable_photoHash\" ON \"PhotoInfoTable\" (\"photoHash\")",
            }};
}

// Opening a conversation reads its newest rows from the index alone: the rows of one
// conversation lie together there, where in the table they are spread among everyone else's.
coredata::SchemaStep coverConversationIndex() {
    return {4,
            {
                "DROP INDEX \"MessageTabel_Conversation\"",
                "CREATE INDEX \"MessageTabel_Conversation\" ON \"MessageTabel\" (\"UserJid\", "
                "\"FromChatRoom\", \"SendTime\", \"Z_PK\", \"RoomJid\", \"MessageFrom\", "
                "\"MessageType\", \"MessageStatus\", \"MessageText\", \"SendFilePath\", "
                "\"FileHashValue\", \"FileName\", \"FileSize\", \"UploadProgress\", "
                "\"isHistoryMsg\")",
            }};
}

// The friends tab reads its list in the order it shows it: its first screenful is then the
// first rows of the index instead of a sort of every contact.
coredata::SchemaStep addFriendListIndex() {
    return {5,
            {
                "CREATE INDEX \"ContactsTable_List\" ON \"ContactsTable\" (\"sectionIndex\", "
                "\"NickName\")",
            }};
}

// A received text keeps the id it came under, so that a copy the service hands out again is
// known; the conversation index still covers every column.
coredata::SchemaStep keepReceivedIds() {
    return {6,
            {
                "ALTER TABLE \"MessageTabel\" ADD COLUMN \"MessageId\" TEXT",
                "DROP INDEX \"MessageTabel_Conversation\"",
                "CREATE INDEX \"MessageTabel_Conversation\" ON \"MessageTabel\" (\"UserJid\", "
                "\"FromChatRoom\", \"SendTime\", \"Z_PK\", \"RoomJid\", \"MessageFrom\", "
                "\"MessageType\", \"MessageStatus\", \"MessageText\", \"SendFilePath\", "
                "\"FileHashValue\", \"FileName\", \"FileSize\", \"UploadProgress\", "
                "\"isHistoryMsg\", \"MessageId\")",
            }};
}

// The conversation index keeps every column but the text: a text of a megabyte was written
// twice, and every insert beside it in the index read it whole to compare keys. A page of a
// conversation now reads its texts from the table, one row each.
coredata::SchemaStep keepTextsOutOfConversationIndex() {
    return {7,
            {
                "DROP INDEX \"MessageTabel_Conversation\"",
                "CREATE INDEX \"MessageTabel_Conversation\" ON \"MessageTabel\" (\"UserJid\", "
                "\"FromChatRoom\", \"SendTime\", \"Z_PK\", \"RoomJid\", \"MessageFrom\", "
                "\"MessageType\", \"MessageStatus\", \"SendFilePath\", \"FileHashValue\", "
                "\"FileName\", \"FileSize\", \"UploadProgress\", \"isHistoryMsg\", "
                "\"MessageId\")",
            }};
}

}  // namespace

std::shared_ptr<const coredata::ManagedObjectModel> MirevalDataModel::build() {
    auto model = std::make_shared<coredata::ManagedObjectModel>();
    model->addEntity(ContactsTable::entityDescription());
    model->addEntity(MessageTabel::entityDescription());
    model->addEntity(ChatRoomTable::entityDescription());
    model->addEntity(FriendRequestTable::entityDescription());
    model->addEntity(PhotoInfoTable::entityDescription());
    model->addEntity(AddressBook::entityDescription());
    model->addEntity(RecentCallsTable::entityDescription());
    model->addEntity(FavoritesContactsTable::entityDescription());
    model->addSchemaStep(createTables());
    model->addSchemaStep(addLookupIndexes());
    model->addSchemaStep(addConversationIndexes());
    model->addSchemaStep(coverConversationIndex());
    model->addSchemaStep(addFriendListIndex());
    model->addSchemaStep(keepReceivedIds());
    model->addSchemaStep(keepTextsOutOfConversationIndex());
    return model;
}
