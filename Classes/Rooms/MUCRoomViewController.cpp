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
#include "platform/foundation/Clock.h"
#include "platform/uikit/ActionSheet.h"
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

namespace {

using foundation::localized;

const QString kEditCell = QStringLiteral("EidtCell");

}  // namespace

MUCRoomViewController::MUCRoomViewController(RoomChatServices services, QObject* parent)
    : RoomChatViewController(std::move(services), 1, parent) {}

MUCRoomViewController::~MUCRoomViewController() {
    if (!chatRoomJid().isEmpty())
        core().onScreen().leave(chatRoomJid());
}

MUCRoomViewController* MUCRoomViewController::pushOnto(uikit::NavigationController* navigation,
                                                       RoomChatServices services,
                                                       const QString& roomJid,
                                                       const QString& title) {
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
    auto* view = new uikit::ImageView(QRectF(0, 0, 320, 416));
    view->setImage(uikit::Image::named("bg.png"));
    view->setUserInteractionEnabled(true);
    navigationItem()->setBackBarButtonItem(new uikit::BarButtonItem(
        localized("BackBarButtonTitle"), uikit::BarButtonItem::Style::Plain));
    auto* members =
        new uikit::BarButtonItem(localized("MUCRoomMember"), uikit::BarButtonItem::Style::Bordered,
                                 [this] { invitedFriend(); });
    members->setObjectName("roomMembersButton");
    navigationItem()->setRightBarButtonItem(members);
    buildChatViews(view, QRectF(0, 0, 320, 372));

    exitButton_ = chatTopRowButton(QRectF(20, 5, 136, 32), localized("ExitMUCRoom"),
                                   "groupchattings_exit_btn.png", "roomExitButton");
    exitButton_->addAction(uikit::ControlEventTouchUpInside,
                           [this](uikit::Control*) { leaveChatRoom(); });
    editButton_ = chatTopRowButton(QRectF(160, 5, 136, 32), localized("EditBtnTitle"),
                                   "chattings_edit_btn.png", "roomEditButton");
    editButton_->addAction(uikit::ControlEventTouchUpInside,
                           [this](uikit::Control*) { editMessageRecord(); });
    setView(view);
}

void MUCRoomViewController::viewDidLoad() {
    observeNotifications();
    core().history().loadLatest(foundation::Clock::now());
    if (core().history().hasMoreHistory()) {
        moreHistoryButton_ =
            chatTopRowButton(QRectF(20, 46, 275, 32), localized("MoreHistoryBtnTitle"),
                             "chattings_morechattinghistory_btn.png", "roomMoreHistoryButton");
        moreHistoryButton_->addAction(uikit::ControlEventTouchUpInside,
                                      [this](uikit::Control*) { checkMoreHistory(); });
    }
    loaded_ = true;
    reloadAndScroll();
}

void MUCRoomViewController::viewDidAppear(bool) {
    if (isShowOtherView_)
        isShowOtherView_ = false;
    else
        core().onScreen().show(chatRoomJid());
}

void MUCRoomViewController::viewWillDisappear(bool) {
    core().player().stop();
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
    if (!rows.empty() && !rows.back().isDate()) {
        lastTime = MessageRecord::of(*rows.back().message).storedSendTime();
        lastText = ChatScreenCore::lastMessageText(rows.back().message).value_or(QVariant());
    }
    if (roomWriter().recordRoomClosed(chatRoomJid(), lastText, lastTime))
        session().updateBadgeNumber();
}

// The top row.

double MUCRoomViewController::topRowHeight(int) {
    return moreHistoryButton_ ? kTopRowHeightWithMoreHistory : kTopRowHeight;
}

uikit::TableViewCell* MUCRoomViewController::topRowCell(uikit::TableView& tableView, int) {
    auto* cell = tableView.dequeueReusableCell(kEditCell);
    if (!cell) {
        cell = new uikit::TableViewCell(uikit::TableViewCell::Style::Default, kEditCell);
        cell->setSelectionStyle(uikit::TableViewCell::SelectionStyle::None);
        cell->setBackgroundColor(Qt::transparent);
    }
    for (auto* button : {exitButton_, moreHistoryButton_, editButton_}) {
        if (button && button->parentWidget() != cell->contentView()) {
            cell->contentView()->addSubview(button);
            button->show();
        }
    }
    editButton_->setEnabled(!tableView.isEditing() && !core().history().isEmpty());
    return cell;
}

void MUCRoomViewController::messagesChanged() {
    if (editButton_ && tableView())
        editButton_->setEnabled(!tableView()->isEditing() && !core().history().isEmpty());
}

void MUCRoomViewController::checkMoreHistory() {
    core().history().loadMoreHistory(foundation::Clock::now());
    if (!core().history().hasMoreHistory())
        dropMoreHistoryButton();
    tableView()->reloadData();
}

void MUCRoomViewController::dropMoreHistoryButton() {
    if (!moreHistoryButton_)
        return;
    moreHistoryButton_->removeFromSuperview();
    moreHistoryButton_->deleteLater();
    moreHistoryButton_ = nullptr;
}

// Members and leaving.

void MUCRoomViewController::invitedFriend() {
    layoutMover().resetInputView();
    core().navigator().showRoomMembers(navigationController(), chatRoomJid());
}

void MUCRoomViewController::leaveChatRoom() {
    auto* sheet = new uikit::ActionSheet(localized("ActionSheetTitle_MUCRoom"), this,
                                         localized("Cancel"), localized("Done"));
    sheet->setTag(kLeaveSheetTag);
    sheet->setObjectName("roomLeaveSheet");
    sheet->showInView(view());
}

void MUCRoomViewController::leaveConfirmed() {
    const QString room = chatRoomJid();
    core().checked(core().client().LeaveRoom(room.toUtf8().constData()));
    // The room goes from this device even when the service could not be told.
    left_ = true;
    quietDown();
    core().onScreen().clear();
    core().conversationList().roomLeft(room);
    roomWriter().forgetRoom(room);
    session().updateBadgeNumber();
    if (navigationController())
        navigationController()->popToRootViewControllerAnimated(true);
}

// Deleting.

void MUCRoomViewController::editMessageRecord() {
    core().clearMarks();
    editButton_->setEnabled(false);
    core().showEditingBar(
        *this, "roomDeleteButton", [this] { clearAllMessage(); }, [this] { deleteCancel(); },
        [this] { deleteMessage(); });
    tableView()->setEditing(true, true);
    tableView()->reloadData();
}

void MUCRoomViewController::deleteMessage() {
    if (core().marked().empty() || core().history().isEmpty())
        return;
    core().history().deleteMessages(core().marked());
    deleteCancel();
}

void MUCRoomViewController::deleteCancel() {
    hiddenDelToolbar();
    core().clearMarks();
    tableView()->setEditing(false, false);
    editButton_->setEnabled(!core().history().isEmpty());
    tableView()->reloadData();
}

void MUCRoomViewController::hiddenDelToolbar() {
    core().hideEditingBar(*this);
    auto* members =
        new uikit::BarButtonItem(localized("MUCRoomMember"), uikit::BarButtonItem::Style::Bordered,
                                 [this] { invitedFriend(); });
    members->setObjectName("roomMembersButton");
    navigationItem()->setRightBarButtonItem(members);
}

void MUCRoomViewController::clearAllMessage() {
    auto* sheet = new uikit::ActionSheet({}, this, localized("Cancel"), localized("Done"));
    sheet->setTag(kClearAllSheetTag);
    sheet->setObjectName("roomClearAllSheet");
    sheet->showInView(view());
}

void MUCRoomViewController::actionSheetClickedButtonAtIndex(uikit::ActionSheet* sheet, int index) {
    if (index != 0)
        return;
    if (sheet->tag() == kLeaveSheetTag) {
        leaveConfirmed();
    } else if (sheet->tag() == kClearAllSheetTag) {
        core().history().deleteAll();
        dropMoreHistoryButton();
        deleteCancel();
    }
}
