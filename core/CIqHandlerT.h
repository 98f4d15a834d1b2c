/*
 * Dispatches the IQ stanzas the library hands to this handler to the parts of the client object T,
 * which derives from this class and from the area classes it casts itself to. Both entry points
 * first choose the stanza to read through WithStanza. handleIq then takes the first of four child
 * patterns (server answer, relay answer, call signal, history end), while handleIqID switches on
 * the context a tracked request was sent with. Several routes check the sender (server, relay host
 * or call peer) before passing anything on. The file-transfer contexts share one path per step and
 * differ only by a FileRoute row naming the element child and the member functions of the offline,
 * room or photo transfer.
 */
#pragma once

#include <gloox/iq.h>
#include <gloox/iqhandler.h>
#include <gloox/jid.h>
#include <gloox/tag.h>

#include <memory>
#include <string>

#include "core/CAuthCodeT.h"
#include "core/CConnectionHandlerT.h"
#include "core/CMUCRoomHandlerT.h"
#include "core/CMessageHandlerT.h"
#include "core/COfflineFileT.h"
#include "core/CPhotosT.h"
#include "core/CRegisterHandlerT.h"
#include "core/CRoomFileT.h"
#include "core/CStunHandlerT.h"
#include "core/CUserinfoHandlerT.h"
#include "core/IJingleHandler.h"
#include "core/IMUCRoomHandler.h"
#include "core/LeadingDecimal.h"
#include "core/RequestContext.h"
#include "core/xmpp/ExtendedClient.h"
#include "core/xmpp/StanzaCustom.h"

class IConnectionHandler;
class IMessageHandler;
class IUserinfoHandler;

// Routes unsolicited custom IQs (handleIq) and the answers to tracked requests (handleIqID,
// by request context) to the part of the client object they belong to.
template <class T>
class CIqHandlerT : public gloox::IqHandler {
  public:
    // The pointers are only stored, never deleted here; RouteIdReply and RouteHistoryEnd skip
    // their work while the one they read is null.
    void SetConnectionHandler(IConnectionHandler* handler) { m_connectionHandler = handler; }
    void SetMessageHandler(IMessageHandler* handler) { m_messageHandler = handler; }
    void SetMUCRoomHandler(IMUCRoomHandler* handler) { m_roomHandler = handler; }
    void SetUserinfoHandler(IUserinfoHandler* handler) { m_userinfoHandler = handler; }

    // Returns true for every IQ, even one no rule takes, so the library treats each as handled.
    bool handleIq(const gloox::IQ& iq) override {
        WithStanza(iq, [&](const gloox::Tag& stanza) { RouteUnsolicited(iq, stanza); });
        return true;
    }

    // context is the number the request was sent with through sendTracked, for example
    // ContextRoomList from the room-list query.
    void handleIqID(const gloox::IQ& iq, int context) override {
        WithStanza(iq, [&](const gloox::Tag& stanza) { RouteAnswer(iq, stanza, context); });
    }

  private:
    // What a file-transfer context leads to: one row per transfer object.
    struct FileRoute {
        // The child that RouteIdReply requires in an acknowledgement; it is also handed to the
        // upload and chunk result handlers.
        const char* element;
        typename COfflineFileT<T, T>::UploadReplyMember uploadReply;
        typename COfflineFileT<T, T>::ChunkAckMember chunkAck;
        typename COfflineFileT<T, T>::ChunkWriteMember chunkWrite;
    };

    // Each row is a static local, built on the first call and kept for the program's life, so the
    // returned reference never dangles.
    static const FileRoute& OfflineRoute() {
        static const FileRoute route = {"offline", &COfflineFileT<T, T>::OnUploadReply,
                                        &COfflineFileT<T, T>::OnChunkAck,
                                        &COfflineFileT<T, T>::WriteChunk};
        return route;
    }
    static const FileRoute& RoomRoute() {
        using Room = COfflineFileT<T, CRoomFileT<T>>;
        static const FileRoute route = {"room", &Room::OnUploadReply, &Room::OnChunkAck,
                                        &Room::WriteChunk};
        return route;
    }
    static const FileRoute& PhotoRoute() {
        using Album = COfflineFileT<T, CPhotosT<T>>;
        // Unlike the other two rows, the upload reply goes to CPhotosT's own member, while
        // acknowledgements and chunks use the album transfer's.
        static const FileRoute route = {"p", &CPhotosT<T>::OnUploadReply, &Album::OnChunkAck,
                                        &Album::WriteChunk};
        return route;
    }

    // Valid only because T derives from this class; As reaches another base of the same object the
    // same way.
    T& Owner() { return static_cast<T&>(*this); }
    template <class Area>
    Area& As() {
        return static_cast<Area&>(Owner());
    }

    // The stanza as received (kept by the session during dispatch), else rebuilt from the IQ.
    template <class Route>
    static void WithStanza(const gloox::IQ& iq, Route route) {
        // The kept stanza is used only when it is an iq with this IQ's id, so a different stanza
        // being dispatched is never read in its place.
        const gloox::Tag* received = ExtendedClient::currentStanza();
        if (received != nullptr && received->name() == "iq" &&
            received->findAttribute("id") == iq.id()) {
            route(*received);
            return;
        }
        // iq.tag() hands over a new tag, freed when the route returns; if it is null, nothing is
        // routed.
        std::unique_ptr<gloox::Tag> rebuilt(iq.tag());
        if (rebuilt) {
            route(*rebuilt);
        }
    }

    // Only the first matching child counts: an IQ with an a child is never looked at for jingle.
    // An IQ matching none is dropped.
    void RouteUnsolicited(const gloox::IQ& iq, const gloox::Tag& stanza) {
        if (const gloox::Tag* answer = stanza.findChild("a")) {
            RouteServerAnswer(iq, *answer);
        } else if (stanza.findChild("rtpbridge", "xmlns", kRelayNamespace) != nullptr) {
            RouteRelayAnswer(iq, stanza);
        } else if (const gloox::Tag* jingle = stanza.findChild("jingle")) {
            RouteCallSignal(iq, *jingle);
        } else if (const gloox::Tag* history = stanza.findChild("h", "xmlns", "r:h")) {
            RouteHistoryEnd(iq, *history);
        }
    }

    // Rule 1: the login and auth-code answers, accepted from the server only.
    void RouteServerAnswer(const gloox::IQ& iq, const gloox::Tag& answer) {
        // A non-server answer is dropped without a reply.
        if (!Owner().IsFromServer(iq.from())) {
            return;
        }
        if (answer.xmlns() == "x:g:a") {
            As<CAuthCodeT<T>>().HandleAuthCodeAnswer(iq, answer);
        } else if (answer.xmlns() == "x:a") {
            As<CConnectionHandlerT<T>>().HandleAccountAnswer(iq, answer);
        }
    }

    // Rule 2: the relay service's answer, from the relay host or the server only.
    void RouteRelayAnswer(const gloox::IQ& iq, const gloox::Tag& stanza) {
        if (Owner().IsFromRelay(iq.from())) {
            Owner().Jingle().HandleRtpBridge(iq, stanza);
        }
    }

    // Rule 3: call signals. Answers about the peer come from the server; acceptance only from
    // the current call's peer, decline and hang-up also from a caller still ringing here. A signal
    // the peer sends is a set: an error from the peer is one of our own signals bounced back, never
    // the peer's.
    void RouteCallSignal(const gloox::IQ& iq, const gloox::Tag& jingle) {
        auto& call = Owner().Jingle();
        IJingleHandler* handler = call.JingleHandler();
        const std::string& kind = jingle.xmlns();
        const std::string peer = iq.from().bare();
        // Parsed for every signal but read only by request and acceptance.
        int sampleRate = LeadingDecimal(jingle.findAttribute("s"));
        int channels = LeadingDecimal(jingle.findAttribute("c"));
        // Server notices are tested before the error check, so an error-typed j:o from the server
        // still reaches OnPeerOffline.
        if (kind == "j:o" || kind == "j:u" || kind == "j:v") {
            RouteServerCallNotice(iq, kind, handler);
        } else if (iq.subtype() == gloox::IQ::Error) {
            return;
        } else if (kind == "j:r") {
            // A call request is taken from any sender; no peer check happens at this step.
            call.OnCallRequest(peer, jingle, sampleRate, channels, nullptr);
        } else if (kind == "j:a" && call.IsCallPeer(iq.from())) {
            call.OnCallAccepted(peer, jingle, sampleRate, channels);
        } else if (!call.MayEndCall(iq.from())) {
            return;
        } else if (kind == "j:d") {
            // The decline reason is the leading number of attribute r.
            call.OnCallDeclined(peer, LeadingDecimal(jingle.findAttribute("r")));
        } else if (kind == "j:h") {
            call.OnHangUp(peer);
        }
    }

    void RouteServerCallNotice(const gloox::IQ& iq, const std::string& kind,
                               IJingleHandler* handler) {
        if (handler == nullptr || !Owner().IsFromServer(iq.from())) {
            return;
        }
        if (kind == "j:o") {
            // Reads the IQ's addressee, not its sender: offline gets the bare JID, the other two
            // notices only the user name.
            handler->OnPeerOffline(iq.to().bare().c_str());
        } else if (kind == "j:u") {
            handler->OnIllegalUser(iq.to().username().c_str());
        } else {
            handler->OnPeerVersionTooLow(iq.to().username().c_str());
        }
    }

    // Rule 4: the end of a room history page, which the server itself marks.
    void RouteHistoryEnd(const gloox::IQ& iq, const gloox::Tag& history) {
        if (history.findAttribute("e") == "1" && m_roomHandler != nullptr &&
            Owner().IsFromServer(iq.from())) {
            // Reported as a room message with the room from n, empty nick and text, no time,
            // lastOfPage 1 and moreHistory 0, marking the last page.
            m_roomHandler->OnRoomMessage(history.findAttribute("n").c_str(), "", "", nullptr, 1, 0);
        }
    }

    void RouteAnswer(const gloox::IQ& iq, const gloox::Tag& stanza, int context) {
        switch (context) {
            case ContextAuthCode:
                // Unlike the unsolicited path, the a child must carry xmlns x:g:a here, and it
                // still has to come from the server.
                if (const gloox::Tag* answer = stanza.findChild("a", "xmlns", "x:g:a");
                    answer != nullptr && Owner().IsFromServer(iq.from())) {
                    As<CAuthCodeT<T>>().HandleAuthCodeAnswer(iq, *answer);
                }
                break;
            case ContextOfflineUpload:
                RouteUploadReply(iq, stanza, OfflineRoute());
                break;
            case ContextRoomUpload:
                RouteUploadReply(iq, stanza, RoomRoute());
                break;
            case ContextPhotoUpload:
                RouteUploadReply(iq, stanza, PhotoRoute());
                break;
            case ContextOfflineChunkAck:
                RouteIdReply(iq, stanza, OfflineRoute());
                break;
            case ContextRoomChunkAck:
                RouteIdReply(iq, stanza, RoomRoute());
                break;
            case ContextPhotoChunkAck:
                RouteIdReply(iq, stanza, PhotoRoute());
                break;
            case ContextOfflineChunk:
                RouteChunk(iq, stanza, OfflineRoute());
                break;
            case ContextRoomChunk:
                RouteChunk(iq, stanza, RoomRoute());
                break;
            case ContextPhotoChunk:
                RouteChunk(iq, stanza, PhotoRoute());
                break;
            default:
                RouteQueryAnswer(iq, stanza, context);
                break;
        }
    }

    // Registered, server and STUN lists are checked for the server here; the room answers are
    // checked by their handlers, and the rest pass unchecked.
    void RouteQueryAnswer(const gloox::IQ& iq, const gloox::Tag& stanza, int context) {
        switch (context) {
            case ContextOfflineFileList:
                As<COfflineFileT<T, T>>().HandleFileList(iq, stanza);
                break;
            case ContextOnlinePeople:
                As<CUserinfoHandlerT<T>>().HandleOnlinePeople(iq, stanza);
                break;
            case ContextRegisteredQuery:
                if (Owner().IsFromServer(iq.from())) {
                    As<CUserinfoHandlerT<T>>().HandleRegisteredAnswer(iq, stanza);
                }
                break;
            case ContextRoomList:
                As<CMUCRoomHandlerT<T>>().HandleRoomList(iq, stanza);
                break;
            case ContextRoomMembers:
                As<CMUCRoomHandlerT<T>>().HandleRoomMembers(iq, stanza);
                break;
            case ContextRoomInfo:
                As<CMUCRoomHandlerT<T>>().HandleRoomInfo(iq, stanza);
                break;
            case ContextServerList:
                if (Owner().IsFromServer(iq.from())) {
                    As<CRegisterHandlerT<T>>().HandleServerList(iq, stanza);
                }
                break;
            case ContextPing:
                Owner().HandlePingResult(iq, stanza);
                break;
            case ContextChatMessage:
                As<CMessageHandlerT<T>>().HandleChatAck(iq, stanza);
                break;
            case ContextStunList:
                if (Owner().IsFromServer(iq.from())) {
                    As<CStunHandlerT<T>>().HandleStunList(iq, stanza);
                }
                break;
            case ContextPhotoAdd:
                As<CPhotosT<T>>().HandlePhotoAdd(iq, stanza);
                break;
            case ContextPhotoDelete:
                As<CPhotosT<T>>().HandleDeleteReply(iq, stanza);
                break;
            case ContextPhotoData:
                As<CPhotosT<T>>().HandlePhotoData(iq, stanza);
                break;
            default:
                break;  // no request carries any other context
        }
    }

    void RouteUploadReply(const gloox::IQ& iq, const gloox::Tag& stanza, const FileRoute& route) {
        // Every upload result goes through the one COfflineFileT<T, T> parser; the row only
        // supplies the element and the member to call.
        As<COfflineFileT<T, T>>().HandleUploadResult(iq, stanza, route.element, route.uploadReply);
    }

    // The acknowledgement by id (an error reply refuses the chunk): needs a session and a
    // message handler.
    void RouteIdReply(const gloox::IQ& iq, const gloox::Tag& stanza, const FileRoute& route) {
        // Without a session or a message handler, every acknowledgement is dropped.
        if (Owner().Session() == nullptr || m_messageHandler == nullptr) {
            return;
        }
        // An error counts as a refusal even without the element child, while a result lacking it
        // is ignored; for example, a result to ContextRoomChunkAck with no room child calls
        // nothing.
        const bool refused = iq.subtype() == gloox::IQ::Error;
        if (stanza.hasChild(route.element) || refused) {
            (Owner().*route.chunkAck)(iq.id(), refused);
        }
    }

    void RouteChunk(const gloox::IQ& iq, const gloox::Tag& stanza, const FileRoute& route) {
        // As with uploads, one parser serves all three transfers, calling the row's chunk writer.
        As<COfflineFileT<T, T>>().HandleChunkResult(iq, stanza, route.element, route.chunkWrite);
    }

    IConnectionHandler* m_connectionHandler = nullptr;
    // Read here only as the condition for acknowledgements.
    IMessageHandler* m_messageHandler = nullptr;
    // Receives the history-end notices.
    IMUCRoomHandler* m_roomHandler = nullptr;
    IUserinfoHandler* m_userinfoHandler = nullptr;
};
