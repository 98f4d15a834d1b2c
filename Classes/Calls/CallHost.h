#pragma once

class CallEventReceiver;
class QUrl;

// What a call screen needs of the program beyond the client: to receive the call events while it
// is up, to be taken off the window, and the desktop's telephone.
class CallHost {
  public:
    // Makes `receiver` the receiver of the call events, and lets it go again (a removal of a
    // screen that is no longer the receiver changes nothing).
    virtual void installReceiver(CallEventReceiver* receiver) = 0;
    virtual void removeReceiver(CallEventReceiver* receiver) = 0;
    // Takes the incoming-call screen off the window (the outgoing screen dismisses itself).
    virtual void closeCallView() = 0;
    // Hands a "tel://" address to the desktop.
    virtual void openUrl(const QUrl& url) = 0;

  protected:
    ~CallHost() = default;
};
