#pragma once

// The codes of IConnectionHandler::OnConnectionError and OnAuthCodeError that have a meaning of
// their own: the XMPP library's connection errors the application tells apart (the values of
// its gloox::ConnectionError), then the core's own, past the library's.
enum ConnectionErrorCode : int {
    ConnectionStreamVersion = 2,     // the server's stream version is not supported
    ConnectionSocketRefused = 9,     // the server refused the TCP connection
    ConnectionDnsFailed = 10,        // the host name did not resolve
    ConnectionUnsafeLogin = 12,      // no login mechanism known, or an unsafe one: nothing was sent
    ConnectionUntrustedServer = 13,  // TLS failed or the certificate is not trusted
    ConnectionNoTls = 14,            // the server offers no TLS: nothing of the login was sent
    ConnectionWrongPassword = 16,
    ConnectionRefused = 19,             // the server's answer refused the session
    ConnectionLoggedInElsewhere = 20,   // a stream conflict: the account logged in elsewhere
    ConnectionNoAnswer = 21,            // an SMS-code request unanswered in time
    ConnectionLoginTimeout = 22,        // the login unanswered in time
    ConnectionSoftDisconnect = 23,      // the session is down for a moment, not lost
    ConnectionNoPingAnswer = 24,        // the server stopped answering pings
    ConnectionSideChannelRefused = 25,  // the side channel's heartbeat was refused
    ConnectionVoidAuthCode = 27,        // refused: the number's SMS code is void, ask for a new one
    ConnectionLoginDeferred = 28,       // refused for now (too many wrong tries): try again later
};
