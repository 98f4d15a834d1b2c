#include "Classes/Rooms/RoomChatViewController.h"

#include <QPlainTextEdit>
#include <QPointer>

#include "Classes/Navigation/Navigator.h"
#include "Classes/Navigation/SessionLink.h"
#include "Classes/Chat/ChatPicturePicker.h"
#include "Classes/Store/ChatMessageCodes.h"
#include "Classes/Store/MessageWriter.h"
#include "Classes/Store/RoomWriter.h"
#include "Classes/Store/StoreQueries.h"
#include "Classes/Bridges/NotificationNames.h"
#include "Classes/Chat/ChatLayoutMover.h"
#include "Classes/Chat/ChatRowValues.h"
#include "Classes/Chat/Cells/ImageMessageCell.h"
#include "Classes/Chat/Input/HPGrowingTextView.h"
#include "Classes/Chat/Input/HPTextViewInternal.h"
#include "Classes/Chat/Input/InputMoreView.h"
#include "Classes/Chat/Input/TextInputView.h"
#include "Classes/Chat/SendImageController.h"
#include "Classes/Chat/VoiceClipPlayer.h"
#include "Classes/Support/AccountFolders.h"
#include "platform/foundation/Clock.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/uikit/Button.h"
#include "platform/uikit/ImagePickerController.h"
#include "platform/uikit/Keyboard.h"
#include "platform/uikit/NavigationController.h"
#include "platform/uikit/TableView.h"
#include "platform/uikit/TableViewCell.h"
#include "platform/uikit/TextView.h"

namespace {}  // namespace

RoomChatViewController::RoomChatViewController(RoomChatServices services, int firstRow,
                                               QObject* parent)
    : uikit::ViewController(parent),
      rooms_(services.rooms),
      firstRow_(firstRow),
      core_(std::make_unique<ChatScreenCore>(
          services.chat, QString(),
          [this] {
              if (tableView_)
                  tableView_->reloadData();
          },
          ChatScreenCore::Kind::Room)),
      memberAvatars_(std::make_unique<MemberAvatars>(core_->queries(), [this] {
          if (tableView_)
              tableView_->reloadData();
      })) {
    ChatMessageCells::Actions actions;
    actions.showImageDetail = [this](const coredata::ManagedObjectPtr& m) { showImageDetail(m); };
    actions.playVoice = [this](const coredata::ManagedObjectPtr& m) { playVoice(m); };
    actions.resendMessage = [this](const coredata::ManagedObjectPtr& m) { resendMessage(m); };
    actions.handleImageMessage = [this](const coredata::ManagedObjectPtr& m, int tag) {
        handleImageMessage(m, tag);
    };
    actions.avatarTapped = [this](const coredata::ManagedObjectPtr& m) { checkSender(m); };
    actions.avatar = [this](const coredata::ManagedObjectPtr& m, bool own) {
        return avatarOf(m, own);
    };
    actions.avatarTappable = [](const coredata::ManagedObjectPtr&, bool own) { return !own; };
    // A room's texts have no delivery to show: only a failed one shows its resend button.
    cells_ = std::make_unique<ChatMessageCells>(*core_, firstRow_, false, std::move(actions));
    setHidesBottomBarWhenPushed(true);
}

RoomChatViewController::~RoomChatViewController() {
    foundation::NotificationCenter::defaultCenter().removeObserversOf(this);
}

void RoomChatViewController::setRoom(const QString& roomJid) {
    core_->player().stop();
    core_->setJid(roomJid);
}

// Building the screen.

void RoomChatViewController::buildChatViews(uikit::View* view, const QRectF& tableFrame) {
    tableView_ = new uikit::TableView(tableFrame, uikit::TableView::Style::Plain, view);
    tableView_->setAutoresizingMask(uikit::AutoresizingFlexibleWidth |
                                    uikit::AutoresizingFlexibleHeight);
    tableView_->setAllowsSelectionDuringEditing(true);
    tableView_->setSeparatorsShown(false);
    tableView_->setBackgroundColor(Qt::transparent);
    tableView_->setObjectName("roomTable");
    tableView_->setDataSource(this);
    tableView_->setDelegate(this);
    cells_->setTableView(tableView_);

    inputBar_ = TextInputView::makeForChatScreen(this, view);
    inputBar_->setObjectName("roomInputBar");
    inputBar_->textView()->setObjectName("roomInputField");
    inputBar_->textView()->internalTextView()->setObjectName("roomInputText");
    inputBar_->textView()->internalTextView()->textEdit()->setObjectName("roomInputTextEdit");
    inputBar_->moreButton()->setObjectName("roomMoreButton");
    inputBar_->emojiButton()->setObjectName("roomEmojiButton");
    inputBar_->setInputMoreAction(this, [this](uikit::Control*) { inputImageOrVoice(); });
    mover_ = std::make_unique<ChatLayoutMover>(view, tableView_, inputBar_);
}

InputMoreView* RoomChatViewController::getIuputMoreView() {
    if (!inputMoreView_) {
        view();
        // No nudges in a room.
        inputMoreView_ = new InputMoreView(QRectF(0, 416, 320, 169), false,
                                           core_->folders().voiceFolder(), view());
        inputMoreView_->setDelegate(this);
        inputMoreView_->setObjectName("roomMorePanel");
        inputMoreView_->returnTextInputButton()->setObjectName("roomPanelKeyboardButton");
        inputMoreView_->cameraButton()->setObjectName("roomPanelCameraButton");
        inputMoreView_->photoLibraryButton()->setObjectName("roomPanelPhotoButton");
        inputMoreView_->voiceButton()->setObjectName("roomPanelTalkButton");
        mover_->setMorePanel(inputMoreView_);
    }
    return inputMoreView_;
}

void RoomChatViewController::observeNotifications() {
    auto& center = foundation::NotificationCenter::defaultCenter();
    center.removeObserversOf(this);
    center.addObserver(
        UpdateChatRoomMessageNotification, nullptr,
        [this](const foundation::Notification& notice) { recvChatRoomMessage(notice); }, this);
    center.addObserver(
        UploadProgressNotification, nullptr,
        [this](const foundation::Notification& notice) { fileSendProgress(notice); }, this);
    center.addObserver(
        uikit::Keyboard::WillShowNotification, nullptr,
        [this](const foundation::Notification& notice) {
            if (isViewLoaded() && (view()->window() == notice.object || notice.object == nullptr)) {
                mover_->keyboardWillShow(
                    notice.userInfo.value(uikit::Keyboard::FrameEndKey).toRectF());
                inputCoverChanged(true);
            }
        },
        this);
    center.addObserver(
        uikit::Keyboard::WillHideNotification, nullptr,
        [this](const foundation::Notification& notice) {
            if (isViewLoaded() && (view()->window() == notice.object || notice.object == nullptr)) {
                mover_->keyboardWillHide();
                inputCoverChanged(mover_->isMorePanelShown());
            }
        },
        this);
}

// The table.

int RoomChatViewController::tableRowOf(const coredata::ManagedObjectPtr& message) const {
    const int index = core_->history().indexOf(message);
    return index < 0 ? -1 : index + firstRow_;
}

int RoomChatViewController::numberOfRowsInSection(uikit::TableView&, int) {
    return loaded_ ? core_->history().count() + firstRow_ : 0;
}

double RoomChatViewController::heightForRow(uikit::TableView&, const uikit::IndexPath& indexPath) {
    if (indexPath.row < firstRow_)
        return topRowHeight(indexPath.row);
    const ChatRow& row = core_->history().rows()[size_t(indexPath.row - firstRow_)];
    return row.isDate() ? ChatScreenCore::kDateRowHeight : cells_->height(row.message);
}

uikit::TableViewCell* RoomChatViewController::cellForRow(uikit::TableView& tableView,
                                                         const uikit::IndexPath& indexPath) {
    if (indexPath.row < firstRow_)
        return topRowCell(tableView, indexPath.row);
    const ChatRow& row = core_->history().rows()[size_t(indexPath.row - firstRow_)];
    if (row.isDate())
        return ChatScreenCore::dateCell(tableView, row.date);
    return cells_->cell(tableView, indexPath.row, row.message);
}

uikit::TableViewCell* RoomChatViewController::topRowCell(uikit::TableView&, int) {
    return new uikit::TableViewCell(uikit::TableViewCell::Style::Default, QString());
}

double RoomChatViewController::topRowHeight(int) {
    return 0;
}

uikit::CellEditingStyle RoomChatViewController::editingStyleForRow(uikit::TableView&,
                                                                   const uikit::IndexPath&) {
    return uikit::CellEditingStyle::None;
}

void RoomChatViewController::didSelectRow(uikit::TableView& tableView,
                                          const uikit::IndexPath& indexPath) {
    tableView.deselectRow(indexPath, false);
    if (!tableView.isEditing()) {
        mover_->resetInputView();
        inputCoverChanged(mover_->isKeyboardShown() || mover_->isMorePanelShown());
        return;
    }
    const auto message = core_->history().messageAt(indexPath.row - firstRow_);
    if (!message)
        return;
    const bool marked = core_->toggleMark(message);
    if (auto* cell = qobject_cast<ChatMessageBaseCell*>(tableView.cellForRow(indexPath)))
        cell->setChecked(marked);
}

uikit::Image RoomChatViewController::avatarOf(const coredata::ManagedObjectPtr& message, bool own) {
    if (own) {
        if (ownIcon_.isNull())
            ownIcon_ = ChatScreenCore::ownAvatar();
        return ownIcon_;
    }
    // A room's message names its sender by number.
    return memberAvatars_->avatarOfNumber(MessageRecord::of(*message).jid);
}

void RoomChatViewController::checkSender(const coredata::ManagedObjectPtr& message) {
    // Only a member's number (longer than ten characters) names an account to show.
    const QString sender = message ? MessageRecord::of(*message).jid : QString();
    const QString server = session().serverName();
    if (sender.size() <= 10 || server.isEmpty())
        return;
    showProfile(sender + QLatin1Char('@') + server);
}

void RoomChatViewController::showProfile(const QString& userJid) {
    isShowOtherView_ = true;
    core_->navigator().showFriendInfo(navigationController(), userJid, memberRelation());
}

int RoomChatViewController::memberRelation() const {
    return Navigator::FromChat;
}

void RoomChatViewController::reloadAndScroll() {
    if (!tableView_)
        return;
    tableView_->reloadData();
    mover_->keepLastRowVisible();
}

void RoomChatViewController::reloadMessage(const coredata::ManagedObjectPtr& message) {
    const int row = tableRowOf(message);
    if (row >= firstRow_ && tableView_)
        tableView_->reloadRows({uikit::IndexPath{0, row}});
}

void RoomChatViewController::appendOwn(const coredata::ManagedObjectPtr& message) {
    if (!message)
        return;
    messagesChanged();
    reloadAndScroll();
}

// Sending.

bool RoomChatViewController::growingTextViewShouldReturn(HPGrowingTextView& view) {
    if (sendText(view.text()))
        view.setText({});
    return true;
}

bool RoomChatViewController::sendText(const QString& body) {
    if (body.isEmpty() || chatRoomJid().isEmpty())
        return false;
    appendOwn(core_->sendText(body));
    return true;
}

void RoomChatViewController::growingTextViewWillChangeHeight(HPGrowingTextView& view,
                                                             double height) {
    if (mover_)
        mover_->inputBarWillChangeHeight(view.frame().height(), height);
}

void RoomChatViewController::growingTextViewSendCopyFile(HPGrowingTextView&, const QString& path,
                                                         int fileType) {
    appendOwn(core_->sendPastedFile(path, fileType));
}

void RoomChatViewController::inputImageOrVoice() {
    getIuputMoreView();
    mover_->showMorePanel();
    inputCoverChanged(true);
}

void RoomChatViewController::backToMainButton() {
    mover_->hideMorePanel();
    inputCoverChanged(mover_->isKeyboardShown());
}

void RoomChatViewController::showCamera() {
    presentPicker(int(uikit::ImagePickerController::SourceType::Camera));
}

void RoomChatViewController::showPhotoLibrary() {
    presentPicker(int(uikit::ImagePickerController::SourceType::PhotoLibrary));
}

void RoomChatViewController::presentPicker(int sourceType) {
    presentChatPicturePicker(*this, imagePicker_, this, core_->folders().sourceFolder(),
                             uikit::ImagePickerController::SourceType(sourceType),
                             [this](bool covered) { isShowOtherView_ = covered; });
}

void RoomChatViewController::sendImageFile(const QString& imagePath, const QString& preViewPath) {
    appendOwn(core_->sendImage(imagePath, preViewPath));
}

void RoomChatViewController::sendRecordStatus(int) {
    core_->player().stop();
}

void RoomChatViewController::recordVioceComplete(const QString& fileName) {
    const QPointer<RoomChatViewController> screen(this);
    appendOwn(core_->sendRecordedClip(fileName, [screen](const coredata::ManagedObjectPtr& row) {
        if (screen)
            screen->reloadMessage(row);
    }));
}

// The cells' buttons.

void RoomChatViewController::playVoice(const coredata::ManagedObjectPtr& message) {
    if (message && MessageRecord::typeOf(*message) == ChatMessageTypeVoice)
        core_->player().playVoice(message);
}

void RoomChatViewController::showImageDetail(const coredata::ManagedObjectPtr& message) {
    if (!message)
        return;
    isShowOtherView_ = true;
    core_->navigator().showPictures(navigationController(), message);
}

void RoomChatViewController::handleImageMessage(const coredata::ManagedObjectPtr& message,
                                                int tag) {
    if (tag == ChatMessageCells::CancelUpload) {
        if (core_->cancelUpload(message))
            reloadMessage(message);
    } else if (tag == ChatMessageCells::ResendFile) {
        resendMessage(message);
    }
    // A received picture that failed to arrive has nothing to fetch again in a room.
}

void RoomChatViewController::resendMessage(const coredata::ManagedObjectPtr& message) {
    if (core_->resendMessage(message))
        reloadMessage(message);
}

// What the core reports.

// The sender records the upload on its row; the screen shows how far it is.
void RoomChatViewController::fileSendProgress(const foundation::Notification& notice) {
    const auto match = core_->uploadOf(notice.userInfo);
    if (!match)
        return;
    const qint64 sent = notice.userInfo.value(NoteKey::SendSize).toLongLong();
    const qint64 size = notice.userInfo.value(NoteKey::FileSize).toLongLong();
    cells_->showUploadProgress(match, tableRowOf(match), sent, size);
    if (sent >= size)
        reloadMessage(match);
}

void RoomChatViewController::recvChatRoomMessage(const foundation::Notification& notice) {
    const auto message =
        notice.userInfo.value(NoteKey::MessageBody).value<coredata::ManagedObjectPtr>();
    // The writer posts for the open room only; a row of another room is never shown here.
    if (message && MessageRecord::of(*message).roomJid == chatRoomJid() &&
        core_->history().indexOf(message) < 0)
        showReceived(message, notice.userInfo);
    messagesChanged();
    reloadAndScroll();
}

void RoomChatViewController::showReceived(const coredata::ManagedObjectPtr& message,
                                          const QVariantMap&) {
    core_->history().appendReceived(message, foundation::Clock::now());
}

void RoomChatViewController::quietDown() {
    core_->player().stop();
    if (inputBar_)
        inputBar_->resignFirstResponder();
}
