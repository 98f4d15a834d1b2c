/*
 * Builds call screens from references it holds for its whole life, packing them into a fresh
 * CallServices for each screen. An outgoing call is refused while CallState reports a call or when
 * the address is empty, and is presented over the topmost modal screen. An incoming call is placed
 * straight into the window with no busy check. Each screen gets its direction and peer address
 * before it is shown.
 */
#include "Classes/Calls/CallScreenFactory.h"

#include "Classes/Calls/CallHistoryViewController.h"
#include "Classes/Calls/CallState.h"
#include "Classes/Calls/InCallViewController.h"
#include "Classes/Calls/OnCallViewController.h"
#include "Classes/Navigation/SessionLink.h"
#include "platform/uikit/View.h"

CallScreenFactory::CallScreenFactory(IXmppClient& client, StoreQueries store,
                                     CallHistoryWriter& history, CallState& callState,
                                     SessionLink& session, Navigator& navigator, CallHost& host)
    : client_(client),
      store_(store),
      history_(history),
      callState_(callState),
      session_(session),
      navigator_(navigator),
      host_(host) {}

CallServices CallScreenFactory::callServices() const {
    // audioDevice and answerTimeoutSeconds keep their defaults: the program's device and the
    // standard answer time-out.
    return CallServices{client_, history_, callState_, session_, host_};
}

CallHistoryViewController* CallScreenFactory::makeCallHistory() {
    return new CallHistoryViewController(
        CallHistoryServices{store_, history_, session_, navigator_});
}

OnCallViewController* CallScreenFactory::presentOutgoingCall(uikit::ViewController* root,
                                                             const QString& jid) {
    // A screen already up, incoming or outgoing, makes this return null.
    if (callState_.busy() || jid.isEmpty())
        return nullptr;
    uikit::ViewController* presenter = root;
    // If root presents A and A presents B, B presents the new screen; root must not be null.
    while (presenter->modalViewController() != nullptr)
        presenter = presenter->modalViewController();
    auto* screen = new OnCallViewController(callServices());
    // Set before presenting, since the screen's loadView and viewDidLoad read both values.
    screen->setIsInCall(false);
    screen->setPhoneNumber(jid);
    presenter->presentModalViewController(screen, false);
    return screen;
}

InCallViewController* CallScreenFactory::showIncomingCall(uikit::View* window, const QString& from,
                                                          QObject* parent) {
    auto* screen = new InCallViewController(callServices(), parent);
    screen->setIsInCall(true);
    // from is a bare JID, so "12345@S" becomes "12345@S/mv", the form the screen's numberPart
    // expects.
    screen->setPhoneNumber(from + "/mv");
    screen->showInHost(window);
    // Brings the screen's view above the window's other children.
    screen->view()->raise();
    return screen;
}
