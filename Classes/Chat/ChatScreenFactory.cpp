/*
 * Builds the chat screens from one shared ChatServices and the two writers it keeps. The
 * conversation list gets only the store, client, session and navigator, while the chat screens get
 * the whole ChatServices. The chat and system dialogues are pushed onto the given navigation
 * before they are returned. When the list is made with a window, the factory becomes that list's
 * first-frame wait and remembers the window for afterFirstFrame.
 */
#include "Classes/Chat/ChatScreenFactory.h"

#include "Classes/Chat/Cells/DialogueCell.h"
#include "Classes/Chat/DialogueViewController.h"
#include "Classes/Chat/FriendRequestViewController.h"
#include "Classes/Widgets/ProgressHUD.h"
#include "Classes/Chat/SingleChatViewController.h"
#include "Classes/Navigation/PushHidingTabBar.h"
#include "Classes/Navigation/SessionLink.h"
#include "Classes/Store/ContactRecord.h"
#include "Classes/Support/HandPhoneNumber.h"
#include "platform/foundation/Bundle.h"
#include "platform/uikit/Window.h"

ChatScreenFactory::ChatScreenFactory(ChatServices chat, FriendRequestWriter& requests,
                                     ConversationListWriter& conversations)
    : chat_(std::move(chat)), requests_(requests), conversations_(conversations) {}

DialogueViewController* ChatScreenFactory::makeDialogueList(uikit::Window* window) {
    auto* list = new DialogueViewController(chat_.store, conversations_, chat_.client,
                                            chat_.session, chat_.navigator);
    // Without a window the list gets no first-frame wait, and window_ keeps any window an earlier
    // call set.
    if (window) {
        window_ = window;
        list->setFirstFrameWait(this);
    }
    return list;
}

void ChatScreenFactory::afterFirstFrame(std::function<void()> action) {
    // window_ is a QPointer, so it reads null once the window is destroyed, and the action then
    // runs at once rather than being dropped.
    if (window_)
        window_->afterFirstFrame(std::move(action));
    else
        action();
}

SingleChatViewController* ChatScreenFactory::openChat(uikit::NavigationController* navigation,
                                                      const QString& jid, const QString& title) {
    // An empty address would open a chat with nobody, so nothing is pushed.
    if (jid.isEmpty())
        return nullptr;
    return SingleChatViewController::pushOnto(navigation, chat_, jid, title);
}

FriendRequestViewController* ChatScreenFactory::openSystemDialogue(
    uikit::NavigationController* navigation, const coredata::ConstObjectPtr& contact) {
    auto* screen = new FriendRequestViewController(chat_, requests_);
    const ContactRecord record = ContactRecord::of(*contact);
    // A contact row with an empty nickname is titled with the app's localized name.
    screen->dialogueName =
        record.nickName.isEmpty() ? foundation::localized("AppName") : record.nickName;
    screen->helperNewMessage = int(record.unreadCount);
    pushHidingTabBar(navigation, screen);
    return screen;
}

SingleChatViewController* ChatScreenFactory::openChatWithNumber(
    uikit::NavigationController* navigation, const QString& number) {
    const QString jid = number + QLatin1Char('@') + chat_.session.serverName();
    const coredata::ConstObjectPtr contact = chat_.store.contactRow(jid);
    return openChat(
        navigation, jid,
        contact ? DialogueCell::displayName(contact) : HandPhoneNumber::setNumberDisplay(number));
}
