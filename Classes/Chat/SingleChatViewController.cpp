/*
 * Runs one open conversation with a single peer on top of ChatViewController and its core. The
 * core holds the peer's address, the history rows, the voice clip player and the services, and the
 * screen calls into it. ChatSignals turns typing, recording and being in the chat into chat-state
 * codes sent to the peer through the constructor's callback. The flags isLeaveChatView_ and seen_
 * choose what a disappearance means: only leaving for good clears the conversation on screen and
 * hands a summary to the conversation list, while any disappearance after appearing marks what was
 * shown as read.
 */
#include "Classes/Chat/SingleChatViewController.h"

#include <QDir>
#include <QFile>

#include "Classes/Navigation/ConversationListLink.h"
#include "Classes/Navigation/Navigator.h"
#include "Classes/Navigation/SessionLink.h"
#include "Classes/Chat/ChatTopRowButton.h"
#include "Classes/Store/ChatMessageCodes.h"
#include "Classes/Store/ContactOnlineStatus.h"
#include "Classes/Store/ConversationOnScreen.h"
#include "Classes/Store/StoreQueries.h"
#include "Classes/Store/MessageWriter.h"
#include "Classes/Store/RosterWriter.h"
#include "Classes/Support/HandPhoneNumber.h"
#include "Classes/Store/StoreEntities.h"
#include "Classes/Support/AccountFolders.h"
#include "Classes/Support/VoiceEncodeWorker.h"
#include "Classes/Chat/ChatLayoutMover.h"
#include "Classes/Chat/ChatRowValues.h"
#include "Classes/Chat/ChatSignals.h"
#include "Classes/Chat/ChatTexts.h"
#include "Classes/Chat/DialogueViewController.h"
#include "Classes/Chat/Input/HPGrowingTextView.h"
#include "Classes/Chat/Cells/HtmlMessageCell.h"
#include "Classes/Chat/Cells/ImageMessageCell.h"
#include "Classes/Chat/SendImageController.h"
#include "Classes/Chat/Input/TextInputView.h"
#include "Classes/Chat/Cells/TextMessageCell.h"
#include "Classes/Chat/Cells/TextMsgBubleView.h"
#include "Classes/Chat/VibrateGuard.h"
#include "Classes/Chat/Cells/VoiceBtn.h"
#include "Classes/Chat/VoiceClipPlayer.h"
#include "Classes/Chat/Cells/VoiceMessageCell.h"
#include "core/IXmppClient.h"
#include "core/PresenceStatus.h"
#include "platform/coredata/ManagedObjectContext.h"
#include "platform/foundation/Bundle.h"
#include "platform/foundation/Clock.h"
#include "platform/foundation/DocumentsFolder.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/PropertyList.h"
#include "platform/foundation/Timer.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/uikit/AlertView.h"
#include "platform/uikit/BarButtonItem.h"
#include "platform/uikit/Button.h"
#include "platform/uikit/Font.h"
#include "platform/uikit/Image.h"
#include "platform/uikit/ImageView.h"
#include "platform/uikit/Label.h"
#include "platform/uikit/NavigationController.h"
#include "platform/uikit/NavigationItem.h"
#include "platform/uikit/TableView.h"
#include "platform/uikit/TableViewCell.h"
#include "platform/uikit/TapGestureRecognizer.h"
#include "platform/uikit/TextView.h"
#include "platform/uikit/WebView.h"

#include "Classes/Bridges/NotificationNames.h"
#include "core/ClientResult.h"

namespace {

using foundation::localized;

using chatrow::bareJid;

// Returned as a QImage so the avatar caches below can hold it and test it with isNull.
QImage iconOrDefault(const QString& path) {
    return ChatScreenCore::avatarFromFile(path).qImage();
}

}  // namespace

// The number 1 is passed through to the base as it stands. The signals' callback reads
// dialogueJid_ each time it runs, so a state sent before setDialogueJid would go out with an empty
// address.
SingleChatViewController::SingleChatViewController(ChatServices services, QObject* parent)
    : ChatViewController(std::move(services), ChatScreenCore::Kind::OneToOne, 1, parent),
      signals_(std::make_unique<ChatSignals>([this](int code) {
          return core_->checked(
              core_->client().SendChatState(jidBytes().constData(), code, nullptr));
      })) {}

// Removes every notice observer that observeConversation registered with this object as its owner.
SingleChatViewController::~SingleChatViewController() {
    foundation::NotificationCenter::defaultCenter().removeObserversOf(this);
    // Taken away under a screen that covered it (a profile that ended the friendship): the
    // chat is no longer open.
    if (!dialogueJid_.isEmpty())
        core_->onScreen().leave(dialogueJid_);
    // The repeating timer calls userStopInput on this object, so it is stopped before the object
    // goes.
    if (typingTimer_)
        typingTimer_->invalidate();
}

// With a null navigation controller the screen is still made and returned, just not shown.
SingleChatViewController* SingleChatViewController::pushOnto(
    uikit::NavigationController* navigation, ChatServices services, const QString& jid,
    const QString& name) {
    auto* chat = new SingleChatViewController(std::move(services));
    chat->setDialogueJid(jid);
    chat->setDialogueName(name);
    if (navigation)
        navigation->pushViewController(chat, true);
    return chat;
}

// Must be called before viewDidLoad, because loadPeerState, the avatars and the signals all read
// this address.
void SingleChatViewController::setDialogueJid(const QString& jid) {
    dialogueJid_ = jid;
    core_->setJid(jid);
}

void SingleChatViewController::setDialogueName(const QString& name) {
    dialogueName_ = name;
    setTitle(name);
}

// With no news number configured, no peer counts as the news account.
bool SingleChatViewController::isNewsAccount() const {
    const QString news = HandPhoneNumber::stockNewsNumber();
    if (news.isEmpty())
        return false;
    const QString domain = core_->session().serverName();
    // Uses the session's server name, or else the domain part of the peer's own address. For
    // "10000@host" with no server name, the peer is compared with "10000" + "@" + "host".
    const QString server = domain.isEmpty() ? dialogueJid_.section('@', 1) : domain;
    return bareJid(dialogueJid_) == news + QLatin1Char('@') + server;
}

// Building the screen.

void SingleChatViewController::loadView() {
    // The background covers 320×416 points, and the chat views below fill its top 320×372 points.
    auto* view = new uikit::ImageView(QRectF(0, 0, 320, 416));
    view->setImage(uikit::Image::named("bg.png"));
    view->setUserInteractionEnabled(true);
    navigationItem()->setBackBarButtonItem(new uikit::BarButtonItem(
        localized("BackBarButtonTitle"), uikit::BarButtonItem::Style::Plain));
    // Placed on the bar before the chat views are built; it is skipped for the news account.
    showCallButton();
    buildChatViews(view, QRectF(0, 0, 320, 372));
    buildTopRowButtons();
    setView(view);
}

void SingleChatViewController::buildTopRowButtons() {
    friendInfoButton_ = chatTopRowButton(QRectF(20, 5, 136, 32), localized("CheckFriendInfo"),
                                         "chattings_friendinfo_btn.png", "chatFriendInfoButton");
    // The 20-point left inset moves the button's content away from its icon edge.
    friendInfoButton_->setContentEdgeInsets(QMarginsF(20, 0, 0, 0));
    friendInfoButton_->addAction(uikit::ControlEventTouchUpInside,
                                 [this](uikit::Control*) { checkFriendInfo(); });
    buildEditButton();
}

// Loading.

void SingleChatViewController::viewDidLoad() {
    // Observers are in place before the peer's state and the newest page of history are loaded.
    observeNotifications();
    loadPeerState();
    showLatestPage();
}

// Each observer is registered with this object as its owner, which lets the destructor remove all
// of them at once.
void SingleChatViewController::observeConversation(foundation::NotificationCenter& center) {
    center.addObserver(
        UpDateMessageNotification, nullptr,
        [this](const foundation::Notification& notice) { recvMessage(notice); }, this);
    center.addObserver(
        MessageStatusNotication, nullptr,
        [this](const foundation::Notification& notice) { MessageStatusListener(notice); }, this);
    center.addObserver(
        WindowLeftNotification, nullptr,
        [this](const foundation::Notification&) {
            // Leaving the window counts as reading only while the chat is actually on screen.
            if (seen_)
                recordShownAsRead();
        },
        this);
}

void SingleChatViewController::loadPeerState() {
    const std::optional<ContactRecord> contact = core_->queries().contact(dialogueJid_);
    const qint64 online = contact ? contact->onlineStatus : ContactOnlineStatusOffline;
    // Only a friend who is not offline is marked online and told the chat opened. A missing
    // contact is treated as offline, so nothing is sent.
    if (contact && contact->isFriend && online != ContactOnlineStatusOffline) {
        signals_->setOthersIsOnline(true);
        signals_->sendStatusToOthers(SignalChatOpened);
        signals_->setOthersInChatView(online == ContactOnlineStatusInChat);
    }
}

// The table.

uikit::TableViewCell* SingleChatViewController::topRowCell(uikit::TableView& tableView, int row) {
    auto* cell = ChatViewController::topRowCell(tableView, row);
    // The news account has no profile to open.
    friendInfoButton_->setHidden(isNewsAccount());
    return cell;
}

// The message is ignored, so every row on one side shows the same avatar.
uikit::Image SingleChatViewController::avatarOf(const coredata::ConstObjectPtr&, bool own) {
    if (own) {
        // Read once from "IconPath" in UserInfo.plist and cached. A missing file gives an empty
        // path, and while the cached image stays null each call reads the file again.
        if (userIcon_.isNull()) {
            const auto info = foundation::PropertyList::readFile(
                foundation::DocumentsFolder::pathFor("UserInfo.plist"));
            userIcon_ =
                iconOrDefault(info ? info->toMap().value("IconPath").toString() : QString());
        }
        return uikit::Image(userIcon_);
    }
    if (isNewsAccount())
        return uikit::Image::named("chattings_stockrss.png");
    // Cached the same way from the contact's icon path; an unknown contact gives an empty path.
    if (friendIcon_.isNull()) {
        const std::optional<ContactRecord> contact = core_->queries().contact(dialogueJid_);
        friendIcon_ = iconOrDefault(contact ? contact->iconPath : QString());
    }
    return uikit::Image(friendIcon_);
}

bool SingleChatViewController::avatarTappable(const coredata::ConstObjectPtr&, bool own) {
    // Only the peer's avatar can be tapped, and never the news account's.
    return !own && !isNewsAccount();
}

// Leading elsewhere.

void SingleChatViewController::checkFriendInfo() {
    if (isNewsAccount())
        return;
    // The profile covers the chat rather than leaving it, so viewWillDisappear keeps the
    // conversation open.
    isLeaveChatView_ = false;
    core_->navigator().showFriendInfo(navigationController(), dialogueJid_, Navigator::FromChat);
}

void SingleChatViewController::checkSender(const coredata::ConstObjectPtr&) {
    checkFriendInfo();
}

// A covering screen clears the flag, so the coming disappearance skips the leave-for-good steps.
void SingleChatViewController::otherScreenCovers(bool covered) {
    isLeaveChatView_ = !covered;
}

void SingleChatViewController::showCallButton() {
    if (isNewsAccount())
        return;
    auto* call = new uikit::Button(QRectF(0, 0, 50, 30));
    // The same image is used for the normal and highlighted states.
    call->setBackgroundImage(uikit::Image::named("chattings_mircall_btn_n.png"));
    call->setBackgroundImage(uikit::Image::named("chattings_mircall_btn_n.png"),
                             uikit::ControlStateHighlighted);
    call->setTitle(localized("MirCallBtnTitle"));
    call->titleLabel()->setFont(uikit::Font::boldSystemFont(13));
    call->setObjectName("chatCallButton");
    call->addAction(uikit::ControlEventTouchUpInside, [this](uikit::Control*) { createMirCall(); });
    navigationItem()->setRightBarButtonItem(new uikit::BarButtonItem(call, navigationItem()));
}

// Leaving the editing mode gives the bar its call button back (the editing mode took it for its
// cancel button).
void SingleChatViewController::editingBarHidden() {
    showCallButton();
}

void SingleChatViewController::createMirCall() {
    // Calls the peer's bare address with the resource "/mv" added.
    core_->navigator().call(bareJid(dialogueJid_) + QStringLiteral("/mv"));
}

void SingleChatViewController::goToChatRoom(const QVariantMap& room) {
    // Missing keys give an empty room name or address and a member total of 0.
    core_->navigator().openRoom(
        navigationController(), room.value("RoomJid").toString(),
        Navigator::roomTitle(room.value("RoomName").toString(), room.value("MemberTotal").toInt()));
}

// The input bar and the panel.

void SingleChatViewController::growingTextViewDidChange(HPGrowingTextView& view) {
    // The first change starts editing and a one-second repeating tick. Later changes only report
    // whether the field is now empty.
    if (!typingTimer_) {
        signals_->beginEditing();
        typingTimer_ = std::make_unique<foundation::Timer>(1.0, true, [this] { userStopInput(); });
    }
    signals_->textDidChange(view.text().isEmpty());
}

void SingleChatViewController::userStopInput() {
    signals_->tick();
}

bool SingleChatViewController::sendText(const QString& body) {
    // An empty body sends nothing and returns false, so the caller can tell nothing went out.
    if (body.isEmpty())
        return false;
    const auto row = core_->sendText(body);
    signals_->textSent();
    appendOwn(row);
    return true;
}

// Voice clips.

void SingleChatViewController::sendRecordStatus(int status) {
    // Stops any clip that is playing before the recording status changes. RecordStarted is sent as
    // recording, and every other status as stopped.
    core_->player().stop();
    signals_->sendStatusToOthers(status == RecordStarted ? SignalRecording : SignalStopped);
}

// Nudges.

void SingleChatViewController::sendVibrate() {
    // The guard file lives in the account's folder.
    const VibrateGuard guard(core_->folders().path());
    const QDateTime now = foundation::Clock::now();
    // Within 120 s of the last nudge to this peer, for example one sent 90 s ago, an alert shows
    // and nothing is sent or recorded.
    if (!guard.mayVibrate(dialogueJid_, now)) {
        auto* alert =
            new uikit::AlertView(localized("AlertTitle"), localized("AlertMsg_SendVibrateBusy"),
                                 nullptr, localized("Cancel"), {localized("Done")});
        alert->setObjectName("chatVibrateBusyAlert");
        alert->show(view());
        return;
    }
    // The time is recorded before sending, so a second tap right away is refused.
    guard.record(dialogueJid_, now);
    appendOwn(core_->sendNudge(localized("SendVibratingToOther")));
}

// What the core reports.

void SingleChatViewController::MessageStatusListener(const foundation::Notification& notice) {
    const QVariantMap& info = notice.userInfo;
    // Notices about other peers are dropped by comparing bare addresses.
    if (bareJid(info.value(NoteKey::Jid).toString()) != bareJid(dialogueJid_))
        return;
    const int status = info.value(NoteKey::Status).toInt();
    // A presence change only updates whether the peer is online. A presence that is neither
    // available, chat nor unavailable changes nothing.
    if (info.value(NoteKey::StatusMode).toInt() == RosterWriter::PeerPresenceStatusMode) {
        if (status == PresenceAvailable || status == PresenceChat) {
            signals_->setOthersIsOnline(true);
            signals_->sendStatusToOthers(SignalChatOpened);
        } else if (status == PresenceUnavailable) {
            signals_->setOthersIsOnline(false);
        }
        return;
    }
    // Any other status is a chat state: typing and talking replace the title, stopped brings the
    // peer's name back, and opened or an unknown status reloads the cells.
    switch (status) {
        case ChatStatusEventTyping:
            setTitle(localized("Inputing"));
            break;
        case ChatStatusEventRecording:
            setTitle(localized("Talking"));
            break;
        case ChatStatusEventStopped:
            setTitle(dialogueName_);
            break;
        case ChatStatusEventOpenedChat:
            signals_->setOthersInChatView(true);
            if (tableView_)
                tableView_->reloadData();
            break;
        case ChatStatusEventLeftChat:
            signals_->setOthersInChatView(false);
            break;
        default:
            if (tableView_)
                tableView_->reloadData();
            break;
    }
}

void SingleChatViewController::recvMessage(const foundation::Notification& notice) {
    const auto message =
        notice.userInfo.value(NoteKey::MessageBody).value<coredata::ConstObjectPtr>();
    // The writers post for the open conversation only; a row of another is never shown here.
    if (message && bareJid(MessageRecord::of(*message).jid) == bareJid(dialogueJid_) &&
        core_->history().indexOf(message) < 0)
        core_->history().appendReceived(message, foundation::Clock::now());
    // The title goes back to the peer's name even when no row was appended, ending a "typing"
    // title.
    setTitle(dialogueName_);
    messagesChanged();
    reloadAndScroll();
}

// Coming and going.

void SingleChatViewController::viewWillAppear(bool) {
    // On screen from the start of its slide in: what arrives meanwhile comes to it.
    if (isLeaveChatView_)
        core_->onScreen().show(dialogueJid_);
}

void SingleChatViewController::viewDidAppear(bool) {
    seen_ = true;
    // Reset here, so the next disappearance counts as leaving unless something covers the chat
    // again.
    isLeaveChatView_ = true;
    // Back from a screen that covered it: what the chat shows now is seen.
    signals_->sendStatusToOthers(SignalChatOpened);
}

void SingleChatViewController::viewWillDisappear(bool) {
    // Any clip stops whatever the reason for disappearing.
    core_->player().stop();
    // Covered by another screen (a profile, a picture) the chat shows nothing: the peer's texts
    // are not read meanwhile, though the chat stays open under it.
    signals_->sendStatusToOthers(SignalChatLeft);
    // Whatever covers the chat or takes it away, what it showed until now was seen.
    if (seen_)
        recordShownAsRead();
    // Cleared so the window-left notice does not mark messages read while the chat is hidden.
    seen_ = false;
    // A covering screen stops here and keeps the conversation on screen, the keyboard, the timer
    // and the summary.
    if (!isLeaveChatView_)
        return;
    core_->onScreen().clear();
    signals_->sendStatusToOthers(SignalChatLeft);
    if (inputBar_)
        inputBar_->resignFirstResponder();
    if (typingTimer_) {
        typingTimer_->invalidate();
        // Dropped, not only stopped, so the next edit calls beginEditing again.
        typingTimer_.reset();
    }
    handOverToConversationList();
}

void SingleChatViewController::handOverToConversationList() {
    // Without a stored contact there is nothing to summarise.
    const coredata::ConstObjectPtr contact = core_->queries().contactRow(dialogueJid_);
    if (!contact)
        return;
    const auto& rows = core_->history().rows();
    MessageWriter::ChatSummary summary;
    // The summary takes its time and text from the last row only when that row is a message. An
    // empty history, or one ending in a date row, gives a null text and a default time.
    if (!rows.empty() && !rows.back().isDate()) {
        const auto last = rows.back().message;
        summary.lastTime = MessageRecord::of(*last).storedSendTime();
        summary.lastText = ChatScreenCore::lastMessageText(last);
    } else {
        summary.lastText = QVariant();
    }
    // The conversation list is told only when the writer reports that it recorded the close.
    if (core_->messages().recordChatClosed(contact, summary))
        core_->conversationList().conversationStarted(contact);
}

void SingleChatViewController::recordShownAsRead() {
    const coredata::ConstObjectPtr contact = core_->queries().contactRow(dialogueJid_);
    // Marks the shown unread messages read, and updates the badge only when the writer reports
    // that something changed.
    if (core_->messages().markConversationRead(core_->history().unreadShown(), contact))
        core_->session().updateBadgeNumber();
}
