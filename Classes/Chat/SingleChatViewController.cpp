#include "Classes/Chat/SingleChatViewController.h"

#include <QDir>
#include <QFile>
#include <QPlainTextEdit>
#include <QPointer>

#include <thread>

#include "Classes/Store/ChatMessageCodes.h"
#include "Classes/Store/ContactsTable.h"
#include "Classes/Store/CurrentSendToJid.h"
#include "Classes/Store/DBManager.h"
#include "Classes/Support/HandPhoneNumber.h"
#include "Classes/Store/MessageTabel.h"
#include "Classes/App/MirevalAppDelegate.h"
#include "Classes/Support/UserFolderPath.h"
#include "Classes/Chat/ChatLayoutMover.h"
#include "Classes/Chat/ChatSignals.h"
#include "Classes/Chat/ChatTexts.h"
#include "Classes/Chat/DialogueViewController.h"
#include "Classes/Chat/Input/HPGrowingTextView.h"
#include "Classes/Chat/Input/HPTextViewInternal.h"
#include "Classes/Chat/Cells/HtmlMessageCell.h"
#include "Classes/Chat/Cells/ImageMessageCell.h"
#include "Classes/Chat/Input/InputMoreView.h"
#include "Classes/Chat/SendImageController.h"
#include "Classes/Chat/Input/TextInputView.h"
#include "Classes/Chat/Cells/TextMessageCell.h"
#include "Classes/Chat/Cells/TextMsgBubleView.h"
#include "Classes/Chat/VibrateGuard.h"
#include "Classes/Chat/Cells/VoiceBtn.h"
#include "Classes/Chat/VoiceClipPlayer.h"
#include "Classes/Chat/Cells/VoiceMessageCell.h"
#include "core/IXmppClient.h"
#include "core/OfflineFileInfo.h"
#include "platform/coredata/ManagedObjectContext.h"
#include "platform/foundation/Bundle.h"
#include "platform/foundation/Clock.h"
#include "platform/foundation/DocumentsFolder.h"
#include "platform/foundation/MainQueue.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/PropertyList.h"
#include "platform/foundation/Timer.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/uikit/ActionSheet.h"
#include "platform/uikit/AlertView.h"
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
#include "platform/uikit/TextView.h"
#include "platform/uikit/WebView.h"

#include "Classes/Bridges/NotificationNames.h"

namespace {

using foundation::localized;

const QString kEditCell = QStringLiteral("EidtCell");
const QString kDateCell = QStringLiteral("DateCell");
constexpr int kDateLabelTag = 300;
constexpr int kClearAllSheetTag = 2;
constexpr int kPeerStatusMode = 2;
constexpr int kPresenceOffline = 5;

QString bareJid(const QString& jid) {
    return jid.section(QLatin1Char('/'), 0, 0);
}

qint64 number(const coredata::ManagedObjectPtr& row, const char* key) {
    return row->value(key).toLongLong();
}

QString text(const coredata::ManagedObjectPtr& row, const char* key) {
    return row->value(key).toString();
}

// The JID's contact row, or null.
coredata::ManagedObjectPtr contactRow(const QString& jid) {
    std::optional<coredata::ObjectList> rows;
    std::optional<DBManager::Error> error;
    DBManager::sharedDBManager().findObjectsInEntityWithPredicate(
        ContactsTable::EntityName, coredata::Predicate::format("UserJid == %@", {jid}), rows,
        error);
    return rows && !rows->empty() ? rows->back() : nullptr;
}

QImage iconOrDefault(const QString& path) {
    QImage icon;
    if (!path.isEmpty())
        icon.load(path);
    return icon.isNull() ? uikit::Image::named("friend_icon.png").qImage() : icon;
}

uikit::Button* imageButton(const QRectF& frame, const QString& title, const char* background,
                           const char* name) {
    auto* button = new uikit::Button(frame);
    button->setTitle(title);
    button->titleLabel()->setFont(uikit::Font::systemFont(14));
    button->setBackgroundImage(uikit::Image::named(background).stretchableImage(12, 12));
    button->setObjectName(QString::fromLatin1(name));
    return button;
}

// The full picture of a pasted preview: previews are named after their picture with "P".
QString fullPictureOf(const QString& previewPath) {
    static const QString suffix = QStringLiteral("P.jpg");
    if (!previewPath.endsWith(suffix))
        return previewPath;
    return previewPath.left(previewPath.size() - suffix.size()) + QStringLiteral(".jpg");
}

}  // namespace

SingleChatViewController::SingleChatViewController(QObject* parent)
    : uikit::ViewController(parent),
      signals_(std::make_unique<ChatSignals>([this](int code) {
          return checked(client().SendChatState(jidBytes().constData(), code, nullptr));
      })),
      player_(std::make_unique<VoiceClipPlayer>()) {
    player_->setChangeHandler([this] {
        if (tableView_)
            tableView_->reloadData();
    });
    setHidesBottomBarWhenPushed(true);
}

SingleChatViewController::~SingleChatViewController() {
    foundation::NotificationCenter::defaultCenter().removeObserversOf(this);
    if (typingTimer_)
        typingTimer_->invalidate();
}

SingleChatViewController* SingleChatViewController::pushOnto(
    uikit::NavigationController* navigation, const QString& jid, const QString& name) {
    auto* chat = new SingleChatViewController();
    chat->setDialogueJid(jid);
    chat->setDialogueName(name);
    if (navigation)
        navigation->pushViewController(chat, true);
    return chat;
}

void SingleChatViewController::setDialogueName(const QString& name) {
    dialogueName_ = name;
    setTitle(name);
}

bool SingleChatViewController::isNewsAccount() const {
    const QString news = HandPhoneNumber::stockNewsNumber();
    if (news.isEmpty())
        return false;
    auto* hub = MirevalAppDelegate::shared();
    const QString server =
        hub && !hub->serverName().isEmpty() ? hub->serverName() : dialogueJid_.section('@', 1);
    return bareJid(dialogueJid_) == news + QLatin1Char('@') + server;
}

IXmppClient& SingleChatViewController::client() const {
    return client_ ? *client_ : *ixmppClient;
}

int SingleChatViewController::currNetworkStatus() const {
    if (hooks.currNetworkStatus)
        return hooks.currNetworkStatus();
    auto* hub = MirevalAppDelegate::shared();
    return hub ? hub->currNetworkStatus() : MirevalAppDelegate::Offline;
}

void SingleChatViewController::loginAgain() {
    if (hooks.loginAgain)
        hooks.loginAgain();
    else if (auto* hub = MirevalAppDelegate::shared())
        hub->loginAgain();
}

int SingleChatViewController::checked(int result) {
    if (result == kResultNotConnected)
        loginAgain();
    return result;
}

void SingleChatViewController::save() {
    if (auto* context = DBManager::sharedDBManager().objectContext())
        context->save(nullptr);
}

// Building the screen.

void SingleChatViewController::loadView() {
    auto* view = new uikit::ImageView(QRectF(0, 0, 320, 416));
    view->setImage(uikit::Image::named("bg.png"));
    view->setUserInteractionEnabled(true);
    navigationItem()->setBackBarButtonItem(new uikit::BarButtonItem(
        localized("BackBarButtonTitle"), uikit::BarButtonItem::Style::Plain));
    if (!isNewsAccount()) {
        auto* call = new uikit::Button(QRectF(0, 0, 50, 30));
        call->setBackgroundImage(uikit::Image::named("chattings_mircall_btn_n.png"));
        call->setBackgroundImage(uikit::Image::named("chattings_mircall_btn_n.png"),
                                 uikit::ControlStateHighlighted);
        call->setTitle(localized("MirCallBtnTitle"));
        call->titleLabel()->setFont(uikit::Font::boldSystemFont(13));
        call->setObjectName("chatCallButton");
        call->addAction(uikit::ControlEventTouchUpInside,
                        [this](uikit::Control*) { createMirCall(); });
        navigationItem()->setRightBarButtonItem(new uikit::BarButtonItem(call, navigationItem()));
    }

    tableView_ = new uikit::TableView(QRectF(0, 0, 320, 372), uikit::TableView::Style::Plain, view);
    // The screen is laid out for 416 points and follows the room its navigation gives it.
    tableView_->setAutoresizingMask(uikit::AutoresizingFlexibleWidth |
                                    uikit::AutoresizingFlexibleHeight);
    tableView_->setAllowsSelectionDuringEditing(true);
    tableView_->setSeparatorsShown(false);
    tableView_->setBackgroundColor(Qt::transparent);
    tableView_->setObjectName("chatTable");
    tableView_->setDataSource(this);
    tableView_->setDelegate(this);

    inputBar_ = TextInputView::makeForChatScreen(this, view);
    inputBar_->setObjectName("chatInputBar");
    inputBar_->textView()->setObjectName("chatInputField");
    inputBar_->textView()->internalTextView()->setObjectName("chatInputText");
    inputBar_->textView()->internalTextView()->textEdit()->setObjectName("chatInputTextEdit");
    inputBar_->moreButton()->setObjectName("chatMoreButton");
    inputBar_->emojiButton()->setObjectName("chatEmojiButton");
    inputBar_->setInputMoreAction(this, [this](uikit::Control*) { inputImageOrVoice(); });

    mover_ = std::make_unique<ChatLayoutMover>(view, tableView_, inputBar_);
    buildTopRowButtons();
    setView(view);
}

void SingleChatViewController::buildTopRowButtons() {
    friendInfoButton_ = imageButton(QRectF(20, 5, 136, 32), localized("CheckFriendInfo"),
                                    "chattings_friendinfo_btn.png", "chatFriendInfoButton");
    friendInfoButton_->setContentEdgeInsets(QMarginsF(20, 0, 0, 0));
    friendInfoButton_->addAction(uikit::ControlEventTouchUpInside,
                                 [this](uikit::Control*) { checkFriendInfo(); });
    editButton_ = imageButton(QRectF(160, 5, 136, 32), localized("EditBtnTitle"),
                              "chattings_edit_btn.png", "chatEditButton");
    editButton_->addAction(uikit::ControlEventTouchUpInside,
                           [this](uikit::Control*) { editMessageRecord(); });
}

InputMoreView* SingleChatViewController::getIuputMoreView() {
    if (!inputMoreView_) {
        view();
        inputMoreView_ = new InputMoreView(QRectF(0, 416, 320, 169), true, view());
        inputMoreView_->setDelegate(this);
        inputMoreView_->setObjectName("chatMorePanel");
        inputMoreView_->returnTextInputButton()->setObjectName("chatPanelKeyboardButton");
        inputMoreView_->cameraButton()->setObjectName("chatPanelCameraButton");
        inputMoreView_->photoLibraryButton()->setObjectName("chatPanelPhotoButton");
        if (inputMoreView_->vibrateButton())
            inputMoreView_->vibrateButton()->setObjectName("chatPanelVibrateButton");
        inputMoreView_->voiceButton()->setObjectName("chatPanelTalkButton");
        mover_->setMorePanel(inputMoreView_);
    }
    return inputMoreView_;
}

// Loading.

void SingleChatViewController::viewDidLoad() {
    history_ = std::make_unique<ChatHistoryRows>(ChatHistoryRows::conversationWith(dialogueJid_));
    observeNotifications();
    loadPeerState();
    history_->loadLatest(foundation::Clock::now());
    if (history_->hasMoreHistory()) {
        moreHistoryButton_ =
            imageButton(QRectF(20, 46, 275, 32), localized("MoreHistoryBtnTitle"),
                        "chattings_morechattinghistory_btn.png", "chatMoreHistoryButton");
        moreHistoryButton_->addAction(uikit::ControlEventTouchUpInside,
                                      [this](uikit::Control*) { checkMoreHistory(); });
    }
    loaded_ = true;
    tableView_->reloadData();
    mover_->keepLastRowVisible();
}

void SingleChatViewController::observeNotifications() {
    auto& center = foundation::NotificationCenter::defaultCenter();
    center.removeObserversOf(this);
    center.addObserver(
        UpDateMessageNotification, nullptr,
        [this](const foundation::Notification& notice) { recvMessage(notice); }, this);
    center.addObserver(
        MessageStatusNotication, nullptr,
        [this](const foundation::Notification& notice) { MessageStatusListener(notice); }, this);
    center.addObserver(
        HanldeFileProgressNotification, nullptr,
        [this](const foundation::Notification& notice) { fileSendProgress(notice); }, this);
    center.addObserver(
        uikit::Keyboard::WillShowNotification, nullptr,
        [this](const foundation::Notification& notice) {
            if (view()->window() == notice.object || notice.object == nullptr)
                mover_->keyboardWillShow(
                    notice.userInfo.value(uikit::Keyboard::FrameEndKey).toRectF());
        },
        this);
    center.addObserver(
        uikit::Keyboard::WillHideNotification, nullptr,
        [this](const foundation::Notification& notice) {
            if (view()->window() == notice.object || notice.object == nullptr)
                mover_->keyboardWillHide();
        },
        this);
}

void SingleChatViewController::loadPeerState() {
    const auto contact = contactRow(dialogueJid_);
    const qint64 online = contact ? number(contact, "OnlineStatus") : 0;
    if (contact && contact->value("IsFriends").toBool() && online != 0) {
        signals_->setOthersIsOnline(true);
        signals_->sendStatusToOthers(ChatSignals::InChatView);
        signals_->setOthersInChatView(online == 2);
    }
}

void SingleChatViewController::checkMoreHistory() {
    save();
    if (history_->loadMoreHistory(foundation::Clock::now()) == 0 && history_->hasMoreHistory())
        return;
    if (!history_->hasMoreHistory() && moreHistoryButton_) {
        moreHistoryButton_->removeFromSuperview();
        moreHistoryButton_->deleteLater();
        moreHistoryButton_ = nullptr;
    }
    tableView_->reloadData();
}

// The table.

int SingleChatViewController::tableRowOf(const coredata::ManagedObjectPtr& message) const {
    const int index = history_ ? history_->indexOf(message) : -1;
    return index < 0 ? -1 : index + 1;
}

int SingleChatViewController::numberOfRowsInSection(uikit::TableView&, int) {
    return loaded_ ? history_->count() + 1 : 0;
}

double SingleChatViewController::heightForRow(uikit::TableView&,
                                              const uikit::IndexPath& indexPath) {
    if (indexPath.row == 0)
        return moreHistoryButton_ ? kTopRowHeightWithMoreHistory : kTopRowHeight;
    const ChatRow& row = history_->rows()[size_t(indexPath.row - 1)];
    if (row.isDate())
        return kDateRowHeight;
    // The configured cell knows its height; a message's height changes only with its status.
    const qint64 status = number(row.message, "MessageStatus");
    const auto known = heights_.find(row.message.get());
    if (known != heights_.end() && known->second.status == status &&
        known->second.message.lock() == row.message)
        return known->second.height;
    // Building a cell costs far more than configuring one, so one per type is kept to measure.
    const qint64 type = number(row.message, "MessageType");
    std::unique_ptr<uikit::TableViewCell>& cell = measuringCells_[type];
    if (!cell)
        cell.reset(makeMessageCell(type, false));
    configureMessageCell(cell.get(), -1, row.message);
    const double height = cell->frame().height();
    heights_[row.message.get()] = {row.message, status, height};
    return height;
}

uikit::TableViewCell* SingleChatViewController::cellForRow(uikit::TableView& tableView,
                                                           const uikit::IndexPath& indexPath) {
    if (indexPath.row == 0)
        return topRowCell(tableView);
    const ChatRow& row = history_->rows()[size_t(indexPath.row - 1)];
    if (row.isDate())
        return dateCell(tableView, row.date);
    return messageCell(tableView, indexPath.row, row.message);
}

uikit::TableViewCell* SingleChatViewController::topRowCell(uikit::TableView& tableView) {
    auto* cell = tableView.dequeueReusableCell(kEditCell);
    if (!cell) {
        cell = new uikit::TableViewCell(uikit::TableViewCell::Style::Default, kEditCell);
        cell->setSelectionStyle(uikit::TableViewCell::SelectionStyle::None);
        cell->setBackgroundColor(Qt::transparent);
    }
    for (auto* button : {friendInfoButton_, moreHistoryButton_, editButton_}) {
        if (button && button->parentWidget() != cell->contentView()) {
            cell->contentView()->addSubview(button);
            button->show();
        }
    }
    friendInfoButton_->setHidden(isNewsAccount());
    editButton_->setEnabled(!tableView.isEditing() && !history_->isEmpty());
    return cell;
}

uikit::TableViewCell* SingleChatViewController::dateCell(uikit::TableView& tableView,
                                                         const QDateTime& date) {
    auto* cell = tableView.dequeueReusableCell(kDateCell);
    if (!cell) {
        cell = new uikit::TableViewCell(uikit::TableViewCell::Style::Default, kDateCell);
        cell->setSelectionStyle(uikit::TableViewCell::SelectionStyle::None);
        cell->setBackgroundColor(Qt::transparent);
        auto* label = new uikit::Label(QRectF(0, 0, 320, kDateRowHeight), cell->contentView());
        label->setTag(kDateLabelTag);
        label->setFont(uikit::Font::systemFont(12));
        label->setTextColor(QColor::fromRgbF(0.49, 0.49, 0.49));
        label->setTextAlignment(uikit::TextAlignment::Center);
        label->setBackgroundColor(Qt::transparent);
    }
    auto* label = static_cast<uikit::Label*>(cell->contentView()->viewWithTag(kDateLabelTag));
    label->setText(ChatTexts::formatterDate(date, foundation::Clock::now()));
    return cell;
}

namespace {

QString cellIdentifier(qint64 type) {
    switch (type) {
        case ChatMessageTypeImage:
            return QStringLiteral("ImageMessageCell");
        case ChatMessageTypeVoice:
            return QStringLiteral("VoiceMessageCell");
        case ChatMessageTypeWebPage:
            return QStringLiteral("HtmlMessageCell");
        default:
            return QStringLiteral("TextMessageCell");
    }
}

}  // namespace

uikit::TableViewCell* SingleChatViewController::messageCell(
    uikit::TableView& tableView, int row, const coredata::ManagedObjectPtr& message) {
    const qint64 type = number(message, "MessageType");
    auto* cell = tableView.dequeueReusableCell(cellIdentifier(type));
    if (!cell)
        cell = makeMessageCell(type, true);
    configureMessageCell(cell, row, message);
    return cell;
}

coredata::ManagedObjectPtr SingleChatViewController::messageOfView(const QWidget* view) const {
    while (view && !qobject_cast<const uikit::TableViewCell*>(view))
        view = view->parentWidget();
    const auto* cell = qobject_cast<const uikit::TableViewCell*>(view);
    if (!cell || !tableView_)
        return nullptr;
    const auto indexPath = tableView_->indexPathForCell(cell);
    return indexPath ? history_->messageAt(indexPath->row - 1) : nullptr;
}

uikit::TableViewCell* SingleChatViewController::makeMessageCell(qint64 type, bool wired) {
    const QString identifier = cellIdentifier(type);
    ChatMessageBaseCell* cell = nullptr;
    if (type == ChatMessageTypeImage) {
        auto* image = new ImageMessageCell(identifier);
        image->imageMessage_Buble()->setObjectName("chatBubble");
        image->accessoryBtn()->setObjectName("chatAccessoryButton");
        if (wired) {
            image->imageMessage_Buble()->addAction(
                uikit::ControlEventTouchUpInside,
                [this, image](uikit::Control*) { showImageDetail(messageOfView(image)); });
            image->accessoryBtn()->addAction(
                uikit::ControlEventTouchUpInside, [this, image](uikit::Control* sender) {
                    handleImageMessage(messageOfView(image),
                                       static_cast<uikit::View*>(sender)->tag());
                });
        }
        cell = image;
    } else if (type == ChatMessageTypeVoice) {
        auto* voice = new VoiceMessageCell(identifier);
        voice->voiceMessage_Buble()->setObjectName("chatBubble");
        voice->resendsButton()->setObjectName("chatResendButton");
        if (wired) {
            voice->voiceMessage_Buble()->addAction(
                uikit::ControlEventTouchUpInside,
                [this, voice](uikit::Control*) { playVoice(messageOfView(voice)); });
            voice->resendsButton()->addAction(
                uikit::ControlEventTouchUpInside,
                [this, voice](uikit::Control*) { resendMessage(messageOfView(voice)); });
        }
        cell = voice;
    } else if (type == ChatMessageTypeWebPage) {
        auto* page = new HtmlMessageCell(identifier);
        page->webView()->setObjectName("chatBubble");
        cell = page;
    } else {
        auto* textCell = new TextMessageCell(identifier);
        textCell->msgBubleView()->setObjectName("chatBubble");
        cell = textCell;
    }
    cell->setSelectionStyle(uikit::TableViewCell::SelectionStyle::None);
    cell->setBackgroundColor(Qt::transparent);
    if (wired) {
        cell->avatarView()->addGestureRecognizer(new uikit::TapGestureRecognizer(
            [this](uikit::GestureRecognizer*) { checkFriendInfo(); }));
    }
    return cell;
}

void SingleChatViewController::configureAvatar(ChatMessageBaseCell* cell, bool own) {
    if (own) {
        if (userIcon_.isNull()) {
            const auto info = foundation::PropertyList::readFile(
                foundation::DocumentsFolder::pathFor("UserInfo.plist"));
            userIcon_ =
                iconOrDefault(info ? info->toMap().value("IconPath").toString() : QString());
        }
        cell->setAvatarImage(uikit::Image(userIcon_));
    } else if (isNewsAccount()) {
        cell->setAvatarImage(uikit::Image::named("chattings_stockrss.png"));
    } else {
        if (friendIcon_.isNull()) {
            const auto contact = contactRow(dialogueJid_);
            friendIcon_ = iconOrDefault(contact ? text(contact, "Icon_URL") : QString());
        }
        cell->setAvatarImage(uikit::Image(friendIcon_));
    }
    const bool editing = tableView_ && tableView_->isEditing();
    cell->avatarView()->setUserInteractionEnabled(!own && !editing && !isNewsAccount());
}

// A failed own text is resent from a button beside its bubble, where its status would show.
void SingleChatViewController::showTextResendButton(TextMessageCell* cell, bool shown) {
    auto* button = cell->contentView()->findChild<uikit::Button*>("chatResendButton",
                                                                  Qt::FindDirectChildrenOnly);
    if (!shown) {
        if (button)
            button->setHidden(true);
        return;
    }
    if (!button) {
        button = new uikit::Button(QRectF(0, 0, 20, 20), cell->contentView());
        button->setObjectName("chatResendButton");
        button->setBackgroundImage(uikit::Image::named("resent_btn.png"));
        button->addAction(uikit::ControlEventTouchUpInside,
                          [this, cell](uikit::Control*) { resendMessage(messageOfView(cell)); });
    }
    const QRectF bubble = cell->msgBubleView()->frame();
    button->setFrame(QRectF(bubble.left() - 24, bubble.center().y() - 10, 20, 20));
    button->setHidden(false);
    button->raise();
}

void SingleChatViewController::configureMessageCell(uikit::TableViewCell* base, int row,
                                                    const coredata::ManagedObjectPtr& message) {
    auto* cell = static_cast<ChatMessageBaseCell*>(base);
    const bool own = message->value("MessageFrom").toBool();
    const qint64 type = number(message, "MessageType");
    const qint64 status = number(message, "MessageStatus");
    const QString body = text(message, "MessageText");
    cell->setObjectName(QStringLiteral("chatCell-%1").arg(row));
    cell->setMessageFrom(own);
    configureAvatar(cell, own);
    if (type == ChatMessageTypeImage) {
        auto* image = static_cast<ImageMessageCell*>(cell);
        auto* accessory = image->accessoryBtn();
        if (own && status == ChatMessageStatusFileAnnounced) {
            // Nothing more to show for it.
        } else if (own) {
            image->setBtnWithImagePath(body);
            image->uploadProgressViewSetHidden(true);
            image->messageStatusLable()->setHidden(true);
            accessory->setHidden(true);
            if (status == ChatMessageStatusFailed) {
                accessory->setHidden(false);
                accessory->setTag(ResendFile);
                accessory->setBackgroundImage(uikit::Image::named("resent_btn.png"));
            } else if (status == ChatMessageStatusWaiting) {
                image->uploadProgressViewSetHidden(false);
                accessory->setHidden(false);
                accessory->setTag(CancelUpload);
                accessory->setBackgroundImage(uikit::Image::named("cancel_btn.png"));
            } else {
                image->messageStatusLable()->setHidden(false);
                image->messageStatusLable()->setText(ChatTexts::messageStatusLable(status));
            }
        } else {
            image->uploadProgressViewSetHidden(true);
            image->messageStatusLable()->setHidden(true);
            if (status == ChatMessageStatusDownloadFailed) {
                image->setFilePriviewWithMessageStatus(int(status));
                accessory->setHidden(false);
                accessory->setBackgroundImage(uikit::Image::named("reload_btn.png"));
                accessory->setTag(DownloadAgain);
            } else if (status == ChatMessageStatusCancelled ||
                       status == ChatMessageStatusFileAnnounced) {
                accessory->setHidden(true);
                image->setFilePriviewWithMessageStatus(int(status));
            } else {
                image->setBtnWithImagePath(body);
                accessory->setHidden(true);
            }
        }
    } else if (type == ChatMessageTypeVoice) {
        auto* voice = static_cast<VoiceMessageCell*>(cell);
        voice->setVoiceFilePath(text(message, "SendFilePath"));
        voice->resendsButton()->setHidden(true);
        if (!own && status == ChatMessageStatusFileAnnounced) {
            voice->setFilePriviewWithVoice();
            voice->messageStatusLable()->setHidden(true);
        } else if (status > ChatMessageStatusReceived) {
            // Nothing more to show for it.
        } else {
            voice->setBtnWithVoicePath(body);
            voice->setPlaying(player_->isPlaying(message));
            if (!own) {
                voice->messageStatusLable()->setHidden(status != ChatMessageStatusReceived);
                voice->messageStatusLable()->setText(localized("Unread_Voice"));
            } else {
                voice->messageStatusLable()->setHidden(false);
                voice->messageStatusLable()->setText(ChatTexts::messageStatusLable(status));
                voice->resendsButton()->setHidden(status != ChatMessageStatusFailed);
            }
        }
    } else if (type == ChatMessageTypeWebPage) {
        static_cast<HtmlMessageCell*>(cell)->setURLtoWebView(body);
    } else {
        // Texts, nudges, and any kind this screen does not know shown as its text.
        auto* textCell = static_cast<TextMessageCell*>(cell);
        const bool withStatus = type == ChatMessageTypeText && own;
        textCell->messageStatusLable()->setText(withStatus ? ChatTexts::messageStatusLable(status)
                                                           : QString());
        textCell->messageStatusLable()->setHidden(!withStatus);
        textCell->setBtnWithString(body);
        textCell->msgBubleView()->setTag(row);
        showTextResendButton(
            textCell, own && type == ChatMessageTypeText && status == ChatMessageStatusFailed);
    }
    const bool editing = tableView_ && tableView_->isEditing();
    cell->setEditingWithCheckMark(editing, false);
    if (editing)
        cell->setChecked(std::find(deleteArray_.begin(), deleteArray_.end(), message) !=
                         deleteArray_.end());
}

uikit::CellEditingStyle SingleChatViewController::editingStyleForRow(uikit::TableView&,
                                                                     const uikit::IndexPath&) {
    return uikit::CellEditingStyle::None;
}

void SingleChatViewController::didSelectRow(uikit::TableView& tableView,
                                            const uikit::IndexPath& indexPath) {
    tableView.deselectRow(indexPath, false);
    if (!tableView.isEditing()) {
        mover_->resetInputView();
        return;
    }
    const auto message = history_->messageAt(indexPath.row - 1);
    if (!message)
        return;
    const auto marked = std::find(deleteArray_.begin(), deleteArray_.end(), message);
    if (marked == deleteArray_.end())
        deleteArray_.push_back(message);
    else
        deleteArray_.erase(marked);
    if (auto* cell = qobject_cast<ChatMessageBaseCell*>(tableView.cellForRow(indexPath)))
        cell->setChecked(marked == deleteArray_.end());
}

void SingleChatViewController::reloadAndScroll() {
    if (!tableView_)
        return;
    tableView_->reloadData();
    mover_->keepLastRowVisible();
}

void SingleChatViewController::reloadMessage(const coredata::ManagedObjectPtr& message) {
    const int row = tableRowOf(message);
    if (row > 0 && tableView_)
        tableView_->reloadRows({uikit::IndexPath{0, row}});
}

// Deleting.

void SingleChatViewController::editMessageRecord() {
    deleteArray_.clear();
    editButton_->setEnabled(false);
    auto* clearAll = new uikit::BarButtonItem(localized("CleanAllMessage"),
                                              uikit::BarButtonItem::Style::Bordered,
                                              [this] { clearAllMessage(); });
    clearAll->setObjectName("chatClearAllButton");
    navigationItem()->setLeftBarButtonItem(clearAll);
    auto* cancel = new uikit::BarButtonItem(
        localized("Cancel"), uikit::BarButtonItem::Style::Bordered, [this] { deleteCancel(); });
    cancel->setObjectName("chatCancelButton");
    navigationItem()->setRightBarButtonItem(cancel);
    if (!deleteToolbar_) {
        deleteToolbar_ = new uikit::View(QRectF(0, 372, 320, 44), view());
        deleteToolbar_->setTag(kDeleteToolbarTag);
        deleteToolbar_->setBackgroundColor(Qt::black);
        deleteButton_ = new uikit::Button(QRectF(15, 2, 290, 40), deleteToolbar_);
        deleteButton_->setBackgroundImage(
            uikit::Image::named("chat_delete_btn_normal.png").stretchableImage(12, 12));
        deleteButton_->setTitle(localized("DeleteBtnTitle"));
        deleteButton_->setTitleColor(Qt::white);
        deleteButton_->setObjectName("chatDeleteButton");
        deleteButton_->addAction(uikit::ControlEventTouchUpInside,
                                 [this](uikit::Control*) { deleteMessage(); });
    }
    deleteToolbar_->setFrame(QRectF(0, view()->bounds().height() - 44, 320, 44));
    deleteToolbar_->setHidden(false);
    deleteToolbar_->raise();
    tableView_->setEditing(true, true);
    tableView_->reloadData();
}

void SingleChatViewController::deleteMessage() {
    if (deleteArray_.empty() || history_->isEmpty())
        return;
    history_->deleteMessages(deleteArray_);
    deleteArray_.clear();
    tableView_->setEditing(false, false);
    hiddenDelToolbar();
    editButton_->setEnabled(!history_->isEmpty());
    tableView_->reloadData();
}

void SingleChatViewController::deleteCancel() {
    hiddenDelToolbar();
    deleteArray_.clear();
    tableView_->setEditing(false, false);
    editButton_->setEnabled(!history_->isEmpty());
    tableView_->reloadData();
}

void SingleChatViewController::hiddenDelToolbar() {
    if (deleteToolbar_)
        deleteToolbar_->setHidden(true);
    navigationItem()->setLeftBarButtonItem(nullptr);
    navigationItem()->setRightBarButtonItem(nullptr);
}

void SingleChatViewController::clearAllMessage() {
    auto* sheet = new uikit::ActionSheet({}, this, localized("Cancel"), localized("Done"));
    sheet->setTag(kClearAllSheetTag);
    sheet->setObjectName("chatClearAllSheet");
    sheet->showInView(view());
}

void SingleChatViewController::actionSheetClickedButtonAtIndex(uikit::ActionSheet* sheet,
                                                               int index) {
    if (sheet->tag() != kClearAllSheetTag || index != 0)
        return;
    history_->deleteAll();
    deleteArray_.clear();
    if (moreHistoryButton_) {
        moreHistoryButton_->removeFromSuperview();
        moreHistoryButton_->deleteLater();
        moreHistoryButton_ = nullptr;
    }
    tableView_->setEditing(false, false);
    hiddenDelToolbar();
    editButton_->setEnabled(false);
    tableView_->reloadData();
}

// Leading elsewhere.

void SingleChatViewController::checkFriendInfo() {
    if (isNewsAccount() || !hooks.checkFriendInfo)
        return;
    isLeaveChatView_ = false;
    hooks.checkFriendInfo(dialogueJid_);
}

void SingleChatViewController::createMirCall() {
    if (hooks.createMirCall)
        hooks.createMirCall(bareJid(dialogueJid_) + QStringLiteral("/mv"));
}

void SingleChatViewController::showImageDetail(const coredata::ManagedObjectPtr& message) {
    if (!message || !hooks.showImageDetail)
        return;
    isLeaveChatView_ = false;
    hooks.showImageDetail(message);
}

void SingleChatViewController::goToChatRoom(const QVariantMap& room) {
    if (!hooks.goToChatRoom)
        return;
    const QString name = room.value("RoomName").toString();
    const int total = room.value("MemberTotal").toInt();
    hooks.goToChatRoom(room.value("RoomJid").toString(),
                       total > 0 ? QStringLiteral("%1(%2)").arg(name).arg(total) : name);
}

void SingleChatViewController::playVoice(const coredata::ManagedObjectPtr& message) {
    if (message && number(message, "MessageType") == ChatMessageTypeVoice)
        player_->playVoice(message);
}

// The input bar and the panel.

void SingleChatViewController::inputImageOrVoice() {
    getIuputMoreView();
    mover_->showMorePanel();
}

void SingleChatViewController::backToMainButton() {
    mover_->hideMorePanel();
}

void SingleChatViewController::growingTextViewWillChangeHeight(HPGrowingTextView& view,
                                                               double height) {
    mover_->inputBarWillChangeHeight(view.frame().height(), height);
}

void SingleChatViewController::growingTextViewDidChange(HPGrowingTextView& view) {
    if (!typingTimer_) {
        signals_->beginEditing();
        typingTimer_ = std::make_unique<foundation::Timer>(1.0, true, [this] { userStopInput(); });
    }
    signals_->textDidChange(view.text().isEmpty());
}

void SingleChatViewController::userStopInput() {
    signals_->tick();
}

bool SingleChatViewController::growingTextViewShouldReturn(HPGrowingTextView& view) {
    if (sendText(view.text()))
        view.setText({});
    return true;
}

coredata::ManagedObjectPtr SingleChatViewController::storeOwnMessage(QVariantMap values) {
    values.insert("UserJid", dialogueJid_);
    values.insert("MessageFrom", true);
    values.insert("FromChatRoom", false);
    values.insert("SendTime", foundation::Clock::now());
    return DBManager::sharedDBManager().insertNewRecodeToTable(MessageTabel::EntityName, values);
}

void SingleChatViewController::appendOwn(const coredata::ManagedObjectPtr& message) {
    if (!message)
        return;
    history_->appendMessage(message);
    editButton_->setEnabled(!tableView_->isEditing());
    reloadAndScroll();
}

bool SingleChatViewController::sendText(const QString& body) {
    if (body.isEmpty())
        return false;
    history_->addDateRowForSending(foundation::Clock::now());
    checked(client().SendChatText(jidBytes().constData(), body.toUtf8().constData()));
    const bool offline = currNetworkStatus() == MirevalAppDelegate::Offline;
    const auto row = storeOwnMessage(
        {{"MessageType", ChatMessageTypeText},
         {"MessageText", body},
         {"MessageStatus", offline ? ChatMessageStatusFailed : ChatMessageStatusWaiting}});
    signals_->textSent();
    appendOwn(row);
    return true;
}

// Pictures.

void SingleChatViewController::showCamera() {
    presentPicker(int(uikit::ImagePickerController::SourceType::Camera));
}

void SingleChatViewController::showPhotoLibrary() {
    presentPicker(int(uikit::ImagePickerController::SourceType::PhotoLibrary));
}

void SingleChatViewController::presentPicker(int sourceType) {
    isLeaveChatView_ = false;
    if (!imagePicker_) {
        imagePicker_ = new uikit::ImagePickerController(this);
        imagePicker_->setOnCancel([this] {
            isLeaveChatView_ = true;
            imagePicker_->dismiss();
        });
        imagePicker_->setOnFinishPicking([this](const QVariantMap& info) {
            imagePicker_->dismiss();
            auto* confirm = new SendImageController();
            confirm->setDelegate(this);
            confirm->setOrigImage(uikit::Image(
                info.value(uikit::ImagePickerController::OriginalImageKey).value<QImage>()));
            // The picker is a dialog of its own here, so the confirmation is always pushed on
            // the chat's navigation controller, which it leaves by popping itself.
            confirm->setImageFromCamera(true);
            if (navigationController())
                navigationController()->pushViewController(confirm, true);
        });
    }
    imagePicker_->setSourceType(uikit::ImagePickerController::SourceType(sourceType));
    imagePicker_->present(view()->window());
}

void SingleChatViewController::sendImageFile(const QString& imagePath, const QString& preViewPath) {
    const int result = checked(client().SendFile(
        jidBytes().constData(), imagePath.toUtf8().constData(), ChatMessageTypeImage, nullptr));
    history_->addDateRowForSending(foundation::Clock::now());
    const auto row = storeOwnMessage(
        {{"MessageType", ChatMessageTypeImage},
         {"MessageText", preViewPath},
         {"SendFilePath", imagePath},
         {"MessageStatus", result == 0 ? ChatMessageStatusWaiting : ChatMessageStatusFailed}});
    appendOwn(row);
}

// Voice clips.

void SingleChatViewController::sendRecordStatus(int status) {
    player_->stop();
    signals_->sendStatusToOthers(status == RecordStarted ? ChatSignals::Talking
                                                         : ChatSignals::Stopped);
}

namespace {

// Hands the encoded clip of `row` to the core (main thread). It does not need the screen,
// which may have closed while the clip was encoded.
void sendVoiceFile(IXmppClient* client, const QString& jid, const coredata::ManagedObjectPtr& row,
                   const QString& clipPath, const std::function<void()>& loginAgain) {
    if (row->isDeleted())
        return;
    row->setValue("SendFilePath", clipPath);
    const int result = clipPath.isEmpty() ? -1
                                          : client->SendFile(jid.toUtf8().constData(),
                                                             clipPath.toUtf8().constData(),
                                                             ChatMessageTypeVoice, nullptr);
    if (result == SingleChatViewController::kResultNotConnected)
        loginAgain();
    // A clip that could not be made or handed over shows its resend button.
    if (result != 0 && result != SingleChatViewController::kResultNotConnected)
        row->setValue("MessageStatus", qint64(ChatMessageStatusFailed));
    if (auto* context = DBManager::sharedDBManager().objectContext())
        context->save(nullptr);
}

}  // namespace

void SingleChatViewController::recordVioceComplete(const QString& fileName) {
    const QString wavPath =
        QDir(QDir(userFolderPath).filePath(QStringLiteral("VoiceFolder"))).filePath(fileName);
    const qint64 quality =
        foundation::UserDefaults::standardUserDefaults().integerForKey("VoiceQualityLevel");
    if (quality >= 0 && quality <= 3)
        client().SetVoiceQuality(int(quality));
    history_->addDateRowForSending(foundation::Clock::now());
    const bool offline = currNetworkStatus() == MirevalAppDelegate::Offline;
    const auto row = storeOwnMessage(
        {{"MessageType", ChatMessageTypeVoice},
         {"MessageText", wavPath},
         {"MessageStatus", offline ? ChatMessageStatusFailed : ChatMessageStatusWaiting}});
    if (!row)
        return;
    appendOwn(row);
    // The clip row is handed to the encoder's completion itself: looking it up again by its
    // text could find a text message that reads like the path.
    IXmppClient* encoder = &client();
    const QString jid = dialogueJid_;
    const QPointer<SingleChatViewController> screen(this);
    std::function<void()> relogin = [screen, hooks = hooks] {
        if (hooks.loginAgain)
            hooks.loginAgain();
        else if (auto* hub = MirevalAppDelegate::shared())
            hub->loginAgain();
    };
    std::thread([encoder, wavPath, jid, row, screen, relogin] {
        char clipPath[512] = {};
        int duration = 0;
        encoder->EncodeVoice(wavPath.toUtf8().constData(), clipPath, sizeof clipPath, &duration);
        const QString clip = QString::fromUtf8(clipPath);
        foundation::MainQueue::post([encoder, jid, row, clip, screen, relogin] {
            sendVoiceFile(encoder, jid, row, clip, relogin);
            if (screen)
                screen->reloadMessage(row);
        });
    }).detach();
}

// Nudges.

void SingleChatViewController::sendVibrate() {
    const VibrateGuard guard(userFolderPath);
    const QDateTime now = foundation::Clock::now();
    if (!guard.mayVibrate(dialogueJid_, now)) {
        auto* alert =
            new uikit::AlertView(localized("AlertTitle"), localized("AlertMsg_SendVibrateBusy"),
                                 nullptr, localized("Cancel"), {localized("Done")});
        alert->setObjectName("chatVibrateBusyAlert");
        alert->show(view());
        return;
    }
    guard.record(dialogueJid_, now);
    client().SendVibrate(jidBytes().constData());
    appendOwn(storeOwnMessage({{"MessageType", ChatMessageTypeVibration},
                               {"MessageText", localized("SendVibratingToOther")}}));
}

// Forwarding what was copied from another message.

void SingleChatViewController::growingTextViewSendCopyFile(HPGrowingTextView&, const QString& path,
                                                           int fileType) {
    if (path.isEmpty() || (fileType != ChatMessageTypeImage && fileType != ChatMessageTypeVoice))
        return;
    // Only a message of the pasted kind can be the source: a text that reads like the path is
    // not a file.
    std::optional<coredata::ObjectList> sources;
    std::optional<DBManager::Error> error;
    DBManager::sharedDBManager().findObjectsInEntityWithPredicate(
        MessageTabel::EntityName,
        coredata::Predicate::format("MessageText == %@ AND MessageType == %@", {path, fileType}),
        sources, error);
    if (!sources || sources->empty())
        return;
    const auto source = sources->back();
    const QString filePath = text(source, "SendFilePath");
    const QString hash = text(source, "FileHashValue");
    const QByteArray hashBytes = hash.toUtf8();
    QVariantMap values{{"MessageType", fileType},
                       {"SendFilePath", filePath},
                       {"FileHashValue", hash.isEmpty() ? QVariant() : QVariant(hash)}};
    QString sentPath;
    if (fileType == ChatMessageTypeVoice) {
        if (filePath.isEmpty() && hash.isEmpty())
            return;
        sentPath = filePath;
        values.insert("MessageText", path);
    } else {
        const QString name = text(source, "FileName");
        const qint64 size = number(source, "FileSize");
        if (hash.isEmpty() && filePath.isEmpty() && (size <= 0 || name.isEmpty()))
            return;
        sentPath = fullPictureOf(path);
        values.insert("MessageText", sentPath);
        values.insert("FileName", name.isEmpty() ? QVariant() : QVariant(name));
        values.insert("FileSize", size);
    }
    const int result =
        checked(client().SendFile(jidBytes().constData(), sentPath.toUtf8().constData(), fileType,
                                  hash.isEmpty() ? nullptr : hashBytes.constData()));
    values.insert("MessageStatus",
                  result == 0 ? ChatMessageStatusWaiting : ChatMessageStatusFailed);
    appendOwn(storeOwnMessage(values));
}

// The buttons of the cells.

void SingleChatViewController::handleImageMessage(const coredata::ManagedObjectPtr& message,
                                                  int tag) {
    if (!message || message->isDeleted())
        return;
    if (tag == CancelUpload) {
        QString path = text(message, "SendFilePath");
        if (path.isEmpty())
            path = text(message, "MessageText");
        if (path.isEmpty())
            return;
        message->setValue("MessageStatus", qint64(ChatMessageStatusFailed));
        client().CancelFileSend(jidBytes().constData(), path.toUtf8().constData());
        save();
        reloadMessage(message);
    } else if (tag == ResendFile) {
        resendMessage(message);
    } else if (tag == DownloadAgain) {
        const QByteArray from = text(message, "UserJid").toUtf8();
        const QByteArray hash = text(message, "FileHashValue").toUtf8();
        const QByteArray name = text(message, "FileName").toUtf8();
        OfflineFileInfo file;
        file.from = from.constData();
        file.hash = hash.constData();
        file.name = name.constData();
        file.kind = ChatMessageTypeImage;
        file.size = int(number(message, "FileSize"));
        checked(client().DownloadFile(&file, 1));
    }
}

void SingleChatViewController::resendMessage(const coredata::ManagedObjectPtr& message) {
    if (!message || message->isDeleted() || history_->indexOf(message) < 0)
        return;
    const qint64 type = number(message, "MessageType");
    const QByteArray to = text(message, "UserJid").toUtf8();
    int result = 0;
    if (type == ChatMessageTypeImage || type == ChatMessageTypeVoice) {
        result = checked(client().SendFile(to.constData(),
                                           text(message, "SendFilePath").toUtf8().constData(),
                                           int(type), nullptr));
    } else if (type == ChatMessageTypeText) {
        result = checked(client().SendChatText(to.constData(),
                                               text(message, "MessageText").toUtf8().constData()));
    } else {
        return;
    }
    // A resent message waits for its receipt like a new one; the writer then sets what the
    // peer did with it, or marks it failed again.
    message->setValue("MessageStatus",
                      qint64(result == 0 ? ChatMessageStatusWaiting : ChatMessageStatusFailed));
    save();
    reloadMessage(message);
}

// What the core reports.

void SingleChatViewController::fileSendProgress(const foundation::Notification& notice) {
    const QVariantMap& info = notice.userInfo;
    if (!info.contains("JID") || bareJid(info.value("JID").toString()) != bareJid(dialogueJid_))
        return;
    const QString hash = info.value("FileHash").toString();
    const QString path = info.value("FilePath").toString();
    coredata::ManagedObjectPtr match;
    for (const auto& message : history_->messages()) {
        // Only own files are uploaded: a received copy of the same file has the same hash.
        if (number(message, "MessageType") <= 0 || !message->value("MessageFrom").toBool())
            continue;
        const QString rowHash = text(message, "FileHashValue");
        if (!rowHash.isEmpty()) {
            if (rowHash == hash)
                match = message;
        } else if (!path.isEmpty() && text(message, "SendFilePath") == path) {
            match = message;
            if (!hash.isEmpty()) {
                message->setValue("FileHashValue", hash);
                save();
            }
            break;
        }
    }
    if (!match)
        return;
    const qint64 sent = info.value("SendSize").toLongLong();
    const qint64 size = info.value("FileSize").toLongLong();
    if (number(match, "MessageType") == ChatMessageTypeImage && tableView_) {
        if (auto* cell = qobject_cast<ImageMessageCell*>(
                tableView_->cellForRow(uikit::IndexPath{0, tableRowOf(match)})))
            cell->updateFileProgress(sent, size);
    }
    if (sent >= size) {
        match->setValue("MessageStatus", qint64(ChatMessageStatusPeerOffline));
        save();
        reloadMessage(match);
    }
}

void SingleChatViewController::MessageStatusListener(const foundation::Notification& notice) {
    const QVariantMap& info = notice.userInfo;
    if (bareJid(info.value("Jid").toString()) != bareJid(dialogueJid_))
        return;
    const int status = info.value("Status").toInt();
    if (info.value("StatusMode").toInt() == kPeerStatusMode) {
        if (status == 0 || status == 1) {
            signals_->setOthersIsOnline(true);
            signals_->sendStatusToOthers(ChatSignals::InChatView);
        } else if (status == kPresenceOffline) {
            signals_->setOthersIsOnline(false);
        }
        return;
    }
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
    const auto message = notice.userInfo.value("MessageBody").value<coredata::ManagedObjectPtr>();
    // The writers post for the open conversation only; a row of another is never shown here.
    if (message && bareJid(text(message, "UserJid")) == bareJid(dialogueJid_) &&
        history_->indexOf(message) < 0)
        history_->appendReceived(message, foundation::Clock::now());
    setTitle(dialogueName_);
    if (editButton_ && tableView_)
        editButton_->setEnabled(!tableView_->isEditing() && !history_->isEmpty());
    reloadAndScroll();
}

// Coming and going.

void SingleChatViewController::viewDidAppear(bool) {
    if (isLeaveChatView_)
        currentSendToJid = dialogueJid_;
    else
        isLeaveChatView_ = true;
}

void SingleChatViewController::viewWillDisappear(bool) {
    player_->stop();
    if (!isLeaveChatView_)
        return;
    currentSendToJid.clear();
    signals_->sendStatusToOthers(ChatSignals::LeftChatView);
    if (inputBar_)
        inputBar_->resignFirstResponder();
    if (typingTimer_) {
        typingTimer_->invalidate();
        typingTimer_.reset();
    }
    handOverToConversationList();
}

void SingleChatViewController::handOverToConversationList() {
    const auto contact = contactRow(dialogueJid_);
    if (!contact)
        return;
    const auto& rows = history_->rows();
    bool handOver = false;
    if (!rows.empty() && !rows.back().isDate()) {
        const auto last = rows.back().message;
        contact->setValue("LastTimeOnline", last->value("SendTime"));
        switch (number(last, "MessageType")) {
            case ChatMessageTypeVoice:
                contact->setValue("LastMessage", localized("Message_Voice"));
                break;
            case ChatMessageTypeImage:
                contact->setValue("LastMessage", localized("Message_Image"));
                break;
            case ChatMessageTypeText:
                contact->setValue("LastMessage", text(last, "MessageText"));
                break;
            default:
                break;
        }
        if (!contact->value("RecentContacts").toBool()) {
            contact->setValue("RecentContacts", true);
            contact->setValue("LastTimeOnline", foundation::Clock::now());
            handOver = true;
        }
    } else {
        contact->setValue("LastMessage", QVariant());
    }
    const bool hadUnread = number(contact, "NewMessageCount") != 0;
    if (hadUnread)
        contact->setValue("NewMessageCount", 0);
    save();
    auto* hub = MirevalAppDelegate::shared();
    if (hadUnread && hub)
        hub->updateBadgeNumber();
    if (handOver && hub && hub->dialogueList())
        hub->dialogueList()->addObjectToRecentContacts(contact);
}
