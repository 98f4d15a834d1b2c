#include "Classes/Chat/ChatViewController.h"

#include <QPlainTextEdit>

#include "Classes/Bridges/NotificationNames.h"
#include "Classes/Chat/Cells/ChatMessageBaseCell.h"
#include "Classes/Chat/ChatLayoutMover.h"
#include "Classes/Chat/ChatPicturePicker.h"
#include "Classes/Chat/Input/HPGrowingTextView.h"
#include "Classes/Chat/Input/HPTextViewInternal.h"
#include "Classes/Chat/Input/InputMoreView.h"
#include "Classes/Chat/Input/TextInputView.h"
#include "Classes/Chat/VoiceClipPlayer.h"
#include "Classes/Navigation/Navigator.h"
#include "Classes/Store/ChatMessageCodes.h"
#include "Classes/Store/StoreEntities.h"
#include "Classes/Support/AccountFolders.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/uikit/Button.h"
#include "platform/uikit/ImagePickerController.h"
#include "platform/uikit/Keyboard.h"
#include "platform/uikit/TableView.h"
#include "platform/uikit/TableViewCell.h"
#include "platform/uikit/TextView.h"

ChatViewController::ChatViewController(ChatServices services, ChatScreenCore::Kind kind,
                                       int firstRow, QObject* parent)
    : uikit::ViewController(parent),
      core_(std::make_unique<ChatScreenCore>(
          std::move(services), QString(),
          [this] {
              if (tableView_)
                  tableView_->reloadData();
          },
          kind)),
      firstRow_(firstRow),
      // A room's texts have no delivery to show: only a failed one shows its resend button.
      cells_(std::make_unique<ChatMessageCells>(*core_, firstRow_, !core_->isRoom(),
                                                static_cast<ChatMessageCells::Owner&>(*this))) {
    setHidesBottomBarWhenPushed(true);
}

ChatViewController::~ChatViewController() {
    foundation::NotificationCenter::defaultCenter().removeObserversOf(this);
}

QString ChatViewController::viewName(const char* name) const {
    return (core_->isRoom() ? QStringLiteral("room") : QStringLiteral("chat")) +
           QLatin1String(name);
}

// Building the screen.

void ChatViewController::buildChatViews(uikit::View* view, const QRectF& tableFrame) {
    tableView_ = new uikit::TableView(tableFrame, uikit::TableView::Style::Plain, view);
    // The screen is laid out for 416 points and follows the room its navigation gives it.
    tableView_->setAutoresizingMask(uikit::AutoresizingFlexibleWidth |
                                    uikit::AutoresizingFlexibleHeight);
    tableView_->setAllowsSelectionDuringEditing(true);
    tableView_->setSeparatorsShown(false);
    tableView_->setBackgroundColor(Qt::transparent);
    tableView_->setObjectName(viewName("Table"));
    tableView_->setDataSource(this);
    tableView_->setDelegate(this);
    cells_->setTableView(tableView_);

    inputBar_ = TextInputView::makeForChatScreen(this, view);
    inputBar_->setObjectName(viewName("InputBar"));
    inputBar_->textView()->setObjectName(viewName("InputField"));
    inputBar_->textView()->internalTextView()->setObjectName(viewName("InputText"));
    inputBar_->textView()->internalTextView()->textEdit()->setObjectName(viewName("InputTextEdit"));
    inputBar_->moreButton()->setObjectName(viewName("MoreButton"));
    inputBar_->emojiButton()->setObjectName(viewName("EmojiButton"));
    inputBar_->setInputMoreAction(this, [this](uikit::Control*) { inputImageOrVoice(); });
    mover_ = std::make_unique<ChatLayoutMover>(view, tableView_, inputBar_);
}

InputMoreView* ChatViewController::getIuputMoreView() {
    if (!inputMoreView_) {
        view();
        // No nudges in a room.
        inputMoreView_ = new InputMoreView(QRectF(0, 416, 320, 169), !core_->isRoom(),
                                           core_->folders().voiceFolder(), view());
        inputMoreView_->setDelegate(this);
        inputMoreView_->setObjectName(viewName("MorePanel"));
        inputMoreView_->returnTextInputButton()->setObjectName(viewName("PanelKeyboardButton"));
        inputMoreView_->cameraButton()->setObjectName(viewName("PanelCameraButton"));
        inputMoreView_->photoLibraryButton()->setObjectName(viewName("PanelPhotoButton"));
        if (inputMoreView_->vibrateButton())
            inputMoreView_->vibrateButton()->setObjectName(viewName("PanelVibrateButton"));
        inputMoreView_->voiceButton()->setObjectName(viewName("PanelTalkButton"));
        mover_->setMorePanel(inputMoreView_);
    }
    return inputMoreView_;
}

void ChatViewController::observeNotifications() {
    auto& center = foundation::NotificationCenter::defaultCenter();
    center.removeObserversOf(this);
    observeConversation(center);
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

int ChatViewController::tableRowOf(const coredata::ConstObjectPtr& message) const {
    const int index = core_->history().indexOf(message);
    return index < 0 ? -1 : index + firstRow_;
}

int ChatViewController::numberOfRowsInSection(uikit::TableView&, int) {
    return loaded_ ? core_->history().count() + firstRow_ : 0;
}

double ChatViewController::heightForRow(uikit::TableView&, const uikit::IndexPath& indexPath) {
    if (indexPath.row < firstRow_)
        return topRowHeight(indexPath.row);
    const ChatRow& row = core_->history().rows()[size_t(indexPath.row - firstRow_)];
    return row.isDate() ? ChatScreenCore::kDateRowHeight : cells_->height(row.message);
}

uikit::TableViewCell* ChatViewController::cellForRow(uikit::TableView& tableView,
                                                     const uikit::IndexPath& indexPath) {
    if (indexPath.row < firstRow_)
        return topRowCell(tableView, indexPath.row);
    const ChatRow& row = core_->history().rows()[size_t(indexPath.row - firstRow_)];
    if (row.isDate())
        return ChatScreenCore::dateCell(tableView, row.date);
    return cells_->cell(tableView, indexPath.row, row.message);
}

uikit::TableViewCell* ChatViewController::topRowCell(uikit::TableView&, int) {
    return new uikit::TableViewCell(uikit::TableViewCell::Style::Default, QString());
}

double ChatViewController::topRowHeight(int) {
    return 0;
}

uikit::CellEditingStyle ChatViewController::editingStyleForRow(uikit::TableView&,
                                                               const uikit::IndexPath&) {
    return uikit::CellEditingStyle::None;
}

void ChatViewController::didSelectRow(uikit::TableView& tableView,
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

bool ChatViewController::avatarTappable(const coredata::ConstObjectPtr&, bool own) {
    return !own;
}

void ChatViewController::reloadAndScroll() {
    if (!tableView_)
        return;
    tableView_->reloadData();
    mover_->keepLastRowVisible();
}

void ChatViewController::reloadMessage(const coredata::ConstObjectPtr& message) {
    const int row = tableRowOf(message);
    if (row >= firstRow_ && tableView_)
        tableView_->reloadRows({uikit::IndexPath{0, row}});
}

void ChatViewController::appendOwn(const coredata::ConstObjectPtr& message) {
    if (!message)
        return;
    messagesChanged();
    reloadAndScroll();
}

// Sending.

bool ChatViewController::growingTextViewShouldReturn(HPGrowingTextView& view) {
    if (sendText(view.text()))
        view.setText({});
    return true;
}

bool ChatViewController::sendText(const QString& body) {
    if (body.isEmpty() || core_->jid().isEmpty())
        return false;
    appendOwn(core_->sendText(body));
    return true;
}

void ChatViewController::growingTextViewWillChangeHeight(HPGrowingTextView& view, double height) {
    if (mover_)
        mover_->inputBarWillChangeHeight(view.frame().height(), height);
}

void ChatViewController::growingTextViewSendCopyFile(HPGrowingTextView&, const QString& path,
                                                     int fileType) {
    appendOwn(core_->sendPastedFile(path, fileType));
}

void ChatViewController::inputImageOrVoice() {
    getIuputMoreView();
    mover_->showMorePanel();
    inputCoverChanged(true);
}

void ChatViewController::backToMainButton() {
    mover_->hideMorePanel();
    inputCoverChanged(mover_->isKeyboardShown());
}

void ChatViewController::showCamera() {
    presentPicker(int(uikit::ImagePickerController::SourceType::Camera));
}

void ChatViewController::showPhotoLibrary() {
    presentPicker(int(uikit::ImagePickerController::SourceType::PhotoLibrary));
}

void ChatViewController::presentPicker(int sourceType) {
    presentChatPicturePicker(*this, imagePicker_, this, core_->folders().sourceFolder(),
                             uikit::ImagePickerController::SourceType(sourceType),
                             [this](bool covered) { otherScreenCovers(covered); });
}

void ChatViewController::sendImageFile(const QString& imagePath, const QString& preViewPath) {
    appendOwn(core_->sendImage(imagePath, preViewPath));
}

void ChatViewController::sendRecordStatus(int) {
    core_->player().stop();
}

void ChatViewController::recordVioceComplete(const QString& fileName) {
    const QPointer<ChatViewController> screen(this);
    appendOwn(core_->sendRecordedClip(fileName, [screen](const coredata::ConstObjectPtr& row) {
        if (screen)
            screen->reloadMessage(row);
    }));
}

// The cells' buttons.

void ChatViewController::playVoice(const coredata::ConstObjectPtr& message) {
    if (message && MessageRecord::typeOf(*message) == ChatMessageTypeVoice)
        core_->player().playVoice(message);
}

void ChatViewController::showImageDetail(const coredata::ConstObjectPtr& message) {
    if (!message)
        return;
    otherScreenCovers(true);
    core_->navigator().showPictures(navigationController(), message);
}

void ChatViewController::handleImageMessage(const coredata::ConstObjectPtr& message, int tag) {
    if (tag == ChatMessageCells::CancelUpload) {
        if (core_->cancelUpload(message))
            reloadMessage(message);
    } else if (tag == ChatMessageCells::ResendFile) {
        resendMessage(message);
    } else if (tag == ChatMessageCells::DownloadAgain && !core_->isRoom()) {
        // A received picture that failed to arrive has nothing to fetch again in a room.
        core_->downloadAgain(message);
    }
}

void ChatViewController::resendMessage(const coredata::ConstObjectPtr& message) {
    if (core_->resendMessage(message))
        reloadMessage(message);
}

// What the core reports.

void ChatViewController::fileSendProgress(const foundation::Notification& notice) {
    const auto match = core_->uploadOf(notice.userInfo);
    if (!match)
        return;
    const qint64 sent = notice.userInfo.value(NoteKey::SendSize).toLongLong();
    const qint64 size = notice.userInfo.value(NoteKey::FileSize).toLongLong();
    cells_->showUploadProgress(match, tableRowOf(match), sent, size);
    if (sent >= size)
        reloadMessage(match);
}
