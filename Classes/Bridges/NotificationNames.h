#pragma once

// The names of the notifications that carry the core's events and the screens' updates across
// the application. Each text equals its constant's name; observers compare the texts.

// Posted by the bridges for the core's callbacks.
inline constexpr char ConnectServerNotification[] = "ConnectServerNotification";
inline constexpr char HandlerRosterRecvNotification[] = "HandlerRosterRecvNotification";
inline constexpr char UpdateRosterInfoNotification[] = "UpdateRosterInfoNotification";
inline constexpr char HandleMessageNotification[] = "HandleMessageNotification";
inline constexpr char HandleMessageStatusNotification[] = "HandleMessageStatusNotification";
inline constexpr char HandlerChatRoomMessageNotification[] = "HandlerChatRoomMessageNotification";
inline constexpr char QueryUserResultNotfication[] = "QueryUserResultNotfication";
inline constexpr char HaveNewFileNotification[] = "HaveNewFileNotification";
inline constexpr char UploadUserAvatatrNotification[] = "UploadUserAvatatrNotification";
inline constexpr char AudioRequestNotification[] = "AudioRequestNotification";
inline constexpr char CreateMUCRoomSuccessNotification[] = "CreateMUCRoomSuccessNotification";
inline constexpr char MUCRoomMemberNotifiction[] = "MUCRoomMemberNotifiction";
inline constexpr char HanldeFileProgressNotification[] = "HanldeFileProgressNotification";
inline constexpr char OnlineUserNotification[] = "OnlineUserNotification";

// Posted by the application hub and the screens.
inline constexpr char HomeExitNotification[] = "HomeExitNotification";
// The window is left with its screens as they are (minimised, or the program ends): a screen on
// top records what it showed.
inline constexpr char WindowLeftNotification[] = "WindowLeftNotification";
inline constexpr char UpdateChatRoomMessageNotification[] = "UpdateChatRoomMessageNotification";
inline constexpr char UpDateMessageNotification[] = "UpDateMessageNotification";
inline constexpr char MessageStatusNotication[] = "MessageStatusNotication";

// Posted by the sender once an own upload's report is recorded on its row.
inline constexpr char UploadProgressNotification[] = "UploadProgressNotification";

// Posted by the writers once what they stored is saved. The window side tells the conversation
// on screen (UpDateMessageNotification, MessageStatusNotication,
// UpdateChatRoomMessageNotification) or shows the "new message" banner; the writers do not know
// what is on screen.
inline constexpr char ChatMessageStoredNotification[] = "ChatMessageStoredNotification";
inline constexpr char ChatStatusStoredNotification[] = "ChatStatusStoredNotification";
inline constexpr char RoomMessageStoredNotification[] = "RoomMessageStoredNotification";
// The arrival signal and unread count are due for messages saved together (a batch signals
// once), the last from Jid (a user, or a room not joined locally).
inline constexpr char MessagesArrivedNotification[] = "MessagesArrivedNotification";
// A room's row was added (an invitation, the service's room list): the conversation list shows
// it.
inline constexpr char RoomStoredNotification[] = "RoomStoredNotification";
// A save of received messages failed: what it held is not stored (the store is damaged or full).
inline constexpr char MessagesNotSavedNotification[] = "MessagesNotSavedNotification";

// How the message of a ChatMessageStoredNotification or RoomMessageStoredNotification came
// (its "Arrival"): rows of the conversation changed, a message arrived, or a nudge arrived.
enum class MessageArrival { Changed = 0, Arrived = 1, Nudged = 2 };

// Posted by the roster writer once what it stored, or what a number query brought, is saved; the
// window shows the panels, alerts and screens that follow.
inline constexpr char FriendRequestStoredNotification[] = "FriendRequestStoredNotification";
inline constexpr char FriendRequestSentNotification[] = "FriendRequestSentNotification";
inline constexpr char FriendRequestFailedNotification[] = "FriendRequestFailedNotification";
inline constexpr char FriendshipStoredNotification[] = "FriendshipStoredNotification";
inline constexpr char FriendshipEndedNotification[] = "FriendshipEndedNotification";
inline constexpr char ConversationStoredNotification[] = "ConversationStoredNotification";
inline constexpr char UnreadCountChangedNotification[] = "UnreadCountChangedNotification";
inline constexpr char OwnProfileStoredNotification[] = "OwnProfileStoredNotification";
inline constexpr char NumberAskedNotification[] = "NumberAskedNotification";
inline constexpr char NumberAnsweredNotification[] = "NumberAnsweredNotification";
inline constexpr char NotConnectedNotification[] = "NotConnectedNotification";

// Posted by the store as it opens (a start, a login), before anything else reads it.
inline constexpr char StoreDidOpenNotification[] = "StoreDidOpenNotification";

// Posted by the store as it closes (logout, another account), before its last save.
inline constexpr char StoreWillCloseNotification[] = "StoreWillCloseNotification";

// The keys of the notifications' dictionaries. Each text equals its constant's name; several
// differ only in case ("jid", "Jid", "JID"), as each notification has always spelled them.
// What each notification carries (a ';' separates the keys of its different events):
//
//   ConnectServerNotification        NotificationType; ErrorNumber; AuthCode; ErrorCode;
//                                    MustUpdate, Version
//   HandlerRosterRecvNotification    NotifType; jid, Nickname, Msg; count, jid (list), name;
//                                    Status, SystemType, CurrentVersion, Model; jids
//   UpdateRosterInfoNotification     userjid, Result, NickName, Province, City, Sex, Brithday,
//                                    Signature, IconPath, PhotoHash, UserPhotos
//   QueryUserResultNotfication       Result, UserName
//   OnlineUserNotification           UserInfo, UserTotle, count
//   UploadUserAvatatrNotification    UploadResult; isHDImage, jid, photoHash, localPath;
//                                    FilePathHD, SendSize, FileSize; FileHash, RecvSize
//   HandleMessageNotification        UserJid, MessageText, MessageType, MessageTime,
//                                    MessageId, OrgiImgFile, OrgiImgPath, FileHash,
//                                    VoiceEncodeFilePath, ConfirmFileWhenStored
//   HandleMessageStatusNotification  StatusFrom; Status, Jid, Message, FileHash, FilePath;
//                                    RoomJid, FilePath
//   HaveNewFileNotification          FileFrom; JID, FileHash, Type; OfflineFile (From,
//                                    FileHash, FileName, Time, Type, FileSize, GroupId,
//                                    GroupCount, GroupIndex); RoomJid, PhoneNumber, MsgTime,
//                                    IsHistoryMsg, QueriedLastMsg, MoreHistoryMsg
//   HanldeFileProgressNotification   ProgressType, JID, RoomJid, FilePath, FileHash, SendSize,
//                                    FileSize
//   HandlerChatRoomMessageNotification  NotifType; MUCRooms; RoomJid, UserJid; Statue,
//                                    UserName; Subject, Count; MessageText, MessageType,
//                                    PhoneNumber, FileHash, OrgiImgPath, VoiceEncodeFilePath,
//                                    MsgTime, IsHistoryMsg, QueriedLastMsg, MoreHistoryMsg
//   MUCRoomMemberNotifiction         RoomJid, Members
//   CreateMUCRoomSuccessNotification RoomJid
//   AudioRequestNotification         jidFrom, Srate, Channel, timeStamp
//   UpDateMessageNotification, UpdateChatRoomMessageNotification  MessageBody
//   MessageStatusNotication          Jid, Status, StatusMode
//   UploadProgressNotification       MessageBody, SendSize, FileSize
//   ChatMessageStoredNotification    Jid, Arrival, [MessageBody]
//   ChatStatusStoredNotification     Jid, Status, [StatusMode] (as MessageStatusNotication)
//   RoomMessageStoredNotification    RoomJid, Arrival, [MessageBody, IsHistoryMsg,
//                                    QueriedLastMsg, MoreHistoryMsg]
//   FriendRequestStoredNotification  jid (a new request is open)
//   FriendRequestSentNotification    UserName (a request went to that number)
//   FriendRequestFailedNotification  (none)
//   FriendshipStoredNotification     jid, Asker (the screen that asked about a number last)
//   FriendshipEndedNotification      jid (posted before its rows go)
//   ConversationStoredNotification   MessageBody (the contact row), [Removed]
//   MessagesArrivedNotification      Jid, Count
//   RoomStoredNotification           MessageBody (the room row)
//   MessagesNotSavedNotification     (none)
//   UnreadCountChangedNotification   (none)
//   OwnProfileStoredNotification     Result, [NickName]; Result NO: a profile answer held none
//   NumberAskedNotification          Asker
//   NumberAnsweredNotification       Result, UserName, jid, Asker
//   NotConnectedNotification         (none: the client had no connection for a request)
//   WindowLeftNotification           (none)
namespace NoteKey {
// Which event of several a notification carries.
inline constexpr char NotificationType[] = "NotificationType";
inline constexpr char NotifType[] = "NotifType";
inline constexpr char UploadResult[] = "UploadResult";
inline constexpr char ProgressType[] = "ProgressType";
inline constexpr char StatusFrom[] = "StatusFrom";
inline constexpr char StatusMode[] = "StatusMode";
inline constexpr char FileFrom[] = "FileFrom";
inline constexpr char Status[] = "Status";
inline constexpr char Statue[] = "Statue";

// The connection and the account.
inline constexpr char ErrorNumber[] = "ErrorNumber";
inline constexpr char ErrorCode[] = "ErrorCode";
inline constexpr char AuthCode[] = "AuthCode";
inline constexpr char MustUpdate[] = "MustUpdate";
inline constexpr char Version[] = "Version";

// Users and their profiles.
inline constexpr char Result[] = "Result";
inline constexpr char jid[] = "jid";
inline constexpr char jids[] = "jids";
inline constexpr char Jid[] = "Jid";
inline constexpr char JID[] = "JID";
inline constexpr char jidFrom[] = "jidFrom";
inline constexpr char userjid[] = "userjid";
inline constexpr char UserJid[] = "UserJid";
inline constexpr char UserName[] = "UserName";
inline constexpr char PhoneNumber[] = "PhoneNumber";
inline constexpr char name[] = "name";
inline constexpr char Nickname[] = "Nickname";
inline constexpr char NickName[] = "NickName";
inline constexpr char Msg[] = "Msg";
inline constexpr char count[] = "count";
inline constexpr char SystemType[] = "SystemType";
inline constexpr char CurrentVersion[] = "CurrentVersion";
inline constexpr char Model[] = "Model";
inline constexpr char Province[] = "Province";
inline constexpr char City[] = "City";
inline constexpr char Sex[] = "Sex";
inline constexpr char Brithday[] = "Brithday";
inline constexpr char Signature[] = "Signature";
inline constexpr char IconPath[] = "IconPath";
inline constexpr char PhotoHash[] = "PhotoHash";
inline constexpr char UserPhotos[] = "UserPhotos";
inline constexpr char UserInfo[] = "UserInfo";
inline constexpr char UserTotle[] = "UserTotle";
inline constexpr char timeStamp[] = "timeStamp";

// Calls.
inline constexpr char Srate[] = "Srate";
inline constexpr char Channel[] = "Channel";

// Album pictures.
inline constexpr char isHDImage[] = "isHDImage";
inline constexpr char photoHash[] = "photoHash";
inline constexpr char localPath[] = "localPath";
inline constexpr char FilePathHD[] = "FilePathHD";
inline constexpr char RecvSize[] = "RecvSize";

// Messages and files.
inline constexpr char MessageText[] = "MessageText";
inline constexpr char MessageType[] = "MessageType";
inline constexpr char MessageTime[] = "MessageTime";
inline constexpr char MessageId[] = "MessageId";
inline constexpr char MessageBody[] = "MessageBody";
inline constexpr char Arrival[] = "Arrival";
inline constexpr char Removed[] = "Removed";
inline constexpr char Asker[] = "Asker";
inline constexpr char Message[] = "Message";
inline constexpr char OrgiImgFile[] = "OrgiImgFile";
inline constexpr char OrgiImgPath[] = "OrgiImgPath";
inline constexpr char VoiceEncodeFilePath[] = "VoiceEncodeFilePath";
// A received file whose receipt the store sends once the file's row holds it.
inline constexpr char ConfirmFileWhenStored[] = "ConfirmFileWhenStored";
inline constexpr char FileHash[] = "FileHash";
inline constexpr char FilePath[] = "FilePath";
inline constexpr char FileSize[] = "FileSize";
inline constexpr char SendSize[] = "SendSize";
inline constexpr char Type[] = "Type";
// A file offer's own dictionary.
inline constexpr char OfflineFile[] = "OfflineFile";
inline constexpr char From[] = "From";
inline constexpr char FileName[] = "FileName";
inline constexpr char Time[] = "Time";
inline constexpr char GroupId[] = "GroupId";
inline constexpr char GroupCount[] = "GroupCount";
inline constexpr char GroupIndex[] = "GroupIndex";

// Rooms.
inline constexpr char RoomJid[] = "RoomJid";
inline constexpr char MUCRooms[] = "MUCRooms";
inline constexpr char Members[] = "Members";
inline constexpr char Subject[] = "Subject";
inline constexpr char Count[] = "Count";
inline constexpr char MsgTime[] = "MsgTime";
inline constexpr char IsHistoryMsg[] = "IsHistoryMsg";
inline constexpr char QueriedLastMsg[] = "QueriedLastMsg";
inline constexpr char MoreHistoryMsg[] = "MoreHistoryMsg";
}  // namespace NoteKey
