#pragma once

#include <gloox/flexoffhandler.h>
#include <gloox/flexoff.h>
#include <gloox/iq.h>
#include <gloox/messagehandler.h>
#include <gloox/tag.h>

#include "core/ClientResult.h"

class IMessageHandler;

// One-to-one chat: sending with end-to-end receipt, resending, signals, and the dispatcher of
// every incoming message.
template <class T>
class CMessageHandlerT : public gloox::MessageHandler, public gloox::FlexibleOfflineHandler {
  public:
    void SetMessageHandler(IMessageHandler* handler) { m_handler = handler; }

    // IXmppClient::SendChatText once connected.
    int SendChat(const char* to, const char* text) { return ResultNotSupported; }
    // IXmppClient::SendChatState once connected: the signal of kind 0-6.
    int SendSignal(const char* to, int kind, const char* hash) { return ResultNotSupported; }
    // IXmppClient::SendVibrate once connected.
    int SendVibrate(const char* to) { return ResultNotSupported; }
    // Resend step of the send pump.
    void ResendPendingMessages() {}
    // The receiver's answer to a chat message (context 65456).
    void HandleChatAck(const gloox::IQ& iq, const gloox::Tag& stanza) {}

    // The flexible-offline object made at login.
    void ReleaseFlexibleOffline() {
        delete m_flexibleOffline;
        m_flexibleOffline = nullptr;
    }

    // gloox::MessageHandler
    void handleMessage(const gloox::Message& msg, gloox::MessageSession* session) override {}

    // gloox::FlexibleOfflineHandler: registered at login, never asked.
    void handleFlexibleOfflineSupport(bool support) override {}
    void handleFlexibleOfflineMsgNum(int num) override {}
    void handleFlexibleOfflineMessageHeaders(const gloox::Disco::ItemList& headers) override {}
    void handleFlexibleOfflineResult(gloox::FlexibleOfflineResult result) override {}

  protected:
    T& Owner() { return static_cast<T&>(*this); }

    IMessageHandler* m_handler = nullptr;
    gloox::FlexibleOffline* m_flexibleOffline = nullptr;
};
