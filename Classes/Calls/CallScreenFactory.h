#pragma once

#include <QString>

#include "Classes/Calls/CallServices.h"
#include "Classes/Store/StoreQueries.h"

class CallHistoryViewController;
class InCallViewController;
class Navigator;
class OnCallViewController;
class SessionLink;
class QObject;
namespace uikit {
class View;
class ViewController;
}  // namespace uikit

// Makes the call screens from what it is handed: the call history (a tab's root), the outgoing
// call over the screens up and the incoming call over the whole window. Main thread only.
class CallScreenFactory {
  public:
    // All of it outlives the factory.
    CallScreenFactory(IXmppClient& client, StoreQueries store, CallHistoryWriter& history,
                      CallState& callState, SessionLink& session, Navigator& navigator,
                      CallHost& host);

    CallHistoryViewController* makeCallHistory();
    // The screen that calls `jid` ("<number>@<domain>/mv"), presented over the topmost screen
    // that `root` presents; null while another call screen is up or without an address.
    OnCallViewController* presentOutgoingCall(uikit::ViewController* root, const QString& jid);
    // The screen of a call from `from`, over whatever shows in `window`, owned by `parent`.
    InCallViewController* showIncomingCall(uikit::View* window, const QString& from,
                                           QObject* parent);

  private:
    CallServices callServices() const;

    IXmppClient& client_;
    StoreQueries store_;
    CallHistoryWriter& history_;
    CallState& callState_;
    SessionLink& session_;
    Navigator& navigator_;
    CallHost& host_;
};
