#pragma once

// The names of the store's entities, as screens name them in fetches through DBManager; the
// table classes that hold their rows take their names from here.
namespace StoreEntity {
inline constexpr char AddressBookNumbers[] = "AddressBook";
inline constexpr char ChatRooms[] = "ChatRoomTable";
inline constexpr char Contacts[] = "ContactsTable";
inline constexpr char FavoriteContacts[] = "FavoritesContactsTable";
inline constexpr char FriendRequests[] = "FriendRequestTable";
inline constexpr char Messages[] = "MessageTabel";
inline constexpr char PhotoInfos[] = "PhotoInfoTable";
inline constexpr char RecentCalls[] = "RecentCallsTable";
}  // namespace StoreEntity
