/*
 * The chat screen of a private room, built on RoomChatViewController. It adds a background, the
 * chat views, an exit button, an edit button and a members button in the navigation bar. While the
 * screen shows, the room is the conversation on screen. When the screen goes without another
 * screen covering it, it quiets down, clears that state and records the room closed with its last
 * message. Leaving goes through a confirmation sheet, then tells the client, drops the room from
 * the list and the store, and pops to the root. isShowOtherView_ and left_ decide which of these
 * steps run when the screen disappears.
 */
#include "Classes/Rooms/MUCRoomViewController.h"

#include "Classes/Chat/ChatTopRowButton.h"
#include "Classes/Navigation/ConversationListLink.h"
#include "Classes/Navigation/Navigator.h"
#include "Classes/Navigation/SessionLink.h"
#include "Classes/Store/ConversationOnScreen.h"
#include "Classes/Store/MessageRecord.h"
#include "Classes/Store/RoomWriter.h"
#include "Classes/Chat/ChatLayoutMover.h"
#include "Classes/Chat/ChatScreenCore.h"
#include "Classes/Chat/VoiceClipPlayer.h"
#include "core/ClientResult.h"
#include "core/IXmppClient.h"
#include "platform/foundation/Bundle.h"
#include "platform/uikit/ActionSheet.h"
#include "platform/uikit/BarButtonItem.h"
#include "platform/uikit/Button.h"
#include "platform/uikit/Font.h"
#include "platform/uikit/Image.h"
#include "platform/uikit/ImageView.h"
#include "platform/uikit/Label.h"
#include "platform/uikit/NavigationController.h"
#include "platform/uikit/NavigationItem.h"

namespace {

using foundation::localized;

}  // namespace

MUCRoomViewController::MUCRoomViewController(RoomChatServices services, QObject* parent)
    : RoomChatViewController(std::move(services), 1, parent) {}

MUCRoomViewController::~MUCRoomViewController() {
    // Only a screen that was given a room has an on-screen record to leave.
    if (!chatRoomJid().isEmpty())
        core().onScreen().leave(chatRoomJid());
}

MUCRoomViewController* MUCRoomViewController::pushOnto(uikit::NavigationController* navigation,
                                                       RoomChatServices services,
                                                       const QString& roomJid,
                                                       const QString& title) {
    // The room and title are set before the push, so whatever loads once the screen is pushed
    // reads this room. With a null `navigation` the screen is made but not shown.
    auto* screen = new MUCRoomViewController(std::move(services));
    screen->setChatRoomJid(roomJid);
    screen->setChatRoomName(title);
    if (navigation)
        navigation->pushViewController(screen, true);
    return screen;
}

void MUCRoomViewController::setChatRoomJid(const QString& roomJid) {
    setRoom(roomJid);
}

void MUCRoomViewController::loadView() {
    // The chat views take the top 372 points of this 416-point-high view, which leaves 44 points
    // below them.
    auto* view = new uikit::ImageView(QRectF(0, 0, 320, 416));
    view->setImage(uikit::Image::named("bg.png"));
    // Enabled so that the chat views placed inside the image view receive touches.
    view->setUserInteractionEnabled(true);
    navigationItem()->setBackBarButtonItem(new uikit::BarButtonItem(
        localized("BackBarButtonTitle"), uikit::BarButtonItem::Style::Plain));
    showMembersButton();
    buildChatViews(view, QRectF(0, 0, 320, 372));

    // The exit button sits on the screen's own top row (topRowOwnButton). A tap only asks for
    // confirmation and does not leave at once.
    exitButton_ = chatTopRowButton(QRectF(20, 5, 136, 32), localized("ExitMUCRoom"),
                                   "groupchattings_exit_btn.png", "roomExitButton");
    exitButton_->addAction(uikit::ControlEventTouchUpInside,
                           [this](uikit::Control*) { leaveChatRoom(); });
    buildEditButton();
    setView(view);
}

// Also called by editingBarHidden, to put the button back after the editing mode's cancel button.
void MUCRoomViewController::showMembersButton() {
    auto* members =
        new uikit::BarButtonItem(localized("MUCRoomMember"), uikit::BarButtonItem::Style::Bordered,
                                 [this] { invitedFriend(); });
    members->setObjectName("roomMembersButton");
    navigationItem()->setRightBarButtonItem(members);
}

void MUCRoomViewController::viewDidLoad() {
    observeNotifications();
    showLatestPage();
}

// The flag is still set when a covering screen goes away, because viewDidAppear clears it later.
// So on a return the room stays the one on screen and is not shown again.
void MUCRoomViewController::viewWillAppear(bool) {
    // On screen from the start of its slide in: what arrives meanwhile comes to it.
    if (!isShowOtherView_)
        core().onScreen().show(chatRoomJid());
}

// From now on, a disappearance counts as the screen going, unless something sets the flag again.
void MUCRoomViewController::viewDidAppear(bool) {
    isShowOtherView_ = false;
}

void MUCRoomViewController::viewWillDisappear(bool) {
    core().player().stop();
    // The player stops on every disappearance. A covering screen keeps the rest. After
    // leaveConfirmed, which already cleared the screen and forgot the room, no closing is recorded
    // for the forgotten room.
    if (isShowOtherView_ || left_)
        return;
    quietDown();
    core().onScreen().clear();
    recordClosed();
}

void MUCRoomViewController::recordClosed() {
    const auto& rows = core().history().rows();
    QVariant lastText;
    QVariant lastTime;
    // An empty history, or a date row at the end, leaves both values null. The room is then
    // recorded closed with no last message.
    if (!rows.empty() && !rows.back().isDate()) {
        lastTime = MessageRecord::of(*rows.back().message).storedSendTime();
        // An empty optional from lastMessageText becomes a null QVariant.
        lastText = ChatScreenCore::lastMessageText(rows.back().message).value_or(QVariant());
    }
    // The badge is refreshed only when the writer reports that it recorded a change.
    if (roomWriter().recordRoomClosed(chatRoomJid(), lastText, lastTime))
        session().updateBadgeNumber();
}

// Members and leaving.

void MUCRoomViewController::invitedFriend() {
    // The input view is reset before the member list is pushed over this screen.
    layoutMover().resetInputView();
    core().navigator().showRoomMembers(navigationController(), chatRoomJid());
}

void MUCRoomViewController::leaveChatRoom() {
    auto* sheet = new uikit::ActionSheet(localized("ActionSheetTitle_MUCRoom"), this,
                                         localized("Cancel"), localized("Done"));
    // The tag tells this sheet apart from the base class's clear-all sheet in
    // actionSheetClickedButtonAtIndex.
    sheet->setTag(kLeaveSheetTag);
    sheet->setObjectName("roomLeaveSheet");
    sheet->showInView(view());
}

void MUCRoomViewController::leaveConfirmed() {
    // The jid is copied into a local, so every later step uses the same room.
    const QString room = chatRoomJid();
    core().checked(core().client().LeaveRoom(room.toUtf8().constData()));
    // The room goes from this device even when the service could not be told.
    left_ = true;
    // left_ is set before the pop, so that viewWillDisappear skips quieting and recording the
    // closing a second time.
    quietDown();
    core().onScreen().clear();
    core().conversationList().roomLeft(room);
    roomWriter().forgetRoom(room);
    session().updateBadgeNumber();
    if (navigationController())
        navigationController()->popToRootViewControllerAnimated(true);
}

void MUCRoomViewController::actionSheetClickedButtonAtIndex(uikit::ActionSheet* sheet, int index) {
    // Only index 0 of the leave sheet confirms. Every other answer, including any on another
    // sheet, goes to the base class.
    if (sheet->tag() == kLeaveSheetTag && index == 0)
        leaveConfirmed();
    else
        RoomChatViewController::actionSheetClickedButtonAtIndex(sheet, index);
}
