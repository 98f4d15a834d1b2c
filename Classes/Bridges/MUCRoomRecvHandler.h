#pragma once

#include "Classes/Bridges/DelegateSlot.h"
#include "Classes/Bridges/MUCRoomDelegate.h"
#include "core/IMUCRoomHandler.h"

#include <QString>

#include <memory>

class ReceivedFileQueue;

// Turns the core's room events into HandlerChatRoomMessageNotification ("NotifType": 0 message
// or file, 1 invitation, 2 room list, 3 member status, 4 subject), MUCRoomMemberNotifiction,
// CreateMUCRoomSuccessNotification, HaveNewFileNotification, HanldeFileProgressNotification and
// HandleMessageStatusNotification posts, every dictionary as the userInfo; the server's time
// goes to the screen holding the delegate lease.
class MUCRoomRecvHandler : public IMUCRoomHandler {
  public:
    // "NotifType" of HandlerChatRoomMessageNotification.
    enum RoomNotifType {
        RoomMessage = 0,
        Invitation = 1,
        RoomList = 2,
        MemberStatus = 3,
        Subject = 4
    };

    using DelegateLease = DelegateSlot<MUCRoomDelegate>::Lease;

    // With a queue of received files of its own.
    MUCRoomRecvHandler();
    // With the queue of received files it shares with the chat handler.
    explicit MUCRoomRecvHandler(ReceivedFileQueue& files);
    ~MUCRoomRecvHandler();
    MUCRoomRecvHandler(const MUCRoomRecvHandler&) = delete;
    MUCRoomRecvHandler& operator=(const MUCRoomRecvHandler&) = delete;

    // Makes `delegate` the receiver of the server's time until the lease is given back.
    [[nodiscard]] DelegateLease setDelegate(MUCRoomDelegate& delegate) {
        return delegate_.take(delegate);
    }

    void OnRoomList(const char* const* rooms, const unsigned char* ownerFlags, int count) override;
    void OnRoomMembers(const char* room, const char* const* members, int count) override;
    void OnRoomCreated(const char* room) override;
    void OnRoomInvitation(const char* room, const char* inviter) override;
    void OnMemberStatus(const char* room, const char* nick, int status) override;
    void OnRoomSubject(const char* room, const char* subject) override;
    void OnRoomInfo(const char* room, const RoomInfoRecord* info) override;
    void OnRoomInfoFailed(const char* room) override;
    void OnRoomMessage(const char* room, const char* sender, const char* text, const char* time,
                       int lastOfPage, int moreHistory) override;
    // An image larger than a preview gets one beside it ("xP.jpg" for "x.jpg", PicturePreview),
    // which "MessageText" then names; "OrgiImgPath" always names the file itself. Posted through
    // the queue of received files, in the order they came.
    void OnRoomFileReceived(const ReceivedFileInfo* file) override;
    void OnRoomFileOffer(const char* room, const char* sender, const char* hash, int kind,
                         const char* time, int lastOfPage, int moreHistory) override;
    void OnRoomFileProgress(const char* path, const char* room, int sent, int size) override;
    void OnRoomFileFailed(const char* path, const char* room) override;
    void OnServerTime(const char* time) override;

  private:
    DelegateSlot<MUCRoomDelegate> delegate_;
    std::unique_ptr<ReceivedFileQueue> ownFiles_;
    ReceivedFileQueue& files_;
};
