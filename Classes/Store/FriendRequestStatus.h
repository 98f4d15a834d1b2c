#pragma once

// FriendRequestTable's "Status". The values are stored in the database: never renumber.
enum FriendRequestStatus {
    FriendRequestPending = 0,   // waiting for this user's answer
    FriendRequestRefused = 1,   // refused (ignored) here
    FriendRequestAccepted = 2,  // accepted here
    // Friends without an answer here: the friendship came without a request (or after it).
    FriendRequestAddedWithoutRequest = 3,
};
