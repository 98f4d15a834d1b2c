#pragma once

// What the service said of an address-book number (`RegisterStatus` of an AddressBook row).
enum AddressBookRegisterStatus {
    AddressBookNotAsked = 0,       // not yet asked
    AddressBookNotRegistered = 1,  // nobody on the service has that number
    AddressBookFriend = 2,         // a friend's number
    AddressBookRegistered = 3,     // a registered user who is not a friend
};
