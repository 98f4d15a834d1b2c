#pragma once

#include <QPointer>
#include <QString>

#include "Classes/Chat/ChatScreenCore.h"
#include "Classes/Navigation/FirstFrameWait.h"
#include "platform/coredata/ManagedObject.h"

class ConversationListWriter;
class DialogueViewController;
class FriendRequestViewController;
class FriendRequestWriter;
class SingleChatViewController;
namespace uikit {
class NavigationController;
class Window;
}  // namespace uikit

// Makes the chat screens from what it is handed: the conversation list, a one-to-one chat and the
// system account's dialogue with its friend requests. Each goes on the navigation it is given
// (which must not be null). It waits for the window's first frame on the list's behalf. Main
// thread only.
class ChatScreenFactory final : private FirstFrameWait {
  public:
    // `chat` is what every chat screen is handed; `requests` stores the answers to friend
    // requests and `conversations` what the user changes in the conversation list.
    ChatScreenFactory(ChatServices chat, FriendRequestWriter& requests,
                      ConversationListWriter& conversations);

    // The conversation list; with a window, it reads its rows past the first screenfuls once
    // the window's first frame is up.
    DialogueViewController* makeDialogueList(uikit::Window* window);
    // The chat with `jid` under `title`; null without an address.
    SingleChatViewController* openChat(uikit::NavigationController* navigation, const QString& jid,
                                       const QString& title);
    // The system account's dialogue, opened from its conversation row `contact`.
    FriendRequestViewController* openSystemDialogue(uikit::NavigationController* navigation,
                                                    const coredata::ConstObjectPtr& contact);
    // The chat with the registered `number`, under its contact's name when it is one.
    SingleChatViewController* openChatWithNumber(uikit::NavigationController* navigation,
                                                 const QString& number);

  private:
    // On the window the list was made for; at once when that window is gone.
    void afterFirstFrame(std::function<void()> action) override;

    ChatServices chat_;
    FriendRequestWriter& requests_;
    ConversationListWriter& conversations_;
    QPointer<uikit::Window> window_;
};
