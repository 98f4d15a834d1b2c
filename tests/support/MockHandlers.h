/*
 * Declares gmock mocks for the callback interfaces the client calls into: connection, roster, user
 * info, rooms, messages, calls and logging. Tests set EXPECT_CALL expectations on them and pass
 * them to the client in place of the application's objects. Each MOCK_METHOD repeats one interface
 * method's return type and parameter list. The (override) spec turns any drift from the interface
 * into a build error instead of a new, unrelated method.
 */
#pragma once

#include <gmock/gmock.h>

#include "core/IConnectionHandler.h"
#include "core/IJingleHandler.h"
#include "core/ILogSink.h"
#include "core/IMUCRoomHandler.h"
#include "core/IMessageHandler.h"
#include "core/IRosterHandler.h"
#include "core/IUserinfoHandler.h"

// gmock stand-ins for the application's callback objects.

class MockConnectionHandler : public IConnectionHandler {
  public:
    // A method with no expectation is an uninteresting call. A plain mock only warns about it,
    // NiceMock<MockConnectionHandler> stays silent, and StrictMock<MockConnectionHandler> fails
    // the test.
    MOCK_METHOD(void, OnConnecting, (), (override));
    MOCK_METHOD(void, OnRegisterSucceeded, (), (override));
    MOCK_METHOD(void, OnRegisterFailed, (), (override));
    MOCK_METHOD(void, OnAlreadyRegistered, (), (override));
    MOCK_METHOD(void, OnLoggedIn, (), (override));
    // Integer arguments match by value. For example, EXPECT_CALL(handler, OnLoginFailed(3)) is met
    // only by a call that passes 3, and ::testing::_ accepts any code.
    MOCK_METHOD(void, OnLoginFailed, (int), (override));
    MOCK_METHOD(void, OnSetPasswordSucceeded, (), (override));
    MOCK_METHOD(void, OnSetPasswordFailed, (), (override));
    MOCK_METHOD(void, OnPasswordSet, (), (override));
    MOCK_METHOD(void, OnResetPassword, (int), (override));
    // For const char* parameters, Eq compares pointer values; StrEq or HasSubstr compare the
    // characters.
    MOCK_METHOD(void, OnPassword, (const char*), (override));
    MOCK_METHOD(void, OnInvalidUser, (), (override));
    MOCK_METHOD(void, OnConnectionError, (int), (override));
    MOCK_METHOD(void, OnRegisterError, (int), (override));
    // The Reserved slots are mocked under their interface names like every other method, so a test
    // can still expect calls through them or count them.
    MOCK_METHOD(void, Reserved14, (int), (override));
    MOCK_METHOD(void, OnAuthCode, (const char*, int, int), (override));
    MOCK_METHOD(void, OnAuthCodeError, (int), (override));
    // An array-plus-count parameter arrives as a pointer and a length. A matcher sees only the
    // pointer, so checking the entries needs an action or a custom matcher that reads count items.
    MOCK_METHOD(void, OnServerList, (const char* const*, int), (override));
    MOCK_METHOD(void, Reserved18, (int), (override));
    MOCK_METHOD(void, Reserved19, (int), (override));
    MOCK_METHOD(void, OnVersionInfo, (const char*, int, const char*), (override));
    MOCK_METHOD(void, OnProfileIncomplete, (), (override));
    MOCK_METHOD(void, OnPrtValue, (int), (override));
};

class MockRosterHandler : public IRosterHandler {
  public:
    // SaveArg keeps only the pointer value of a const char* argument, not its characters. A test
    // that looks at the text after the call has returned must copy it inside an action such as
    // Invoke.
    MOCK_METHOD(void, OnFriendRequest, (const char*, const char*, const char*), (override));
    MOCK_METHOD(void, OnFriendAdded, (const char*, const char*), (override));
    MOCK_METHOD(void, OnAddFriendFailed, (const char*), (override));
    MOCK_METHOD(void, OnFriendRemoved, (const char*), (override));
    MOCK_METHOD(void, OnRemoveFriendFailed, (const char*), (override));
    MOCK_METHOD(void, OnRoster, (const char* const*, const char* const*, int), (override));
    // With five positional parameters, ::testing::_ placeholders keep the matchers that matter
    // readable, e.g. OnPresence(StrEq(jid), _, _, _, _).
    MOCK_METHOD(void, OnPresence, (const char*, int, int, const char*, const char*), (override));
    MOCK_METHOD(void, OnBlackList, (const char* const*, int), (override));
    MOCK_METHOD(void, OnBlackListAddFailed, (const char* const*, int), (override));
    MOCK_METHOD(void, OnBlackListRemoveFailed, (const char*), (override));
};

class MockUserinfoHandler : public IUserinfoHandler {
  public:
    // Record arguments come as pointers. Pointee(Field(&UserInfoRecord::member, matcher)) matches
    // on one member of the pointed-to record.
    MOCK_METHOD(void, OnUserInfo, (const UserInfoRecord*), (override));
    MOCK_METHOD(void, OnUserInfoResult, (int, const char*, int), (override));
    MOCK_METHOD(void, OnRegisteredQueryResult, (const char*, int), (override));
    MOCK_METHOD(void, OnOnlineUsers, (const UserInfoRecord*, int, int), (override));
    MOCK_METHOD(void, OnPhotoDownloaded, (const char*, const char*, const char*, int), (override));
    MOCK_METHOD(void, OnPhotoUploadProgress, (const char*, int, int), (override));
    MOCK_METHOD(void, OnPhotoTransferCancelled, (const char*, const char*, int), (override));
    MOCK_METHOD(void, OnPhotoDownloadProgress, (const char*, const char*, int, int), (override));
    MOCK_METHOD(void, OnPhotoTransferFailed, (const char*, const char*, int), (override));
    MOCK_METHOD(void, OnPhotoDeleteResult, (const char*, int), (override));
};

class MockMUCRoomHandler : public IMUCRoomHandler {
  public:
    // The flags arrive as a const unsigned char* in parallel with the names array, and both share
    // the final count.
    MOCK_METHOD(void, OnRoomList, (const char* const*, const unsigned char*, int), (override));
    MOCK_METHOD(void, OnRoomMembers, (const char*, const char* const*, int), (override));
    MOCK_METHOD(void, OnRoomCreated, (const char*), (override));
    MOCK_METHOD(void, OnRoomInvitation, (const char*, const char*), (override));
    MOCK_METHOD(void, OnMemberStatus, (const char*, const char*, int), (override));
    MOCK_METHOD(void, OnRoomSubject, (const char*, const char*), (override));
    MOCK_METHOD(void, OnRoomInfo, (const char*, const RoomInfoRecord*), (override));
    MOCK_METHOD(void, OnRoomInfoFailed, (const char*), (override));
    // Six parameters are within what MOCK_METHOD accepts; the list is split over two lines only
    // for width.
    MOCK_METHOD(void, OnRoomMessage, (const char*, const char*, const char*, const char*, int, int),
                (override));
    MOCK_METHOD(void, OnRoomFileReceived, (const ReceivedFileInfo*), (override));
    MOCK_METHOD(void, OnRoomFileOffer,
                (const char*, const char*, const char*, int, const char*, int, int), (override));
    MOCK_METHOD(void, OnRoomFileProgress, (const char*, const char*, int, int), (override));
    MOCK_METHOD(void, OnRoomFileFailed, (const char*, const char*), (override));
    MOCK_METHOD(void, OnServerTime, (const char*), (override));
};

// Method names such as Reserved14 repeat across interfaces with different signatures: here it
// takes no arguments, while in MockConnectionHandler it takes an int. Each mock follows its own
// interface.
class MockMessageHandler : public IMessageHandler {
  public:
    MOCK_METHOD(void, OnMessage, (const char*, const char*, const char*), (override));
    MOCK_METHOD(void, OnMessageAcked, (const char*, const char*), (override));
    MOCK_METHOD(void, OnMessageSendFailed, (const char*, const char*), (override));
    MOCK_METHOD(void, OnMessageSignal, (const char*, int, const char*), (override));
    MOCK_METHOD(void, OnNewFile, (const char*, const char*, int), (override));
    MOCK_METHOD(void, OnFileOffers, (const OfflineFileInfo*, int), (override));
    MOCK_METHOD(void, OnFileReceived, (const ReceivedFileInfo*), (override));
    MOCK_METHOD(void, OnVibrate, (const char*), (override));
    MOCK_METHOD(void, OnUiNotice, (int, const char*), (override));
    MOCK_METHOD(void, OnFileSendProgress, (const char*, const char*, const char*, int, int),
                (override));
    MOCK_METHOD(void, OnFileTransferCancelled, (const char*, const char*, const char*), (override));
    MOCK_METHOD(void, OnFileReceiveProgress, (const char*, const char*, int, int), (override));
    MOCK_METHOD(void, OnFileTransferFailed, (const char*, const char*), (override));
    MOCK_METHOD(void, OnFileSendCancelled, (const char*, const char*), (override));
    MOCK_METHOD(void, Reserved14, (), (override));
};

// Call callbacks identify the peer by a const char* first argument, so the same
// pointer-versus-text matching rule applies.
class MockJingleHandler : public IJingleHandler {
  public:
    MOCK_METHOD(void, OnCallRequest, (const char*, int, int, const char*), (override));
    MOCK_METHOD(void, OnIsCallingRequest, (const char*), (override));
    MOCK_METHOD(void, OnMissedCall, (const char*), (override));
    MOCK_METHOD(void, OnPeerOffline, (const char*), (override));
    MOCK_METHOD(void, OnIllegalUser, (const char*), (override));
    MOCK_METHOD(void, OnPeerVersionTooLow, (const char*), (override));
    MOCK_METHOD(void, OnCallAccepted, (const char*, int, int), (override));
    MOCK_METHOD(void, OnCallDeclined, (const char*, int), (override));
    MOCK_METHOD(void, OnHangUp, (const char*), (override));
    MOCK_METHOD(void, OnVoiceReady, (const char*), (override));
    MOCK_METHOD(void, OnVoiceData, (const char*, const char*, int), (override));
    MOCK_METHOD(void, OnCallFailed, (int), (override));
};

// Unlike LogRecorder, which only gathers text, this sink lets a test require or forbid particular
// log calls by level, code or line.
class MockLogSink : public ILogSink {
  public:
    MOCK_METHOD(void, OnLog, (int, int, const char*), (override));
};
