#pragma once

// The int result of every IXmppClient operation.
enum ClientResult : int {
    ResultOk = 0,             // done; for a request: it went out, the answer comes by callback
    ResultNotSupported = 1,   // placeholder operation
    ResultNotReady = 2,       // handler pointer null, or no XMPP client object yet
    ResultBadArgument = 3,    // null or empty argument, bad length, folder without separator
    ResultNoFolder = 4,       // the media folder is not set
    ResultFileError = 7,      // a file cannot be opened, is empty, or cannot be created
    ResultAlreadyListed = 8,  // every JID given to the black list is already on it
    ResultEncodeFailed = 10,  // voice clip encoding failed
    ResultNotConnected = 12,  // no XMPP client object, or it is not connected
};
