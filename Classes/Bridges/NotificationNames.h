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
inline constexpr char UpdateChatRoomMessageNotification[] = "UpdateChatRoomMessageNotification";
inline constexpr char UpDateMessageNotification[] = "UpDateMessageNotification";
inline constexpr char MessageStatusNotication[] = "MessageStatusNotication";
