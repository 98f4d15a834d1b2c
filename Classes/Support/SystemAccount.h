#pragma once

// The service's own account: its texts (system notices, friend requests and their answers) are
// one conversation, stored with this number as both the contact's address and phone number.
inline constexpr char SystemAccountNumber[] = "10000";
