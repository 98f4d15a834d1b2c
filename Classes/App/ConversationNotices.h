#pragma once

#include <QString>
#include <QVariantMap>

#include <functional>

class ConversationOnScreen;

// The window's side of what the writers store: a message, a status or a room message saved for
// the conversation on screen is told to that screen (UpDateMessageNotification,
// MessageStatusNotication, UpdateChatRoomMessageNotification); one that arrived for another
// conversation shows the "new message" banner: a room's message or a nudge always, a chat's
// message while another conversation is open (with none open, the conversation list shows it).
// Observes the writers' notices from construction on. Main thread only.
class ConversationNotices {
  public:
    // `showBanner` shows the short banner with its text.
    ConversationNotices(const ConversationOnScreen& onScreen,
                        std::function<void(const QString& text)> showBanner);
    ~ConversationNotices();
    ConversationNotices(const ConversationNotices&) = delete;
    ConversationNotices& operator=(const ConversationNotices&) = delete;

  private:
    void chatMessageStored(const QVariantMap& info);
    void chatStatusStored(const QVariantMap& info);
    void roomMessageStored(const QVariantMap& info);
    bool isOnScreen(const QString& jid) const;
    void showNewMessageBanner() const;

    const ConversationOnScreen& onScreen_;
    std::function<void(const QString&)> showBanner_;
};
