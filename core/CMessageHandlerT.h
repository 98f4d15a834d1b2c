#pragma once

#include <gloox/delayeddelivery.h>
#include <gloox/flexoff.h>
#include <gloox/flexoffhandler.h>
#include <gloox/iq.h>
#include <gloox/jid.h>
#include <gloox/message.h>
#include <gloox/messagehandler.h>
#include <gloox/tag.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <list>
#include <optional>
#include <string>

#include "core/ClientResult.h"
#include "core/CountedId.h"
#include "core/IJingleHandler.h"
#include "core/IMessageHandler.h"
#include "core/LeadingDecimal.h"
#include "core/OfflineFileInfo.h"
#include "core/ReceivedTexts.h"
#include "core/RequestContext.h"
#include "core/SessionWatch.h"
#include "core/files/ReadOfferedFile.h"
#include "core/xmpp/ExtendedClient.h"
#include "core/xmpp/StanzaCustom.h"

template <class T>
class CIqHandlerT;

// One-to-one chat: sending with end-to-end receipt, resending, signals, and the dispatcher of
// every incoming message.
template <class T>
class CMessageHandlerT : public gloox::MessageHandler, public gloox::FlexibleOfflineHandler {
  public:
    // A text that its recipient has not acknowledged yet.
    struct PendingMessage {
        time_t firstSent;
        uint8_t resendCount;
        std::string to;
        std::string text;
        std::string id;
        // Where its last sending stands in the session's count of stanzas sent, while the
        // server acks them (stream management); taken once the server acked it.
        std::optional<uint32_t> sentAt = std::nullopt;
        bool taken = false;
    };

    // A text waits this long for its receipt before it is sent again.
    static constexpr time_t kResendAfterSeconds = 10;
    // Resends before the text is reported failed.
    static constexpr uint8_t kMaxResends = 2;
    // Texts the server took that still wait for their recipient's receipt; the oldest are
    // forgotten beyond this (their receipt then changes nothing).
    static constexpr size_t kTakenKept = 200;
    // Sending the report code to this account shows the byte counters instead.
    static constexpr const char* kReportAccount = "19900000529";
    static constexpr const char* kReportCode = "529";

    void SetMessageHandler(IMessageHandler* handler) { m_handler = handler; }

    // IXmppClient::SendChatText once connected: sends the text with id "msg0".."msg99" and
    // keeps it until its receipt arrives.
    int SendChat(const char* to, const char* text) {
        ExtendedClient* client = Owner().Session();
        if (client == nullptr || to == nullptr || text == nullptr) {
            return ResultOk;
        }
        if (std::strcmp(text, kReportCode) == 0 && std::strstr(to, kReportAccount) != nullptr) {
            m_reportFlag = 1;
            return ResultOk;
        }
        const std::string id = NextCountedId("msg", m_messageCounter, kMessageIdCount);
        m_pending.push_back({Owner().Now(), 0, to, text, id});
        SendText(*client, m_pending.back());
        return ResultOk;
    }

    // IXmppClient::SendChatState once connected: the signal of kind 0-6 (5 and 6 need a hash).
    int SendSignal(const char* to, int kind, const char* hash) {
        static const char* const kNames[] = {"i", "t", "s", "rd", "rh", "rv", "re"};
        if (kind < SignalTyping || kind > SignalFileRejected) {
            return ResultOk;
        }
        const bool needsHash = kind >= SignalFileReceived;
        if (needsHash && hash == nullptr) {
            return ResultOk;
        }
        SendSignalMessage(to, kNames[kind], needsHash ? hash : nullptr);
        return ResultOk;
    }

    // The receipt of a downloaded file (signal 5): it lets the service forget the file's offer,
    // so it waits while the application stores what it received.
    void SendFileReceipt(const std::string& to, const std::string& hash) {
        SendSignalMessage(to, "rv", hash.c_str(), true);
    }

    // IXmppClient::SendVibrate once connected.
    int SendVibrate(const char* to) {
        if (to != nullptr && *to != '\0') {
            SendSignalMessage(to, "v", nullptr);
        }
        return ResultOk;
    }

    // A chat message to `to` holding only the empty child `name` (with h = hash when given):
    // no id, no body, no receipt expected. An answer waits while answers are held.
    void SendSignalMessage(const std::string& to, const char* name, const char* hash,
                           bool answer = false) {
        ExtendedClient* client = Owner().Session();
        if (client == nullptr) {
            return;
        }
        auto* message = new gloox::Tag("message");
        message->addAttribute("type", "chat");
        message->addAttribute("to", to);
        auto* child = new gloox::Tag(message, name);
        if (hash != nullptr) {
            child->addAttribute("h", hash);
        }
        if (answer) {
            client->sendAnswer(message);
        } else {
            client->send(message);
        }
    }

    // Whether the send pump has text work: a text the server has not taken yet (to be sent again,
    // or reported failed), or a counter report asked for.
    bool ResendsWaiting() const {
        return m_reportFlag != 0 ||
               std::any_of(m_pending.begin(), m_pending.end(),
                           [](const PendingMessage& pending) { return !pending.taken; });
    }

    // Resend step of the send pump: a text 10 s old is sent again on each of the next two
    // runs and reported failed on the third. Then the pending counter report, if asked for.
    void ResendPendingMessages() {
        ExtendedClient* client = Owner().Session();
        if (client == nullptr) {
            return;
        }
        const time_t now = Owner().Now();
        const SessionWatch session = Owner().WatchSession();
        for (auto it = m_pending.begin(); it != m_pending.end();) {
            if (it->taken || now - it->firstSent < kResendAfterSeconds) {
                ++it;
                continue;
            }
            if (it->resendCount++ >= kMaxResends) {
                PendingMessage failed = std::move(*it);
                it = m_pending.erase(it);
                if (m_handler != nullptr) {
                    m_handler->OnMessageSendFailed(failed.to.c_str(), failed.text.c_str());
                }
                if (session.Ended()) {
                    return;  // the client and the list may be another session's now
                }
                continue;
            }
            SendText(*client, *it);
            ++it;
        }
        DeliverReport();
    }

    // The receiver's answer to a chat message (context 65456). Only the message's recipient
    // can acknowledge it; an answer from anyone else is ignored and the genuine one is still
    // awaited.
    void HandleChatAck(const gloox::IQ& iq, const gloox::Tag& stanza) {
        if (m_handler == nullptr) {
            return;
        }
        const std::string& id = stanza.findAttribute("id");
        auto entry = FindPending(id, iq.from());
        if (entry == m_pending.end()) {
            AwaitAnswerAgain(id);
            return;
        }
        if (stanza.findChild("m") == nullptr) {
            return;  // an error: the resend rule takes over
        }
        PendingMessage acked = std::move(*entry);
        m_pending.erase(entry);
        m_handler->OnMessageAcked(acked.to.c_str(), acked.text.c_str());
    }

    // The server's count of the stanzas it handled: the texts it covers are the server's now.
    void HandleServerAck(uint32_t handled) {
        const SessionWatch session = Owner().WatchSession();
        for (PendingMessage& pending : m_pending) {
            // Counts wrap around: a text counts as covered within half the range behind.
            if (pending.taken || !pending.sentAt || int32_t(handled - *pending.sentAt) < 0) {
                continue;
            }
            pending.taken = true;
            if (m_handler != nullptr) {
                m_handler->OnMessageTaken(pending.to.c_str(), pending.text.c_str());
                if (session.Ended()) {
                    return;
                }
            }
        }
        ForgetOldestTaken();
    }

    const std::list<PendingMessage>& PendingMessages() const { return m_pending; }
    // The account's session is over for good (logout, another account): its texts are dropped
    // unsent and unreported.
    void ForgetPendingTexts() { m_pending.clear(); }

    // At login: the dispatcher hears the session's messages; the flexible-offline handler is
    // registered too, though nothing is ever asked through it.
    void AttachSession(ExtendedClient& client) {
        client.registerMessageHandler(this);
        client.setServerAckListener([this](uint32_t handled) { HandleServerAck(handled); });
        // Texts still unconfirmed from an earlier session go out again as soon as this one is
        // logged in, each with its whole time to be answered in it.
        for (PendingMessage& pending : m_pending) {
            if (pending.taken) {
                // The server has it; its receipt may come in this session.
                client.expectAnswer(pending.id, pending.to, AnswerRouter(), ContextChatMessage);
                continue;
            }
            pending.firstSent = Owner().Now();
            pending.resendCount = 0;
            SendText(client, pending);
        }
        ReleaseFlexibleOffline();
        m_flexibleOffline = new gloox::FlexibleOffline(&client);
        m_flexibleOffline->registerFlexibleOfflineHandler(this);
    }

    // The flexible-offline object made at login.
    void ReleaseFlexibleOffline() {
        delete m_flexibleOffline;
        m_flexibleOffline = nullptr;
    }

    // gloox::MessageHandler: the dispatcher of every incoming message.
    void handleMessage(const gloox::Message& msg, gloox::MessageSession* /*session*/) override {
        if (Owner().Session() == nullptr) {
            return;
        }
        // A bounced message carries our own text back: it is not the peer (or a room member)
        // speaking. A text of ours that the server refused has failed.
        if (msg.subtype() == gloox::Message::Error) {
            ReportRefused(msg);
            return;
        }
        if (msg.from().server().rfind("conference.", 0) == 0) {
            Owner().handleMUCMessage(nullptr, msg, false);
            return;
        }
        if (DispatchCustomChildren(msg)) {
            return;
        }
        if (m_handler != nullptr && !msg.body().empty()) {
            SendReceipt(msg.id());
            if (!m_receivedTexts.IsCopy(msg.from().bare(), msg.id(), msg.body(), Owner().Now())) {
                m_handler->OnMessageWithId(msg.from().bare().c_str(), msg.id().c_str(),
                                           msg.body().c_str(), Stamp(msg));
            }
        }
    }

    // gloox::FlexibleOfflineHandler: registered at login, never asked.
    void handleFlexibleOfflineSupport(bool /*support*/) override {}
    void handleFlexibleOfflineMsgNum(int /*num*/) override {}
    void handleFlexibleOfflineMessageHeaders(const gloox::Disco::ItemList& /*headers*/) override {}
    void handleFlexibleOfflineResult(gloox::FlexibleOfflineResult /*result*/) override {}

  protected:
    T& Owner() { return static_cast<T&>(*this); }

    IMessageHandler* m_handler = nullptr;
    gloox::FlexibleOffline* m_flexibleOffline = nullptr;
    ReceivedTexts m_receivedTexts;

  private:
    static constexpr int kMessageIdCount = 100;

    using PendingIterator = typename std::list<PendingMessage>::iterator;

    gloox::IqHandler* AnswerRouter() { return static_cast<CIqHandlerT<T>*>(&Owner()); }

    void SendText(ExtendedClient& client, PendingMessage& pending) {
        gloox::Tag message("message");
        message.addAttribute("type", "chat");
        message.addAttribute("to", pending.to);
        message.addAttribute("id", pending.id);
        new gloox::Tag(&message, "body", pending.text);
        const ExtendedClient::WriteBatch textAndAckRequest(client);
        client.sendTracked(&message, AnswerRouter(), ContextChatMessage);
        if (client.countingSentStanzas()) {
            pending.sentAt = client.sentStanzaCount();
            client.requestServerAck();
        } else {
            pending.sentAt.reset();
        }
    }

    // The receipt of a received message: an IQ result echoing its id, with an empty m. It lets
    // the sender forget the text, so it waits while the application stores what it received.
    void SendReceipt(const std::string& id) {
        ExtendedClient* client = Owner().Session();
        if (id.empty() || client == nullptr) {
            return;
        }
        auto* iq = new gloox::Tag("iq");
        iq->addAttribute("type", "result");
        iq->addAttribute("id", id);
        new gloox::Tag(iq, "m");
        client->sendAnswer(iq);
    }

    // A text of ours that came back as an error (its recipient is unknown, or keeps no more
    // texts) is reported failed at once.
    void ReportRefused(const gloox::Message& msg) {
        auto entry = FindPending(msg.id(), msg.from());
        if (entry == m_pending.end() || m_handler == nullptr) {
            return;
        }
        PendingMessage refused = std::move(*entry);
        m_pending.erase(entry);
        m_handler->OnMessageSendFailed(refused.to.c_str(), refused.text.c_str());
    }

    // Taken texts wait for a receipt that may never come: only the newest are kept waiting.
    void ForgetOldestTaken() {
        size_t taken = 0;
        for (const PendingMessage& pending : m_pending) {
            taken += pending.taken ? 1 : 0;
        }
        for (auto it = m_pending.begin(); taken > kTakenKept && it != m_pending.end();) {
            if (it->taken) {
                it = m_pending.erase(it);
                --taken;
            } else {
                ++it;
            }
        }
    }

    PendingIterator FindPending(const std::string& id, const gloox::JID& from) {
        for (auto it = m_pending.begin(); it != m_pending.end(); ++it) {
            if (it->id == id && gloox::JID(it->to).bare() == from.bare()) {
                return it;
            }
        }
        return m_pending.end();
    }

    // The session hands each answer over once; a text still waiting under this id keeps
    // waiting for the answer of its recipient.
    void AwaitAnswerAgain(const std::string& id) {
        ExtendedClient* client = Owner().Session();
        if (client == nullptr) {
            return;
        }
        for (const PendingMessage& pending : m_pending) {
            if (pending.id == id) {
                client->expectAnswer(id, pending.to, AnswerRouter(), ContextChatMessage);
                return;
            }
        }
    }

    // The delivery time the server wrote on a message it kept (the last of its delay stamps
    // that names the server as its author), or null: a time the sender wrote is no delivery
    // time, whatever author it names, and neither is one where the server names none.
    const char* Stamp(const gloox::Message& msg) {
        const gloox::Tag* received = ExtendedClient::currentStanza();
        if (received == nullptr || received->name() != "message" ||
            received->findAttribute("from") != msg.from().full()) {
            const gloox::DelayedDelivery* delay = msg.when();
            return delay != nullptr && IsServersStamp(delay->from().full()) ? delay->stamp().c_str()
                                                                            : nullptr;
        }
        const char* stamp = nullptr;
        for (const gloox::Tag* child : received->children()) {
            const bool delay = (child->name() == "delay" && child->xmlns() == "urn:xmpp:delay") ||
                               (child->name() == "x" && child->xmlns() == "jabber:x:delay");
            if (delay && IsServersStamp(child->findAttribute("from"))) {
                stamp = child->findAttribute("stamp").c_str();
            }
        }
        return stamp;
    }

    bool IsServersStamp(const std::string& author) {
        return !author.empty() && Owner().IsFromServer(gloox::JID(author));
    }

    // The private children in order; the first one the table knows handles the message.
    bool DispatchCustomChildren(const gloox::Message& msg) {
        for (const gloox::StanzaExtension* extension : msg.extensions()) {
            if (extension->extensionType() != gloox::ExtCustom) {
                continue;
            }
            const gloox::Tag* element =
                static_cast<const gloox::StanzaCustom*>(extension)->element();
            if (element == nullptr) {
                continue;
            }
            if (m_handler == nullptr) {
                return false;
            }
            if (DispatchChild(msg, *element)) {
                return true;
            }
        }
        return false;
    }

    bool DispatchChild(const gloox::Message& msg, const gloox::Tag& child) {
        const std::string sender = msg.from().bare();
        const std::string& name = child.name();
        if (name == "r") {
            OfferFile(sender, child);
        } else if (name == "v") {
            m_handler->OnVibrate(sender.c_str());
        } else if (name == "f") {
            m_handler->OnNewFile(sender.c_str(), child.findAttribute("h").c_str(),
                                 LeadingDecimal(child.findAttribute("t")));
        } else if (name == "c") {
            m_handler->OnFileSendCancelled(child.findAttribute("h").c_str(), sender.c_str());
        } else if (int kind = SignalKind(name); kind >= 0) {
            const bool withHash = kind >= SignalFileReceived;
            m_handler->OnMessageSignal(sender.c_str(), kind,
                                       withHash ? child.findAttribute("h").c_str() : nullptr);
        } else if (name == "ui") {
            m_handler->OnUiNotice(0, msg.body().c_str());
        } else {
            return DispatchCallChild(msg, sender, child);
        }
        return true;
    }

    static int SignalKind(const std::string& name) {
        static const char* const kNames[] = {"i", "t", "s", "rd", "rh", "rv", "re"};
        for (int kind = SignalTyping; kind <= SignalFileRejected; ++kind) {
            if (name == kNames[kind]) {
                return kind;
            }
        }
        return -1;
    }

    void OfferFile(const std::string& sender, const gloox::Tag& offer) {
        const OfflineFileInfo file = ReadOfferedFile(offer, sender.c_str());
        m_handler->OnFileOffers(&file, 1);
    }

    // Call elements that travel in chat messages. Those that steer a running call (where its
    // voice goes) count only from that call's peer; the still-calling answers only from the
    // party asked.
    bool DispatchCallChild(const gloox::Message& msg, const std::string& sender,
                           const gloox::Tag& child) {
        auto& call = Owner().Jingle();
        IJingleHandler* handler = call.JingleHandler();
        const std::string& name = child.name();
        if (name == "jingle") {
            SendReceipt(msg.id());
            call.OnCallRequest(sender, child, LeadingDecimal(child.findAttribute("s")),
                               LeadingDecimal(child.findAttribute("c")), Stamp(msg));
        } else if (name == "ic") {
            if (handler != nullptr) {
                handler->OnIsCallingRequest(msg.from().username().c_str());
            }
        } else if (name == "cl" || name == "nc") {
            call.OnStillCallingAnswer(msg.from(), name == "cl");
        } else if (name == "rtp") {
            if (!call.IsCallPeer(msg.from())) {
                return true;
            }
            if (child.findAttribute("rd") == "1") {
                call.OnRelayReady();
            } else {
                call.OnPeerBridge(child.findAttribute("ip"),
                                  LeadingDecimal(child.findAttribute("port")),
                                  child.findAttribute("pass"));
            }
        } else {
            return false;
        }
        return true;
    }

    // The byte counters as an incoming text from the report account, once asked for.
    void DeliverReport() {
        if (m_reportFlag == 0) {
            return;
        }
        m_reportFlag = 0;
        if (m_handler == nullptr) {
            return;
        }
        const std::string from = std::string(kReportAccount) + "@" + Owner().ServerDomain();
        m_handler->OnMessage(from.c_str(), Owner().FormatStatistics().c_str(), nullptr);
    }

    uint8_t m_messageCounter = 0;
    uint8_t m_reportFlag = 0;
    std::list<PendingMessage> m_pending;
};
