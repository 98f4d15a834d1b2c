/*
 * Runs the system account's dialogue screen, a table that mixes friend requests with the account's
 * chat history and lets the user answer requests, delete rows and send text, voice or pictures.
 * Table row 0 is a fixed top row with an edit button, and table row n shows msgArray_[n-1], which
 * is rebuilt from the store and history or patched by store-save, received-message and roster
 * notifications. Accepting a request asks the XMPP client to add the friend and waits for a roster
 * notification before the stored requests are marked accepted, while refusing is done on the
 * device alone. Sending, playback, navigation and the editing bar go through ChatScreenCore, and
 * keyboard and panel layout go through ChatLayoutMover. When the screen is left for anything but a
 * picture screen, it writes the conversation list's summary row for the account.
 */
#include "Classes/Chat/FriendRequestViewController.h"

#include <memory>

#include "Classes/Navigation/ConversationListLink.h"
#include "Classes/Navigation/Navigator.h"
#include "Classes/Navigation/SessionLink.h"
#include "Classes/Store/ChatMessageCodes.h"
#include "Classes/Store/ConversationOnScreen.h"
#include "Classes/Store/FriendRequestRecord.h"
#include "Classes/Store/FriendRequestStatus.h"
#include "Classes/Store/FriendRequestWriter.h"
#include "Classes/Store/MessageWriter.h"
#include "Classes/Support/HandPhoneNumber.h"
#include "Classes/Bridges/NotificationNames.h"
#include "Classes/Widgets/ProgressHUD.h"
#include "Classes/Bridges/RosterRecvHandler.h"
#include "Classes/Store/StoreEntities.h"
#include "Classes/Store/StoreQueries.h"
#include "Classes/Support/AccountFolders.h"
#include "Classes/Chat/ChatHistoryRows.h"
#include "Classes/Chat/ChatLayoutMover.h"
#include "Classes/Chat/ChatTexts.h"
#include "Classes/Chat/Cells/FriendRequestCell.h"
#include "Classes/Chat/FriendRequestText.h"
#include "Classes/Chat/Input/HPGrowingTextView.h"
#include "Classes/Chat/Input/UIEmojiBoardView.h"
#include "Classes/Chat/Cells/ImageMessageCell.h"
#include "Classes/Chat/Input/InputMoreView.h"
#include "Classes/Chat/SendImageController.h"
#include "Classes/Chat/Input/TextInputView.h"
#include "Classes/Chat/Cells/TextMessageCell.h"
#include "Classes/Chat/Cells/TextMsgBubleView.h"
#include "Classes/Chat/Cells/VoiceBtn.h"
#include "Classes/Chat/VoiceClipPlayer.h"
#include "Classes/Chat/Cells/VoiceMessageCell.h"
#include "core/IXmppClient.h"
#include "core/ClientResult.h"
#include "platform/coredata/ManagedObjectContext.h"
#include "platform/foundation/Bundle.h"
#include "platform/foundation/Clock.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/uikit/ActionSheet.h"
#include "platform/uikit/BarButtonItem.h"
#include "platform/uikit/Button.h"
#include "platform/uikit/Font.h"
#include "platform/uikit/Image.h"
#include "platform/uikit/ImagePickerController.h"
#include "platform/uikit/ImageView.h"
#include "platform/uikit/Keyboard.h"
#include "platform/uikit/Label.h"
#include "platform/uikit/NavigationController.h"
#include "platform/uikit/NavigationItem.h"
#include "platform/uikit/TableView.h"
#include "platform/uikit/TableViewCell.h"
#include "platform/uikit/TapGestureRecognizer.h"

#include <QFileInfo>

namespace {

using coredata::ConstObjectPtr;

// Fixed heights for the top row and for date rows; every other row is measured from a configured
// cell in heightForRow.
constexpr double kTopRowHeight = 40;
constexpr double kDateRowHeight = 25;
// Lets actionSheetClickedButtonAtIndex tell the clear-all confirmation apart from any other sheet
// that reports to this controller.
constexpr int kClearAllSheetTag = 2;

// Reuse identifiers passed to dequeueReusableCell and given to newly made cells, so a dequeued
// cell always matches the kind of row it is about to show.
const QString kRequestCell = QStringLiteral("RequestMessageCell");
const QString kTopCell = QStringLiteral("EidtCell");
const QString kDateCell = QStringLiteral("DateCell");

// Null gives false. A non-date row counts as a request only when its object belongs to the
// friend-request entity; every other non-date row is treated as a message.
bool isRequestObject(const ConstObjectPtr& object) {
    return object && object->entityName() == QLatin1String(StoreEntity::FriendRequests);
}

// The request must be non-null because it is dereferenced, so callers check the row first.
qint64 statusOf(const ConstObjectPtr& request) {
    return FriendRequestRecord::of(*request).status;
}

QString requesterOf(const ConstObjectPtr& request) {
    return FriendRequestRecord::of(*request).requesterJid;
}

// Takes the text before the first '@', so "alice@host" gives "alice". Comparing user parts lets
// two differently written addresses of one account compare equal.
QString userPart(const QString& jid) {
    return jid.section(QLatin1Char('@'), 0, 0);
}

// Checks run in order: the system account's own image, then the stock-news number matched on the
// user part, then the contact's icon file. The non-empty check keeps an empty number from matching
// a jid with no user part. Without a stored contact, an empty path goes to avatarFromFile.
uikit::Image avatarOf(const StoreQueries& store, const QString& jid) {
    if (jid == QLatin1String(SystemAccountNumber))
        return uikit::Image::named("mirevalHelper.png");
    if (!HandPhoneNumber::stockNewsNumber().isEmpty() &&
        userPart(jid) == HandPhoneNumber::stockNewsNumber())
        return uikit::Image::named("chattings_stockrss.png");
    const std::optional<ContactRecord> contact = store.contact(jid);
    return ChatScreenCore::avatarFromFile(contact ? contact->iconPath : QString());
}

}  // namespace

bool FriendRequestViewController::Row::isRequest() const {
    return isRequestObject(object);
}

// The reload callback checks tableView_ because the core may call it before loadView has built the
// table. requests_ is kept as a reference, so the writer must outlive this controller.
FriendRequestViewController::FriendRequestViewController(ChatServices services,
                                                         FriendRequestWriter& requests,
                                                         QObject* parent)
    : uikit::ViewController(parent),
      core_(std::make_unique<ChatScreenCore>(
          std::move(services), dialogueJid,
          [this] {
              if (tableView_)
                  tableView_->reloadData();
          },
          ChatScreenCore::Kind::System)),
      requests_(requests) {}

// Observers are removed because the registered lambdas capture this. The HUD's delegate is cleared
// so that a HUD still fading out cannot call hudWasHidden on a destroyed controller.
FriendRequestViewController::~FriendRequestViewController() {
    foundation::NotificationCenter::defaultCenter().removeObserversOf(this);
    if (waitingView_)
        waitingView_->setDelegate(nullptr);
}

// The view.

void FriendRequestViewController::loadView() {
    auto* view = new uikit::ImageView(uikit::Image::named("bg.png"));
    view->setFrame(QRectF(0, 0, 320, 416));
    view->setUserInteractionEnabled(true);
    setTitle(dialogueName);

    // The table is 372 points high, which leaves 44 points of the 416-point view for the input bar
    // below it.
    tableView_ = new uikit::TableView(QRectF(0, 0, 320, 372), uikit::TableView::Style::Plain, view);
    // The screen is laid out for 416 points and follows the room its navigation gives it.
    tableView_->setAutoresizingMask(uikit::AutoresizingFlexibleWidth |
                                    uikit::AutoresizingFlexibleHeight);
    tableView_->setObjectName(QStringLiteral("systemDialogueTable"));
    tableView_->setSeparatorsShown(false);
    tableView_->setBackgroundColor(Qt::transparent);
    tableView_->setAllowsSelectionDuringEditing(true);
    // A zero-height header holds the logo at a negative y, above the first row.
    auto* header = new uikit::View(QRectF(0, 0, 320, 0));
    // Seen only when the table is pulled down.
    auto* logo = new uikit::ImageView(uikit::Image::named("logo_ico.png"), header);
    logo->setFrame(QRectF(112, -46, 97, 30));
    tableView_->setTableHeaderView(header);
    tableView_->setDataSource(this);
    tableView_->setDelegate(this);

    inputView_ = TextInputView::makeForChatScreen(this, view);
    inputView_->textView()->setObjectName(QStringLiteral("systemDialogueInput"));
    inputView_->moreButton()->setObjectName(QStringLiteral("systemDialogueMore"));
    inputView_->emojiButton()->setObjectName(QStringLiteral("systemDialogueEmojiButton"));
    inputView_->setObjectName(QStringLiteral("systemDialogueInputBar"));
    // The bar's "more" button opens the picture and voice panel through inputImageOrVoice.
    inputView_->setInputMoreAction(this, [this](uikit::Control*) { inputImageOrVoice(); });

    // Covers the table while a keyboard or the emoji board covers the screen's bottom, so that a
    // tap there closes it instead of acting on a row; the input bar stays above it.
    cover_ = new uikit::View(QRectF(0, 0, 320, 372));
    view->insertSubviewBelow(cover_, inputView_);
    cover_->setTag(CoverTag);
    cover_->setAutoresizingMask(uikit::AutoresizingFlexibleWidth |
                                uikit::AutoresizingFlexibleHeight);
    cover_->setBackgroundColor(Qt::transparent);
    cover_->setHidden(true);
    // A tap on the cover hides it and lets the mover put the keyboard or board away, so the tap
    // never reaches a row.
    cover_->addGestureRecognizer(new uikit::TapGestureRecognizer([this](uikit::GestureRecognizer*) {
        cover_->setHidden(true);
        mover_->resetInputView();
    }));

    // Placed at y 416, the bottom edge of the 416-point view, so it starts off screen until the
    // mover slides it up.
    inputMoreView_ =
        new InputMoreView(QRectF(0, 416, 320, 169), false, core_->folders().voiceFolder(), view);
    inputMoreView_->setDelegate(this);
    // The mover needs the view, table and bar together, because it moves the table and bar when
    // the keyboard or panel appears.
    mover_ = std::make_unique<ChatLayoutMover>(view, tableView_, inputView_);
    mover_->setMorePanel(inputMoreView_);
    // After the mover, which places or takes away the board first.
    QObject::connect(inputView_->textView(), &HPGrowingTextView::inputViewChanged, this,
                     [this] { coverWhileBottomCovered(); });
    setView(view);
}

// The buttons are made only when a new top cell is built, and the members then point at that
// newest cell's buttons. The edit button's enabled state is refreshed on every call, so it follows
// editing mode and whether any rows exist.
uikit::TableViewCell* FriendRequestViewController::topCell(uikit::TableView& tableView) {
    auto* cell = tableView.dequeueReusableCell(kTopCell);
    if (!cell) {
        cell = new uikit::TableViewCell(uikit::TableViewCell::Style::Default, kTopCell);
        cell->setSelectionStyle(uikit::TableViewCell::SelectionStyle::None);
        checkInfo_ = new uikit::Button(QRectF(20, 5, 128, 32), cell->contentView());
        checkInfo_->setObjectName(QStringLiteral("systemDialogueFriendInfo"));
        checkInfo_->setTitle(foundation::localized("CheckFriendInfo"));
        checkInfo_->titleLabel()->setFont(uikit::Font::systemFont(14));
        checkInfo_->setTitleEdgeInsets(QMarginsF(30, 0, 0, 0));
        checkInfo_->setBackgroundImage(
            uikit::Image::named("chattings_friendinfo_btn.png").stretchableImage(12, 12));
        eidtMessageBtn_ = new uikit::Button(QRectF(170, 5, 127.5, 32), cell->contentView());
        eidtMessageBtn_->setObjectName(QStringLiteral("systemDialogueEdit"));
        eidtMessageBtn_->setTitle(foundation::localized("EditBtnTitle"));
        eidtMessageBtn_->titleLabel()->setFont(uikit::Font::systemFont(14));
        eidtMessageBtn_->setBackgroundImage(
            uikit::Image::named("chattings_edit_btn.png").stretchableImage(12, 12));
        // The edit button starts editing through editMessageRecord.
        eidtMessageBtn_->addAction(uikit::ControlEventTouchUpInside,
                                   [this](uikit::Control*) { editMessageRecord(); });
    }
    eidtMessageBtn_->setEnabled(!tableView.isEditing() && !msgArray_.isEmpty());
    return cell;
}

uikit::TableViewCell* FriendRequestViewController::requestCell(uikit::TableView& tableView,
                                                               const Row& row) {
    // The cast relies on kRequestCell being used only for FriendRequestCell instances.
    auto* cell = static_cast<FriendRequestCell*>(tableView.dequeueReusableCell(kRequestCell));
    if (!cell) {
        cell = new FriendRequestCell(kRequestCell, this);
        cell->setSelectionStyle(uikit::TableViewCell::SelectionStyle::None);
        // The row is looked up when a button is tapped, not when the cell is made, because a
        // reused cell shows a different row later. A fixed row number would accept, refuse or open
        // the wrong request.
        const auto tableRowOfCell = [this, cell] { return tableRowOf(cell); };
        cell->acceptRequest()->addAction(
            uikit::ControlEventTouchUpInside,
            [this, tableRowOfCell](uikit::Control*) { acceptFriendRequest(tableRowOfCell()); });
        cell->refuseRequest()->addAction(
            uikit::ControlEventTouchUpInside,
            [this, tableRowOfCell](uikit::Control*) { refuseFriendRequest(tableRowOfCell()); });
        cell->avatarView()->setUserInteractionEnabled(true);
        cell->avatarView()->addGestureRecognizer(
            new uikit::TapGestureRecognizer([this, tableRowOfCell](uikit::GestureRecognizer*) {
                checkFriendInfo(tableRowOfCell());
            }));
    }
    const FriendRequestRecord request = FriendRequestRecord::of(*row.object);
    const QString jid = request.requesterJid;
    // The visible sentence and the range of the name in it come from the status, nickname, jid and
    // message together, so a change of status rewrites the text.
    const FriendRequestText text(int(request.status), request.nickName, jid, request.message);
    // Object names carry the requester's jid, so the buttons of different requests have different
    // names.
    cell->acceptRequest()->setObjectName(QStringLiteral("acceptRequest_") + jid);
    cell->refuseRequest()->setObjectName(QStringLiteral("refuseRequest_") + jid);
    cell->setMessageFrom(false);
    cell->setFriendRequstViewTypeAndMsg(int(request.status), text.text(), text.nameRange());
    cell->setAvatarImage(avatarOf(core_->queries(), jid));
    showEditingState(*cell, row.object);
    // Accept and refuse are disabled while editing, so that in editing mode taps only mark rows.
    cell->acceptRequest()->setEnabled(!tableView.isEditing());
    cell->refuseRequest()->setEnabled(!tableView.isEditing());
    return cell;
}

// The check mark is switched only when the editing state differs from whether the cell already has
// a check image, so repeated calls on a reused cell do not rebuild it. The tick's state is read
// from the core's marks.
void FriendRequestViewController::showEditingState(ChatMessageBaseCell& cell,
                                                   const ConstObjectPtr& object) {
    const bool editing = tableView_->isEditing();
    if (editing != (cell.checkImageView() != nullptr))
        cell.setEditingWithCheckMark(editing, false);
    // The tick takes the place of the avatar of the others' rows, on their left.
    cell.avatarView()->setHidden(editing && !cell.messageFrom());
    if (editing)
        cell.setChecked(core_->isMarked(object));
}

// Returns -1 for a cell no longer in the table. rowAt(-1) is null, so a tap on such a cell does
// nothing.
int FriendRequestViewController::tableRowOf(const uikit::TableViewCell* cell) const {
    const auto path = tableView_->indexPathForCell(cell);
    return path ? path->row : -1;
}

// Picks a cell kind from the message type and fills it from the stored record. Text and voice
// bubbles are tagged with the table row they show. Other types get a plain cell with no avatar or
// editing state.
uikit::TableViewCell* FriendRequestViewController::messageCell(uikit::TableView& tableView,
                                                               const Row& row, int tableRow) {
    const auto& message = row.object;
    const MessageRecord record = MessageRecord::of(*message);
    const bool own = record.own;
    const qint64 status = record.status;
    const QString& text = record.text;
    ChatMessageBaseCell* base = nullptr;
    switch (record.type) {
        case ChatMessageTypeText: {
            auto* cell = static_cast<TextMessageCell*>(
                tableView.dequeueReusableCell(QStringLiteral("TextMessageCell")));
            if (!cell)
                cell = new TextMessageCell();
            cell->setMessageFrom(own);
            cell->messageStatusLable()->setHidden(!own);
            cell->messageStatusLable()->setText(ChatTexts::messageStatusLable(status));
            cell->setBtnWithString(text);
            cell->msgBubleView()->setTag(tableRow);
            base = cell;
            break;
        }
        case ChatMessageTypeImage: {
            auto* cell = static_cast<ImageMessageCell*>(
                tableView.dequeueReusableCell(QStringLiteral("ImageMessageCell")));
            if (!cell) {
                cell = new ImageMessageCell();
                cell->imageMessage_Buble()->addAction(
                    uikit::ControlEventTouchUpInside,
                    [this, cell](uikit::Control*) { showImageDetail(tableRowOf(cell)); });
            }
            cell->setMessageFrom(own);
            cell->setBtnWithImagePath(text);
            cell->uploadProgressViewSetHidden(true);
            cell->accessoryBtn()->setHidden(true);
            cell->messageStatusLable()->setHidden(!own);
            cell->messageStatusLable()->setText(ChatTexts::messageStatusLable(status));
            base = cell;
            break;
        }
        case ChatMessageTypeVoice: {
            auto* cell = static_cast<VoiceMessageCell*>(
                tableView.dequeueReusableCell(QStringLiteral("VoiceMessageCell")));
            if (!cell) {
                cell = new VoiceMessageCell();
                cell->voiceMessage_Buble()->addAction(
                    uikit::ControlEventTouchUpInside,
                    [this, cell](uikit::Control*) { playVoice(tableRowOf(cell)); });
            }
            cell->setMessageFrom(own);
            cell->setVoiceFilePath(record.filePath);
            // The resend button appears only on the user's own voice clips that failed to send.
            cell->resendsButton()->setHidden(!own || status != ChatMessageStatusFailed);
            cell->setBtnWithVoicePath(text);
            cell->voiceMessage_Buble()->setTag(tableRow);
            cell->setPlaying(core_->player().isPlaying(message));
            // The user's own clips always show their send status. Others' clips show the unread
            // label only while their status is still Received.
            cell->messageStatusLable()->setHidden(!own && status != ChatMessageStatusReceived);
            cell->messageStatusLable()->setText(own ? ChatTexts::messageStatusLable(status)
                                                    : foundation::localized("Unread_Voice"));
            base = cell;
            break;
        }
        default: {
            // No cell kind for other messages: an empty row.
            auto* cell = tableView.dequeueReusableCell(QStringLiteral("OtherMessageCell"));
            return cell ? cell
                        : new uikit::TableViewCell(uikit::TableViewCell::Style::Default,
                                                   QStringLiteral("OtherMessageCell"));
        }
    }
    // Reached only from the three handled types, so base is set here; the default case has already
    // returned.
    base->setSelectionStyle(uikit::TableViewCell::SelectionStyle::None);
    base->setAvatarImage(own ? ChatScreenCore::ownAvatar()
                             : avatarOf(core_->queries(), dialogueJid));
    showEditingState(*base, message);
    return base;
}

// Loading.

void FriendRequestViewController::viewDidLoad() {
    // Observers are registered before the rows load, so a notification that arrives during loading
    // still reaches the screen.
    observeNotifications();
    loadRows();
    if (!msgArray_.isEmpty())
        reloadAndScroll();
}

void FriendRequestViewController::observeNotifications() {
    auto& center = foundation::NotificationCenter::defaultCenter();
    // Clearing first means a second call does not register each handler twice.
    center.removeObserversOf(this);
    center.addObserver(
        UpDateMessageNotification, nullptr,
        [this](const foundation::Notification& notice) { recvMessage(notice.userInfo); }, this);
    center.addObserver(
        HandlerRosterRecvNotification, nullptr,
        [this](const foundation::Notification& notice) {
            friendRelationshipChange(notice.userInfo);
        },
        this);
    center.addObserver(
        coredata::ManagedObjectContext::DidSaveNotification, nullptr,
        [this](const foundation::Notification& notice) {
            // Saves of other contexts (background work) come through the merge instead.
            if (core_->queries().isMainContext(notice.object))
                updateTableWithFriendRequestChange(notice.userInfo);
        },
        this);
    center.addObserver(
        uikit::Keyboard::WillShowNotification, nullptr,
        [this](const foundation::Notification& notice) { keyboardWillShow(notice.userInfo); },
        this);
    center.addObserver(
        uikit::Keyboard::WillHideNotification, nullptr,
        [this](const foundation::Notification&) { keyboardWillHide(); }, this);
}

void FriendRequestViewController::loadRows() {
    // The whole history is loaded as of now, and the rows are then rebuilt from it and from the
    // stored requests.
    core_->setJid(dialogueJid);
    core_->history().loadAll(foundation::Clock::now());
    rebuildRows();
}

// Answered requests, the messages with their date rows, then the requests still waiting.
void FriendRequestViewController::rebuildRows() {
    msgArray_.clear();
    for (const auto& request : core_->queries().friendRequestRows(true))
        msgArray_.append({{}, request});
    for (const ChatRow& row : core_->history().rows())
        msgArray_.append({row.date, row.message});
    for (const auto& request : core_->queries().friendRequestRows(false))
        msgArray_.append({{}, request});
}

// Rows the history gained from `before` on (a message, perhaps after a date row) go at the end.
void FriendRequestViewController::appendHistoryTail(int before) {
    for (int i = before; i < core_->history().count(); ++i) {
        const ChatRow& row = core_->history().rows()[size_t(i)];
        msgArray_.append({row.date, row.message});
    }
}

void FriendRequestViewController::reloadAndScroll() {
    // Does nothing before loadView has made the table.
    if (!tableView_)
        return;
    tableView_->reloadData();
    mover_->keepLastRowVisible();
}

// Table row 0 is the top row. For three entries, table rows 1 to 3 give msgArray_[0] to
// msgArray_[2], and row 0, row 4 or a negative row give null.
const FriendRequestViewController::Row* FriendRequestViewController::rowAt(int tableRow) const {
    return tableRow >= 1 && tableRow <= msgArray_.size() ? &msgArray_[tableRow - 1] : nullptr;
}

// Gives the table row of the first entry holding the object, which is its index plus one, or -1
// when no entry holds it.
int FriendRequestViewController::tableRowOf(const ConstObjectPtr& object) const {
    for (int i = 0; i < msgArray_.size(); ++i)
        if (msgArray_[i].object == object)
            return i + 1;
    return -1;
}

// The table.

int FriendRequestViewController::numberOfRowsInSection(uikit::TableView&, int) {
    // One more than the entries, for the top row.
    return int(msgArray_.size()) + 1;
}

uikit::TableViewCell* FriendRequestViewController::cellForRow(uikit::TableView& tableView,
                                                              const uikit::IndexPath& indexPath) {
    // A null row can only be row 0 here, since the table asks only for the rows it was given.
    const Row* row = rowAt(indexPath.row);
    if (!row)
        return topCell(tableView);
    if (row->isDate())
        return ChatScreenCore::dateCell(tableView, row->date);
    if (row->isRequest())
        return requestCell(tableView, *row);
    return messageCell(tableView, *row, indexPath.row);
}

double FriendRequestViewController::heightForRow(uikit::TableView& tableView,
                                                 const uikit::IndexPath& indexPath) {
    const Row* row = rowAt(indexPath.row);
    if (!row)
        return kTopRowHeight;
    if (row->isDate())
        return kDateRowHeight;
    // A cell built only to be measured: no row shows it, so it goes once measured.
    const std::unique_ptr<uikit::TableViewCell> cell(cellForRow(tableView, indexPath));
    return cell->frame().height();
}

// No per-row delete controls appear; deletion works through the marks that didSelectRow toggles.
uikit::CellEditingStyle FriendRequestViewController::editingStyleForRow(uikit::TableView&,
                                                                        const uikit::IndexPath&) {
    return uikit::CellEditingStyle::None;
}

// While editing a tap marks a message or a request for deletion (or unmarks it); otherwise it
// closes the keyboard or the panel.
void FriendRequestViewController::didSelectRow(uikit::TableView& tableView,
                                               const uikit::IndexPath& indexPath) {
    tableView.deselectRow(indexPath, false);
    if (!tableView.isEditing()) {
        mover_->resetInputView();
        return;
    }
    // While editing, the top row and date rows cannot be marked.
    const Row* row = rowAt(indexPath.row);
    if (!row || row->isDate())
        return;
    core_->toggleMark(row->object);
    // Only the tapped row is reloaded, which is enough to redraw its tick.
    tableView.reloadRows({indexPath});
}

// Editing.

void FriendRequestViewController::editMessageRecord() {
    // Old marks are cleared so that a new editing session starts with nothing marked. The editing
    // bar wires its three buttons to clear all, cancel and delete.
    if (msgArray_.isEmpty() || tableView_->isEditing())
        return;
    mover_->resetInputView();
    core_->clearMarks();
    eidtMessageBtn_->setEnabled(false);
    core_->showEditingBar(
        *this, "systemDialogueDelete", [this] { clearAllMessage(); }, [this] { deleteCancel(); },
        [this] { deleteMessage(); });
    // The table is switched without animation and then fully reloaded, so every visible cell shows
    // its tick and disables its buttons at once.
    tableView_->setEditing(true, false);
    tableView_->reloadData();
}

void FriendRequestViewController::deleteMessage() {
    // With nothing marked the call does nothing, and the screen stays in editing mode.
    if (core_->marked().empty() || msgArray_.isEmpty())
        return;
    coredata::ConstObjectList messages;
    coredata::ConstObjectList requests;
    for (const auto& object : core_->marked())
        (isRequestObject(object) ? requests : messages).push_back(object);
    if (!requests.empty())
        requests_.remove(requests);
    // The history also drops the date rows left empty.
    if (!messages.empty())
        core_->history().deleteMessages(messages);
    // Rebuilt from the store rather than patched, because removing messages can also remove date
    // rows.
    rebuildRows();
    core_->clearMarks();
    tableView_->setEditing(false, false);
    hideDeleteToolbar();
    tableView_->reloadData();
}

void FriendRequestViewController::deleteCancel() {
    core_->clearMarks();
    tableView_->setEditing(false, false);
    hideDeleteToolbar();
    tableView_->reloadData();
}

void FriendRequestViewController::hideDeleteToolbar() {
    core_->hideEditingBar(*this);
    // The top cell may not have been made yet. The button stays disabled when no rows are left.
    if (eidtMessageBtn_)
        eidtMessageBtn_->setEnabled(!msgArray_.isEmpty());
}

void FriendRequestViewController::clearAllMessage() {
    // The answer comes back to actionSheetClickedButtonAtIndex, matched by the tag set next.
    auto* sheet = new uikit::ActionSheet({}, this, foundation::localized("Cancel"),
                                         foundation::localized("Done"));
    sheet->setTag(kClearAllSheetTag);
    sheet->showInView(view());
}

void FriendRequestViewController::actionSheetClickedButtonAtIndex(uikit::ActionSheet* sheet,
                                                                  int index) {
    // Any other sheet, or any other button of this sheet, is ignored.
    if (sheet->tag() == kClearAllSheetTag && index == sheet->destructiveButtonIndex())
        clearAllConfirmed();
}

// Every message of the account and every friend request go.
void FriendRequestViewController::clearAllConfirmed() {
    // Playback is stopped first, so no clip from a deleted message keeps playing.
    core_->player().stop();
    requests_.removeAll();
    core_->history().deleteAll();
    msgArray_.clear();
    core_->clearMarks();
    tableView_->setEditing(false, false);
    hideDeleteToolbar();
    tableView_->reloadData();
}

// Requests.

void FriendRequestViewController::acceptFriendRequest(int tableRow) {
    const Row* row = rowAt(tableRow);
    // Only requests still pending can be accepted; answered or refused ones are ignored.
    if (!row || !row->isRequest() || statusOf(row->object) != FriendRequestPending)
        return;
    const QString jid = requesterOf(row->object);
    // The account itself (however its address is written) is never befriended.
    if (userPart(jid) == userPart(dialogueJid))
        return;
    // A second press while the first acceptance waits for the roster's answer sends nothing.
    if (awaitingAnswer_.contains(jid))
        return;
    // Remembered so that friendRelationshipChange can tell whether the roster's answer belongs to
    // the request whose HUD is showing.
    selected_ = row->object;
    // An error other than "not connected" triggers the core's login-again action, which is called
    // at once. Only a successful call records the jid as awaiting an answer and shows the HUD.
    const int result = core_->client().AddFriend(jid.toUtf8().constData(), nullptr, 2);
    if (result == ResultNotConnected)
        return;
    if (result != ResultOk) {
        core_->loginAgain()();
        return;
    }
    awaitingAnswer_.insert(jid);
    showWaitingView(foundation::localized("AcceptRquest"));
}

void FriendRequestViewController::refuseFriendRequest(int tableRow) {
    const Row* row = rowAt(tableRow);
    // Any request row can be refused, whatever its status.
    if (!row || !row->isRequest())
        return;
    selected_ = row->object;
    // Kept on this device only: the requester is not told.
    requests_.refuse(row->object);
    // Table rows are passed straight through because the table has a single section, 0.
    tableView_->reloadRows({{0, tableRow}});
}

void FriendRequestViewController::showWaitingView(const QString& label) {
    // The HUD is made on first use and reused while it exists.
    if (!waitingView_) {
        waitingView_ = new ProgressHUD(view());
        view()->addSubview(waitingView_);
        waitingView_->setDelegate(this);
    }
    waitingView_->setMode(ProgressHUD::Indeterminate);
    waitingView_->setLabelText(label);
    waitingView_->show(true);
}

void FriendRequestViewController::hudWasHidden() {
    // Called by the HUD once it has hidden itself, after the success or failure timeouts set in
    // friendRelationshipChange.
    ProgressHUD::discard(waitingView_);
}

void FriendRequestViewController::friendRelationshipChange(const QVariantMap& info) {
    const int type = info.value(NoteKey::NotifType).toInt();
    const QString jid = info.value(NoteKey::jid).toString();
    // Other roster notifications leave the screen untouched.
    if (type != RosterRecvHandler::FriendAdded && type != RosterRecvHandler::AddFriendFailed)
        return;
    // The jid stops waiting for either answer, so a later press can send a new request.
    const bool answered = awaitingAnswer_.remove(jid);
    if (type == RosterRecvHandler::FriendAdded) {
        // Every waiting request of the new friend is answered, not only the one pressed.
        coredata::ConstObjectList waitingRequests;
        for (const Row& row : std::as_const(msgArray_)) {
            if (row.isRequest() && requesterOf(row.object) == jid &&
                statusOf(row.object) == FriendRequestPending)
                waitingRequests.push_back(row.object);
        }
        // Every pending request of that jid shown on screen is marked accepted in one call.
        if (!waitingRequests.empty())
            requests_.accept(waitingRequests);
        const bool ours = selected_ && requesterOf(selected_) == jid;
        if (ours && waitingView_) {
            waitingView_->setCustomView(
                new uikit::ImageView(uikit::Image::named("37x-Checkmark.png")));
            waitingView_->setMode(ProgressHUD::CustomView);
            waitingView_->setLabelText(foundation::localized("AddFriendSuccess"));
            // The success mark stays for one second before the HUD hides.
            waitingView_->disappearedAfterTime(1.0, true);
        }
        if (tableView_)
            tableView_->reloadData();
        return;
    }
    // A failure concerns only the request it names; another request keeps its answer.
    if (answered && selected_ && requesterOf(selected_) == jid && waitingView_) {
        waitingView_->setLabelText(foundation::localized("AddFriendFailed"));
        waitingView_->disappearedAfterTime(2.0, true);
    }
}

void FriendRequestViewController::checkFriendInfo(int tableRow) {
    const Row* row = rowAt(tableRow);
    // Ignored while editing, where taps only mark rows.
    if (!row || !row->isRequest() || tableView_->isEditing())
        return;
    const qint64 status = statusOf(row->object);
    // Pending maps to AskedUs and accepted to Friend. Any other status, such as refused, maps to
    // Stranger.
    const int friendShip = status == FriendRequestPending    ? Navigator::AskedUs
                           : status == FriendRequestAccepted ? Navigator::Friend
                                                             : Navigator::Stranger;
    core_->navigator().showFriendInfo(navigationController(), requesterOf(row->object), friendShip);
}

void FriendRequestViewController::didSelectLink(const QString&, CQLinkTextView* view) {
    // The link's text is not used; the tapped request is found by matching its text view against
    // the visible request cells.
    for (auto* cell : tableView_->visibleCells()) {
        auto* requestCell = qobject_cast<FriendRequestCell*>(cell);
        if (requestCell && requestCell->requestView() == view) {
            const auto path = tableView_->indexPathForCell(cell);
            if (path)
                checkFriendInfo(path->row);
            return;
        }
    }
}

// Store changes.

void FriendRequestViewController::updateTableWithFriendRequestChange(const QVariantMap& changes) {
    // Reads one kind of changed object from the save notification's user info as object pointers.
    const auto objects = [&](const QString& key) {
        coredata::ConstObjectList list;
        for (const QVariant& value : changes.value(key).toList())
            list.push_back(value.value<ConstObjectPtr>());
        return list;
    };
    bool changed = false;
    // Deleted objects of either kind lose their rows, and only an actual removal counts as a
    // change.
    for (const auto& deleted : objects(coredata::ManagedObjectContext::DeletedObjectsKey)) {
        const int before = int(msgArray_.size());
        msgArray_.removeIf([&](const Row& row) { return row.object == deleted; });
        changed = changed || msgArray_.size() != before;
    }
    for (const auto& inserted : objects(coredata::ManagedObjectContext::InsertedObjectsKey)) {
        // Only new requests not already shown are added, at the end of the rows. Inserted messages
        // are ignored here and arrive through recvMessage or showOwn.
        if (isRequestObject(inserted) && tableRowOf(inserted) < 0) {
            msgArray_.append({{}, inserted});
            changed = true;
        }
    }
    // An update forces a reload only when the object is on screen. For example, a save that marks
    // a shown request accepted redraws it with its new text.
    for (const auto& updated : objects(coredata::ManagedObjectContext::UpdatedObjectsKey))
        changed = changed || tableRowOf(updated) > 0;
    if (changed && tableView_)
        tableView_->reloadData();
}

// Messages.

void FriendRequestViewController::recvMessage(const QVariantMap& info) {
    const auto message = info.value(NoteKey::MessageBody).value<ConstObjectPtr>();
    // A message already in the history is not added twice. appendReceived may add a date row too,
    // which the tail copies.
    if (message && core_->history().indexOf(message) < 0) {
        const int before = core_->history().count();
        core_->history().appendReceived(message, foundation::Clock::now());
        appendHistoryTail(before);
    }
    // The title is reset and the table reloaded even when the notification carried no new message.
    setTitle(dialogueName);
    reloadAndScroll();
}

// Own messages are kept on the device (the system account reads nothing); pictures are
// uploaded to it all the same.
void FriendRequestViewController::showOwn(int historyCountBefore) {
    // The history has already gained the sent message, and maybe a date row, by the time this
    // runs.
    appendHistoryTail(historyCountBefore);
    reloadAndScroll();
}

bool FriendRequestViewController::growingTextViewShouldReturn(HPGrowingTextView& view) {
    const QString text = view.text();
    // Return with empty text sends nothing but still returns true.
    if (text.isEmpty())
        return true;
    const int before = core_->history().count();
    core_->sendText(text);
    showOwn(before);
    // The field is cleared only after the message has been added to the history.
    view.setText({});
    return true;
}

void FriendRequestViewController::recordVioceComplete(const QString& fileName) {
    const int before = core_->history().count();
    // The new clip is appended the same way as typed text.
    core_->sendRecordedClip(fileName, nullptr);
    showOwn(before);
}

void FriendRequestViewController::sendRecordStatus(int) {
    // Starting or changing a recording stops any clip that is playing.
    core_->player().stop();
}

void FriendRequestViewController::playVoice(int tableRow) {
    const Row* row = rowAt(tableRow);
    // Acts only on voice-message rows, and not while editing.
    if (row && !row->isDate() && !row->isRequest() && !tableView_->isEditing() &&
        MessageRecord::of(*row->object).type == ChatMessageTypeVoice)
        core_->player().playVoice(row->object);
}

void FriendRequestViewController::showImageDetail(int tableRow) {
    const Row* row = rowAt(tableRow);
    if (!row || row->isDate() || row->isRequest() || tableView_->isEditing() ||
        MessageRecord::of(*row->object).type != ChatMessageTypeImage)
        return;
    // Tells viewWillDisappear that the screen is leaving for a picture view, so it stays
    // registered as on screen and the summary is not written.
    isShowImageView_ = true;
    core_->navigator().showPictures(navigationController(), row->object);
}

// The panel and the keyboard.

void FriendRequestViewController::inputImageOrVoice() {
    mover_->showMorePanel();
}

void FriendRequestViewController::backToMainButton() {
    mover_->hideMorePanel();
}

void FriendRequestViewController::keyboardWillShow(const QVariantMap& info) {
    // Ignored while isAppearing() is false, so the layout moves only when the screen is in a state
    // to show it.
    if (!isAppearing())
        return;
    mover_->keyboardWillShow(info.value(uikit::Keyboard::FrameEndKey).toRectF());
    coverWhileBottomCovered();
}

// A desktop's keyboard takes no room: with only the text field focused the rows take taps.
void FriendRequestViewController::coverWhileBottomCovered() {
    const bool covered = mover_->isBottomCovered();
    cover_->setHidden(!covered);
    if (!covered)
        return;
    // Over the rows, under the bar and the board.
    cover_->raise();
    inputView_->raise();
    // Raised last, so the emoji board sits above both the cover and the bar.
    if (UIEmojiBoardView* board = mover_->shownEmojiBoard())
        board->raise();
}

void FriendRequestViewController::keyboardWillHide() {
    if (!isAppearing())
        return;
    // The cover goes first, so the rows take taps again while the mover lowers the bar.
    cover_->setHidden(true);
    mover_->keyboardWillHide();
}

void FriendRequestViewController::growingTextViewWillChangeHeight(HPGrowingTextView& view,
                                                                  double height) {
    // The mover exists only after loadView, and the bar can change height only after that.
    if (mover_)
        mover_->inputBarWillChangeHeight(view.frame().height(), height);
}

// Pictures: picked, confirmed on the preview screen, then sent to the account.

void FriendRequestViewController::showCamera() {
    pickPicture(true);
}

void FriendRequestViewController::showPhotoLibrary() {
    pickPicture(false);
}

void FriendRequestViewController::pickPicture(bool camera) {
    // Set before the picker appears, so the disappearance it causes keeps this screen registered
    // as on screen. Cancelling clears the flag again.
    isShowImageView_ = true;
    // One picker is kept and reused; its source and callbacks are set again on each use.
    if (!imagePicker_)
        imagePicker_ = new uikit::ImagePickerController(this);
    imagePicker_->setSourceType(camera ? uikit::ImagePickerController::SourceType::Camera
                                       : uikit::ImagePickerController::SourceType::PhotoLibrary);
    imagePicker_->setOnFinishPicking([this](const QVariantMap& info) { pickedPicture(info); });
    imagePicker_->setOnCancel([this] { isShowImageView_ = false; });
    imagePicker_->present(view()->window());
}

void FriendRequestViewController::pickedPicture(const QVariantMap& info) {
    auto* preview = new SendImageController(core_->folders().sourceFolder());
    preview->setPickedPicture(info);
    // Reads the picker's source type, which is set whenever a picture is picked.
    preview->setImageFromCamera(imagePicker_->sourceType() ==
                                uikit::ImagePickerController::SourceType::Camera);
    preview->setDelegate(this);
    // With no navigation controller the preview is deleted and no picture is sent.
    if (navigationController())
        navigationController()->pushViewController(preview, true);
    else
        delete preview;
}

void FriendRequestViewController::sendImageFile(const QString& imagePath,
                                                const QString& preViewPath) {
    const int before = core_->history().count();
    core_->sendImage(imagePath, preViewPath);
    showOwn(before);
}

// Life cycle.

void FriendRequestViewController::viewWillAppear(bool) {
    // On screen from the start of its slide in: what arrives meanwhile comes to it.
    if (!isShowImageView_)
        core_->onScreen().show(dialogueJid);
}

void FriendRequestViewController::viewDidAppear(bool) {
    // The screen is back in front, so the next disappearance is a real exit unless a picture
    // screen is opened again.
    isShowImageView_ = false;
}

void FriendRequestViewController::viewWillDisappear(bool) {
    // Playback stops on any disappearance, including the move to a picture screen.
    core_->player().stop();
    if (isShowImageView_)
        return;
    core_->onScreen().clear();
    if (inputView_)
        inputView_->resignFirstResponder();
    updateSystemContact();
}

// The conversation list's row of the account: the last message, or the number of requests
// still waiting, and that number as its unread count.
void FriendRequestViewController::updateSystemContact() {
    // Counts distinct requesters, so two pending requests from one jid and one from another give
    // 2.
    QSet<QString> waiting;
    for (const auto& request : core_->queries().friendRequestRows(false))
        waiting.insert(requesterOf(request));
    const coredata::ConstObjectPtr contact = core_->queries().contactRow(dialogueJid);
    // Without a contact row for the account, no summary is written.
    if (!contact)
        return;
    const int pending = int(waiting.size());
    // The account's row is listed whenever its dialogue closes, dated by its last message.
    MessageWriter::ChatSummary summary{
        .unread = pending, .onlineStatus = 3, .listWithoutMessage = true, .newRowDatedNow = false};
    // When the rows end on a date, a request or nothing, the text is the waiting count, or an
    // empty variant when there is none. Because rebuildRows puts waiting requests last, a freshly
    // built list with any waiting request ends on a request row and shows the count.
    const Row* last = msgArray_.isEmpty() ? nullptr : &msgArray_.back();
    if (last && !last->isDate() && !last->isRequest()) {
        summary.lastTime = MessageRecord::of(*last->object).storedSendTime();
        summary.lastText = ChatScreenCore::lastMessageText(last->object);
    } else {
        summary.lastText =
            pending > 0
                ? QVariant(QString::number(pending) + foundation::localized("FriendsRquestTotal"))
                : QVariant();
    }
    // A true result means the account had no row in the conversation list yet, so the list is told
    // a conversation has started.
    const bool newConversation = core_->messages().recordChatClosed(contact, summary);
    if (newConversation)
        core_->conversationList().conversationStarted(contact);
    // The badge is refreshed last, after the unread count has been stored.
    core_->session().updateBadgeNumber();
}
