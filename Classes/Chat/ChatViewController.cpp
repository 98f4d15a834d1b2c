/*
 * Shared base of the chat screens. It builds the message table, the input bar and the more panel,
 * feeds the table from core_'s history, and turns input events, cell buttons and notices into
 * core_ calls. The table holds firstRow_ top rows carrying the screen's buttons, followed by the
 * history rows, so every history index is shifted by firstRow_. cells_ draws the message cells,
 * and mover_ moves the table, bar and panel as the keyboard and panel come and go. mover_ exists
 * only after buildChatViews, so that must run before any input, keyboard notice or panel is
 * handled.
 */
#include "Classes/Chat/ChatViewController.h"

#include <QPlainTextEdit>

#include "Classes/Bridges/NotificationNames.h"
#include "Classes/Chat/Cells/ChatMessageBaseCell.h"
#include "Classes/Chat/ChatLayoutMover.h"
#include "Classes/Chat/ChatPicturePicker.h"
#include "Classes/Chat/ChatTopRowButton.h"
#include "Classes/Chat/Input/HPGrowingTextView.h"
#include "Classes/Chat/Input/HPTextViewInternal.h"
#include "Classes/Chat/Input/InputMoreView.h"
#include "Classes/Chat/Input/TextInputView.h"
#include "Classes/Chat/VoiceClipPlayer.h"
#include "Classes/Navigation/Navigator.h"
#include "Classes/Store/ChatMessageCodes.h"
#include "Classes/Store/StoreEntities.h"
#include "Classes/Support/AccountFolders.h"
#include "platform/foundation/Bundle.h"
#include "platform/foundation/Clock.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/uikit/ActionSheet.h"
#include "platform/uikit/Button.h"
#include "platform/uikit/ImagePickerController.h"
#include "platform/uikit/Keyboard.h"
#include "platform/uikit/TableView.h"
#include "platform/uikit/TableViewCell.h"
#include "platform/uikit/TextView.h"

namespace {

using foundation::localized;

// The reuse identifier under which topRowCell both dequeues and creates the top-row cell.
const QString kEditCell = QStringLiteral("EidtCell");

}  // namespace

// core_ starts with an empty address, and sendText refuses to send until a jid is set. cells_ is
// built from *core_ and firstRow_, so both members must be initialised before it.
ChatViewController::ChatViewController(ChatServices services, ChatScreenCore::Kind kind,
                                       int firstRow, QObject* parent)
    : uikit::ViewController(parent),
      core_(std::make_unique<ChatScreenCore>(
          std::move(services), QString(),
          [this] {
              // The clip player can report before buildChatViews has made the table, so a missing
              // table is skipped.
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
    // The table is a child of `view`, and this screen is both its data source and its delegate,
    // answering the row methods below.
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
    // cells_ needs the table to dequeue and reload the message cells it draws.
    cells_->setTableView(tableView_);

    inputBar_ = TextInputView::makeForChatScreen(this, view);
    inputBar_->setObjectName(viewName("InputBar"));
    inputBar_->textView()->setObjectName(viewName("InputField"));
    inputBar_->textView()->internalTextView()->setObjectName(viewName("InputText"));
    inputBar_->textView()->internalTextView()->textEdit()->setObjectName(viewName("InputTextEdit"));
    inputBar_->moreButton()->setObjectName(viewName("MoreButton"));
    inputBar_->emojiButton()->setObjectName(viewName("EmojiButton"));
    // The bar's more button opens the picture and voice panel rather than sending anything.
    inputBar_->setInputMoreAction(this, [this](uikit::Control*) { inputImageOrVoice(); });
    // mover_ is created only here, which is why the keyboard handlers, getIuputMoreView and the
    // panel methods depend on buildChatViews having run.
    mover_ = std::make_unique<ChatLayoutMover>(view, tableView_, inputBar_);
}

void ChatViewController::buildEditButton() {
    editButton_ = chatTopRowButton(QRectF(160, 5, 136, 32), localized("EditBtnTitle"),
                                   "chattings_edit_btn.png", viewName("EditButton"));
    editButton_->addAction(uikit::ControlEventTouchUpInside,
                           [this](uikit::Control*) { editMessageRecord(); });
}

void ChatViewController::showLatestPage() {
    // The latest page is loaded as of now. The more-history button is made only when older
    // messages remain, and topRowHeight reads whether it exists.
    core_->history().loadLatest(foundation::Clock::now());
    if (core_->history().hasMoreHistory()) {
        moreHistoryButton_ = chatTopRowButton(
            QRectF(20, 46, 275, 32), localized("MoreHistoryBtnTitle"),
            "chattings_morechattinghistory_btn.png", viewName("MoreHistoryButton"));
        moreHistoryButton_->addAction(uikit::ControlEventTouchUpInside,
                                      [this](uikit::Control*) { checkMoreHistory(); });
    }
    // Until this is set, numberOfRowsInSection reports 0, so the table shows nothing before the
    // first page is loaded.
    loaded_ = true;
    reloadAndScroll();
}

InputMoreView* ChatViewController::getIuputMoreView() {
    if (!inputMoreView_) {
        // Calling view() first forces the view to load, so the panel has a parent.
        view();
        // No nudges in a room.
        inputMoreView_ = new InputMoreView(QRectF(0, 416, 320, 169), !core_->isRoom(),
                                           core_->folders().voiceFolder(), view());
        inputMoreView_->setDelegate(this);
        inputMoreView_->setObjectName(viewName("MorePanel"));
        inputMoreView_->returnTextInputButton()->setObjectName(viewName("PanelKeyboardButton"));
        inputMoreView_->cameraButton()->setObjectName(viewName("PanelCameraButton"));
        inputMoreView_->photoLibraryButton()->setObjectName(viewName("PanelPhotoButton"));
        // The vibrate button can be absent (a room gets no nudges), so it is named only when
        // present.
        if (inputMoreView_->vibrateButton())
            inputMoreView_->vibrateButton()->setObjectName(viewName("PanelVibrateButton"));
        inputMoreView_->voiceButton()->setObjectName(viewName("PanelTalkButton"));
        mover_->setMorePanel(inputMoreView_);
    }
    return inputMoreView_;
}

void ChatViewController::observeNotifications() {
    auto& center = foundation::NotificationCenter::defaultCenter();
    // Old observers are removed first, so a second call does not register every handler twice.
    center.removeObserversOf(this);
    observeConversation(center);
    center.addObserver(
        UploadProgressNotification, nullptr,
        [this](const foundation::Notification& notice) { fileSendProgress(notice); }, this);
    center.addObserver(
        uikit::Keyboard::WillShowNotification, nullptr,
        [this](const foundation::Notification& notice) {
            // Keyboard notices about another window are ignored. A notice with no object counts
            // for any window.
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
                // After the keyboard hides, the input stays covered when the more panel is
                // showing.
                inputCoverChanged(mover_->isMorePanelShown());
            }
        },
        this);
}

// The table.

int ChatViewController::tableRowOf(const coredata::ConstObjectPtr& message) const {
    // For example, history index 3 with firstRow_ 1 is table row 4. A message not in the history
    // gives -1.
    const int index = core_->history().indexOf(message);
    return index < 0 ? -1 : index + firstRow_;
}

int ChatViewController::numberOfRowsInSection(uikit::TableView&, int) {
    return loaded_ ? core_->history().count() + firstRow_ : 0;
}

double ChatViewController::heightForRow(uikit::TableView&, const uikit::IndexPath& indexPath) {
    if (indexPath.row < firstRow_)
        return topRowHeight(indexPath.row);
    // History rows are indexed by row minus firstRow_; the table asks only for rows below the
    // count from numberOfRowsInSection.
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

uikit::TableViewCell* ChatViewController::topRowCell(uikit::TableView& tableView, int) {
    auto* cell = tableView.dequeueReusableCell(kEditCell);
    if (!cell) {
        cell = new uikit::TableViewCell(uikit::TableViewCell::Style::Default, kEditCell);
        cell->setSelectionStyle(uikit::TableViewCell::SelectionStyle::None);
        cell->setBackgroundColor(Qt::transparent);
    }
    // Each present button is moved into the cell only if it is not already there. Absent ones (no
    // more history, no own button) are skipped.
    for (auto* button : {topRowOwnButton(), moreHistoryButton_, editButton_}) {
        if (button && button->parentWidget() != cell->contentView()) {
            cell->contentView()->addSubview(button);
            button->show();
        }
    }
    // Edit is disabled while the table is editing or when the history is empty.
    editButton_->setEnabled(!tableView.isEditing() && !core_->history().isEmpty());
    return cell;
}

double ChatViewController::topRowHeight(int) const {
    return moreHistoryButton_ ? kTopRowHeightWithMoreHistory : kTopRowHeight;
}

void ChatViewController::checkMoreHistory() {
    // If nothing was loaded, older history still remains and the screen asks to keep the table,
    // there is nothing to redraw. Otherwise the button goes once the history is exhausted, and the
    // table reloads.
    if (core_->history().loadMoreHistory(foundation::Clock::now()) == 0 &&
        core_->history().hasMoreHistory() && keepsTableWhenNothingLoaded())
        return;
    if (!core_->history().hasMoreHistory())
        dropMoreHistoryButton();
    tableView_->reloadData();
}

void ChatViewController::dropMoreHistoryButton() {
    if (!moreHistoryButton_)
        return;
    moreHistoryButton_->removeFromSuperview();
    // The button is deleted later because this can run from its own touch action, through
    // checkMoreHistory.
    moreHistoryButton_->deleteLater();
    moreHistoryButton_ = nullptr;
}

uikit::CellEditingStyle ChatViewController::editingStyleForRow(uikit::TableView&,
                                                               const uikit::IndexPath&) {
    // Rows show no delete control; marking is done by selecting rows while editing.
    return uikit::CellEditingStyle::None;
}

void ChatViewController::didSelectRow(uikit::TableView& tableView,
                                      const uikit::IndexPath& indexPath) {
    tableView.deselectRow(indexPath, false);
    if (!tableView.isEditing()) {
        // Outside editing, a tap on a row puts the keyboard and panel away, and the cover state
        // follows whatever is still shown.
        mover_->resetInputView();
        inputCoverChanged(mover_->isKeyboardShown() || mover_->isMorePanelShown());
        return;
    }
    const auto message = core_->history().messageAt(indexPath.row - firstRow_);
    // Date rows carry no message, so tapping them while editing marks nothing.
    if (!message)
        return;
    const bool marked = core_->toggleMark(message);
    // Only the cell's check mark is updated, with no reload of the row.
    if (auto* cell = qobject_cast<ChatMessageBaseCell*>(tableView.cellForRow(indexPath)))
        cell->setChecked(marked);
}

bool ChatViewController::avatarTappable(const coredata::ConstObjectPtr&, bool own) {
    // Only the other side's avatars respond to a tap.
    return !own;
}

void ChatViewController::messagesChanged() {
    if (editButton_ && tableView_)
        editButton_->setEnabled(!tableView_->isEditing() && !core_->history().isEmpty());
}

void ChatViewController::reloadAndScroll() {
    if (!tableView_)
        return;
    tableView_->reloadData();
    // After a reload the last row is kept in view, so a newly appended message shows.
    mover_->keepLastRowVisible();
}

void ChatViewController::reloadMessage(const coredata::ConstObjectPtr& message) {
    const int row = tableRowOf(message);
    // row >= firstRow_ also excludes the -1 from a message not in the history.
    if (row >= firstRow_ && tableView_)
        tableView_->reloadRows({uikit::IndexPath{0, row}});
}

void ChatViewController::appendOwn(const coredata::ConstObjectPtr& message) {
    // A null row means the store refused the message, so nothing is redrawn.
    if (!message)
        return;
    messagesChanged();
    reloadAndScroll();
}

// Deleting.

void ChatViewController::editMessageRecord() {
    // Marks left from an earlier edit are cleared, and Edit is disabled, before the editing bar
    // appears.
    core_->clearMarks();
    editButton_->setEnabled(false);
    core_->showEditingBar(
        *this, viewName("DeleteButton"), [this] { clearAllMessage(); }, [this] { deleteCancel(); },
        [this] { deleteMessage(); });
    // The delete button is found inside the toolbar that showEditingBar just added under
    // kDeleteToolbarTag.
    deleteButton_ =
        view()->viewWithTag(ChatScreenCore::kDeleteToolbarTag)->findChild<uikit::Button*>();
    tableView_->setEditing(true, true);
    tableView_->reloadData();
}

void ChatViewController::deleteMessage() {
    // With nothing marked, or no history, Delete does nothing and editing stays on.
    if (core_->marked().empty() || core_->history().isEmpty())
        return;
    core_->history().deleteMessages(core_->marked());
    // After deleting, editing ends the same way Cancel ends it.
    deleteCancel();
}

void ChatViewController::deleteCancel() {
    hiddenDelToolbar();
    core_->clearMarks();
    // Leaving editing also drops every mark, so the next edit starts with none.
    tableView_->setEditing(false, false);
    editButton_->setEnabled(!core_->history().isEmpty());
    tableView_->reloadData();
}

void ChatViewController::hiddenDelToolbar() {
    core_->hideEditingBar(*this);
    deleteButton_ = nullptr;
    editingBarHidden();
}

void ChatViewController::clearAllMessage() {
    auto* sheet = new uikit::ActionSheet({}, this, localized("Cancel"), localized("Done"));
    sheet->setTag(kClearAllSheetTag);
    sheet->setObjectName(viewName("ClearAllSheet"));
    sheet->showInView(view());
}

void ChatViewController::actionSheetClickedButtonAtIndex(uikit::ActionSheet* sheet, int index) {
    // Only button index 0 of this sheet clears the history; other indexes and other sheets are
    // ignored.
    if (sheet->tag() != kClearAllSheetTag || index != 0)
        return;
    core_->history().deleteAll();
    // With the whole history gone, nothing older remains, so the more-history button is removed
    // before editing ends.
    dropMoreHistoryButton();
    deleteCancel();
}

// Sending.

bool ChatViewController::growingTextViewShouldReturn(HPGrowingTextView& view) {
    // The field is cleared only when the text was sent, so a refused text stays in place.
    if (sendText(view.text()))
        view.setText({});
    return true;
}

bool ChatViewController::sendText(const QString& body) {
    // An empty body, or a screen without an address, sends nothing.
    if (body.isEmpty() || core_->jid().isEmpty())
        return false;
    appendOwn(core_->sendText(body));
    return true;
}

void ChatViewController::growingTextViewWillChangeHeight(HPGrowingTextView& view, double height) {
    // mover_ gets both the old and the new height, so it can shift the table and bar by the
    // difference.
    if (mover_)
        mover_->inputBarWillChangeHeight(view.frame().height(), height);
}

void ChatViewController::growingTextViewSendCopyFile(HPGrowingTextView&, const QString& path,
                                                     int fileType) {
    appendOwn(core_->sendPastedFile(path, fileType));
}

void ChatViewController::inputImageOrVoice() {
    // The panel is created on first use, before mover_ is asked to show it.
    getIuputMoreView();
    mover_->showMorePanel();
    inputCoverChanged(true);
}

void ChatViewController::backToMainButton() {
    mover_->hideMorePanel();
    // When the panel closes, the input stays covered if the keyboard is up.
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
    // Any playing clip is stopped when recording changes state.
    core_->player().stop();
}

void ChatViewController::recordVioceComplete(const QString& fileName) {
    // The clip is handed over after an off-thread encode, possibly after the screen has closed.
    // The QPointer turns the row reload into nothing once the screen is gone.
    const QPointer<ChatViewController> screen(this);
    appendOwn(core_->sendRecordedClip(fileName, [screen](const coredata::ConstObjectPtr& row) {
        if (screen)
            screen->reloadMessage(row);
    }));
}

// The cells' buttons.

void ChatViewController::playVoice(const coredata::ConstObjectPtr& message) {
    // Only voice messages are handed to the player.
    if (message && MessageRecord::typeOf(*message) == ChatMessageTypeVoice)
        core_->player().playVoice(message);
}

void ChatViewController::showImageDetail(const coredata::ConstObjectPtr& message) {
    if (!message)
        return;
    // The screen is told it is covered before the picture screen is pushed over it.
    otherScreenCovers(true);
    core_->navigator().showPictures(navigationController(), message);
}

void ChatViewController::handleImageMessage(const coredata::ConstObjectPtr& message, int tag) {
    if (tag == ChatMessageCells::CancelUpload) {
        // The row is redrawn only when the cancel actually named a file to stop.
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
    // Notices for uploads that belong to no shown message of this conversation are ignored.
    const auto match = core_->uploadOf(notice.userInfo);
    if (!match)
        return;
    const qint64 sent = notice.userInfo.value(NoteKey::SendSize).toLongLong();
    const qint64 size = notice.userInfo.value(NoteKey::FileSize).toLongLong();
    cells_->showUploadProgress(match, tableRowOf(match), sent, size);
    // Earlier notices only move the progress in place. The last one, with all bytes sent, redraws
    // the whole row in its finished state.
    if (sent >= size)
        reloadMessage(match);
}
