/*
 * Builds, configures and measures the message cells of a chat table. cell() reuses a dequeued cell
 * or builds a wired one with makeCell, and configure() then rewrites it for the message's kind,
 * status and editing check mark. height() configures one unwired cell per type and caches the
 * resulting height per message and status. Each button and avatar tap finds its message through
 * messageOfView, which climbs to the enclosing cell and maps its table row back to a history index
 * by subtracting firstRow_; setTableView must have been called for any tap to reach the owner.
 */
#include "Classes/Chat/ChatMessageCells.h"

#include "Classes/Store/ChatMessageCodes.h"
#include "Classes/Store/MessageRecord.h"
#include "Classes/Chat/ChatHistoryRows.h"
#include "Classes/Chat/ChatScreenCore.h"
#include "Classes/Chat/ChatTexts.h"
#include "Classes/Chat/VoiceClipPlayer.h"
#include "Classes/Chat/Cells/HtmlMessageCell.h"
#include "Classes/Chat/Cells/ImageMessageCell.h"
#include "Classes/Chat/Cells/TextMessageCell.h"
#include "Classes/Chat/Cells/TextMsgBubleView.h"
#include "Classes/Chat/Cells/VoiceBtn.h"
#include "Classes/Chat/Cells/VoiceMessageCell.h"
#include "platform/foundation/Bundle.h"
#include "platform/uikit/Button.h"
#include "platform/uikit/ImageView.h"
#include "platform/uikit/Label.h"
#include "platform/uikit/TableView.h"
#include "platform/uikit/TableViewCell.h"
#include "platform/uikit/TapGestureRecognizer.h"
#include "platform/uikit/WebView.h"

namespace {

using foundation::localized;

// Every type not listed, texts and nudges included, shares the text cell's identifier; makeCell
// and configure fall back to TextMessageCell for exactly these same types, so the static casts
// there match what was built.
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

ChatMessageCells::ChatMessageCells(ChatScreenCore& core, int firstRow, bool ownTextStatus,
                                   Owner& owner)
    : core_(core), firstRow_(firstRow), ownTextStatus_(ownTextStatus), owner_(owner) {}

ChatMessageCells::~ChatMessageCells() = default;

uikit::TableViewCell* ChatMessageCells::cell(uikit::TableView& tableView, int row,
                                             const coredata::ConstObjectPtr& message) {
    // A dequeued cell was wired when it was built, so only a newly built one goes through
    // makeCell; either way configure rewrites everything the previous message left in it.
    const qint64 type = MessageRecord::typeOf(*message);
    auto* cell = tableView.dequeueReusableCell(cellIdentifier(type));
    if (!cell)
        cell = makeCell(type, true);
    configure(cell, row, message);
    return cell;
}

double ChatMessageCells::height(const coredata::ConstObjectPtr& message) {
    // The configured cell knows its height; a message's height changes only with its status.
    const qint64 status = MessageRecord::statusOf(*message);
    // The map is keyed by raw address, so the weak pointer must still lead to this very object;
    // otherwise a freed message and a new one allocated at the same address would share a height.
    // A changed status also forces a new measurement.
    const auto known = heights_.find(message.get());
    if (known != heights_.end() && known->second.status == status &&
        known->second.message.lock() == message)
        return known->second.height;
    // Building a cell costs far more than configuring one, so one per type is kept to measure.
    const qint64 type = MessageRecord::typeOf(*message);
    std::unique_ptr<uikit::TableViewCell>& cell = measuringCells_[type];
    if (!cell)
        cell.reset(makeCell(type, false));
    // Row -1 only names the measuring cell and, for texts, tags its bubble; the cell was built
    // unwired and never enters a table.
    configure(cell.get(), -1, message);
    // The height is whatever frame the configured cell has taken, so it reflects this message's
    // content.
    const double height = cell->frame().height();
    heights_[message.get()] = {message, status, height};
    return height;
}

coredata::ConstObjectPtr ChatMessageCells::messageOfView(const QWidget* view) const {
    // Walks up the parents until a TableViewCell, so a tap on any nested button or view resolves
    // to its cell; a view outside any cell yields null.
    while (view && !qobject_cast<const uikit::TableViewCell*>(view))
        view = view->parentWidget();
    const auto* cell = qobject_cast<const uikit::TableViewCell*>(view);
    if (!cell || !tableView_)
        return nullptr;
    const auto indexPath = tableView_->indexPathForCell(cell);
    // With firstRow_ 1, table row 5 is history index 4; a cell the table no longer shows has no
    // index path and yields null.
    return indexPath ? core_.history().messageAt(indexPath->row - firstRow_) : nullptr;
}

// The actions capture the cell, not a message, and look the message up at tap time, so a reused
// cell reports the message of the row it shows now.
uikit::TableViewCell* ChatMessageCells::makeCell(qint64 type, bool wired) {
    const QString identifier = cellIdentifier(type);
    ChatMessageBaseCell* cell = nullptr;
    if (type == ChatMessageTypeImage) {
        auto* image = new ImageMessageCell(identifier);
        image->imageMessage_Buble()->setObjectName("chatBubble");
        image->accessoryBtn()->setObjectName("chatAccessoryButton");
        if (wired) {
            image->imageMessage_Buble()->addAction(
                uikit::ControlEventTouchUpInside,
                [this, image](uikit::Control*) { owner_.showImageDetail(messageOfView(image)); });
            image->accessoryBtn()->addAction(
                uikit::ControlEventTouchUpInside, [this, image](uikit::Control* sender) {
                    // The tag set by configure (CancelUpload, ResendFile or DownloadAgain) tells
                    // the owner what the button stands for at this moment.
                    owner_.handleImageMessage(messageOfView(image),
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
                [this, voice](uikit::Control*) { owner_.playVoice(messageOfView(voice)); });
            voice->resendsButton()->addAction(
                uikit::ControlEventTouchUpInside,
                [this, voice](uikit::Control*) { owner_.resendMessage(messageOfView(voice)); });
        }
        cell = voice;
    } else if (type == ChatMessageTypeWebPage) {
        // Web page cells get no actions of their own; only the avatar tap below is wired for them.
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
        // Every wired cell, whatever its kind, sends avatar taps to checkSender; configure
        // switches the avatar's interaction off while editing or when the owner says the avatar is
        // not tappable.
        cell->avatarView()->addGestureRecognizer(new uikit::TapGestureRecognizer(
            [this, cell](uikit::GestureRecognizer*) { owner_.checkSender(messageOfView(cell)); }));
    }
    return cell;
}

// A failed own text is resent from a button beside its bubble, where its status would show.
void ChatMessageCells::showTextResendButton(TextMessageCell* cell, bool shown) {
    // The button is built once, found again by name among the content view's direct children and
    // reused; hiding only hides it, ready for the next failed text shown in this cell.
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
        button->addAction(uikit::ControlEventTouchUpInside, [this, cell](uikit::Control*) {
            owner_.resendMessage(messageOfView(cell));
        });
    }
    const QRectF bubble = cell->msgBubleView()->frame();
    // For a bubble at x 60 with its centre at y 30, the button spans x 36 to 56 and y 20 to 40, 4
    // points left of the bubble.
    button->setFrame(QRectF(bubble.left() - 24, bubble.center().y() - 10, 20, 20));
    button->setHidden(false);
    // Raised so that subviews added to the content view later do not cover it.
    button->raise();
}

void ChatMessageCells::configure(uikit::TableViewCell* base, int row,
                                 const coredata::ConstObjectPtr& message) {
    // The cast holds because every cell passed here comes from makeCell, which builds the subclass
    // chosen for the same type.
    auto* cell = static_cast<ChatMessageBaseCell*>(base);
    const MessageRecord record = MessageRecord::of(*message);
    const bool own = record.own;
    const qint64 type = record.type;
    const qint64 status = record.status;
    const QString& body = record.text;
    cell->setObjectName(QStringLiteral("chatCell-%1").arg(row));
    cell->setMessageFrom(own);
    // Read once so the avatar and the check mark agree; with no table set, nothing counts as
    // editing.
    const bool editing = tableView_ && tableView_->isEditing();
    cell->setAvatarImage(owner_.avatarOf(message, own));
    cell->avatarView()->setUserInteractionEnabled(!editing && owner_.avatarTappable(message, own));
    if (type == ChatMessageTypeImage) {
        auto* image = static_cast<ImageMessageCell*>(cell);
        auto* accessory = image->accessoryBtn();
        // An own picture still announced leaves the cell's picture, progress and accessory as they
        // are.
        if (own && status == ChatMessageStatusFileAnnounced) {
            // Nothing more to show for it.
        } else if (own) {
            // The progress, the status text and the accessory start hidden; a failure shows the
            // resend accessory, waiting shows the progress with a cancel accessory, and any other
            // status shows only the status text.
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
            // A received picture whose download failed shows a preview with the reload accessory;
            // cancelled or announced shows a preview with no button; any other status shows the
            // picture from the message text.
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
        voice->setVoiceFilePath(record.filePath);
        voice->resendsButton()->setHidden(true);
        // An incoming clip still announced shows its preview; a status numerically above
        // ChatMessageStatusReceived is left as is; the rest show the clip, whether the player is
        // on it, and a status line.
        if (!own && status == ChatMessageStatusFileAnnounced) {
            voice->setFilePriviewWithVoice();
            voice->messageStatusLable()->setHidden(true);
        } else if (status > ChatMessageStatusReceived) {
            // Nothing more to show for it.
        } else {
            voice->setBtnWithVoicePath(body);
            voice->setPlaying(core_.player().isPlaying(message));
            if (!own) {
                // Incoming clips show the unread label only while the status is exactly
                // ChatMessageStatusReceived.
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
        // Only the screen's own plain texts can show a status, and only when ownTextStatus_ was
        // asked for; nudges and unknown kinds never do.
        const bool withStatus = type == ChatMessageTypeText && own && ownTextStatus_;
        textCell->messageStatusLable()->setText(withStatus ? ChatTexts::messageStatusLable(status)
                                                           : QString());
        textCell->messageStatusLable()->setHidden(!withStatus);
        textCell->setBtnWithString(body);
        // The bubble carries its table row as its tag, -1 on the measuring cell.
        textCell->msgBubleView()->setTag(row);
        // Only an own plain text that failed gets the resend button; every other configure hides
        // it, so a reused cell never keeps it.
        showTextResendButton(
            textCell, own && type == ChatMessageTypeText && status == ChatMessageStatusFailed);
    }
    // The check mark follows editing without animation, and the checked state is set from the
    // core's marks only while editing.
    cell->setEditingWithCheckMark(editing, false);
    if (editing)
        cell->setChecked(core_.isMarked(message));
}

void ChatMessageCells::showUploadProgress(const coredata::ConstObjectPtr& message, int row,
                                          qint64 sent, qint64 size) {
    if (!tableView_ || !message || MessageRecord::typeOf(*message) != ChatMessageTypeImage)
        return;
    // Only a cell the table has for the row now is updated, and only when it is a picture cell, so
    // progress for a row out of view is dropped.
    if (auto* cell = qobject_cast<ImageMessageCell*>(tableView_->cellForRow({0, row})))
        cell->updateFileProgress(sent, size);
}
