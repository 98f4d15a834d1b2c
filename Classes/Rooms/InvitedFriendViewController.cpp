/*
 * Runs the friend picker. viewDidLoad loads the friends from the store, minus the room's stored
 * members in invite mode, and subscribes to the room-created notice. Row taps toggle entries in
 * the chosen list, which drives the title count and the Done button. doneSelect then invites into
 * the existing room, opens a one-to-one chat, or asks for a name; a successful CreateRoom starts
 * the spinner, and the running spinner is the state createMUCRoomSuccess requires before it
 * invites, stores and opens the new room. dismiss runs once and marks the picker so later room
 * notices are ignored.
 */
#include "Classes/Rooms/InvitedFriendViewController.h"

#include <QDateTime>

#include <optional>

#include "Classes/Bridges/NotificationNames.h"
#include "Classes/Chat/Cells/DialogueCell.h"
#include "Classes/Navigation/ConversationListLink.h"
#include "Classes/Navigation/Navigator.h"
#include "Classes/Navigation/SessionLink.h"
#include "Classes/Rooms/InvitedFriendCell.h"
#include "Classes/Rooms/RoomMemberRows.h"
#include "Classes/Store/RoomRecord.h"
#include "Classes/Store/RoomRowsWriter.h"
#include "Classes/Store/RoomWriter.h"
#include "Classes/Store/ContactRecord.h"
#include "Classes/Store/StoreQueries.h"
#include "core/ClientResult.h"
#include "core/IXmppClient.h"
#include "platform/foundation/Bundle.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/uikit/ActivityIndicatorView.h"
#include "platform/uikit/AlertView.h"
#include "platform/uikit/BarButtonItem.h"
#include "platform/uikit/Image.h"
#include "platform/uikit/ImageView.h"
#include "platform/uikit/Label.h"
#include "platform/uikit/NavigationBar.h"
#include "platform/uikit/NavigationItem.h"
#include "platform/uikit/PanelButton.h"
#include "platform/uikit/TableView.h"
#include "platform/uikit/TextField.h"

using foundation::localized;

namespace {

constexpr int kNameFieldTag = 12;
constexpr int kBarTag = 1;
constexpr int kRoomBufferLength = 64;
// Stored member lists shorter than this hold no number.
constexpr int kShortestMemberList = 6;

// Only plain spaces are removed, so a name made of tabs or other whitespace still counts as typed.
QString withoutBlanks(const QString& text) {
    return QString(text).remove(QLatin1Char(' '));
}

}  // namespace

InvitedFriendViewController::InvitedFriendViewController(RoomServices services, QObject* parent)
    : uikit::ViewController(parent), services_(std::move(services)) {}

InvitedFriendViewController::~InvitedFriendViewController() {
    // Dropping the observers first stops notices from reaching a destroyed picker; the QPointer
    // check skips the table once it is gone.
    foundation::NotificationCenter::defaultCenter().removeObserversOf(this);
    if (tableView_) {
        tableView_->setDelegate(nullptr);
        tableView_->setDataSource(nullptr);
    }
}

void InvitedFriendViewController::loadView() {
    auto* root = new uikit::ImageView(uikit::Image::named(QStringLiteral("bg.png")));
    root->setFrame(QRectF(0, 0, 320, 460));
    // The root is an image view, so interaction is switched on for the table and bar inside it to
    // receive touches.
    root->setUserInteractionEnabled(true);
    setView(root);

    // The table starts under the 44-point bar: 44 + 416 = 460, the root's full height.
    tableView_ =
        new uikit::TableView(QRectF(0, 44, 320, 416), uikit::TableView::Style::Plain, root);
    tableView_->setObjectName(QStringLiteral("invitedFriendTable"));
    tableView_->setRowHeight(61);
    tableView_->setSeparatorsShown(false);
    tableView_->setBackgroundColor(Qt::transparent);
    tableView_->setDataSource(this);
    tableView_->setDelegate(this);

    bar_ = new uikit::NavigationBar(QRectF(0, 0, 320, uikit::NavigationBar::kHeight), root);
    bar_->setTag(kBarTag);
    bar_->setBarStyle(uikit::NavigationBar::BarStyle::Black);
    auto* item = new uikit::NavigationItem(this);
    item->setTitle(localized("CreatMURCoom"));
    item->setLeftBarButtonItem(new uikit::BarButtonItem(
        localized("Cancel"), uikit::BarButtonItem::Style::Bordered, [this] { cancelSelect(); },
        item));
    auto* done = new uikit::BarButtonItem(
        localized("SearchBarTitle_Chat"), uikit::BarButtonItem::Style::Bordered,
        [this] { doneSelect(); }, item);
    // Done starts disabled; updateTitle enables it once at least one friend is chosen.
    done->setEnabled(false);
    item->setRightBarButtonItem(done);
    bar_->pushItem(item);

    indicator_ = new uikit::ActivityIndicatorView(uikit::ActivityIndicatorViewStyle::Gray, root);
    indicator_->setCenter(QPointF(160, 230));
}

void InvitedFriendViewController::viewDidLoad() {
    auto& center = foundation::NotificationCenter::defaultCenter();
    // Removing first keeps a repeated viewDidLoad from registering the room-created observer
    // twice.
    center.removeObserversOf(this);
    center.addObserver(
        CreateMUCRoomSuccessNotification, nullptr,
        [this](const foundation::Notification& notice) {
            createMUCRoomSuccess(notice.userInfo.value(NoteKey::RoomJid).toString());
        },
        this);

    allFriendsArray_ = services_.store.friendRows(true);

    // Invite mode drops friends who are already stored members. The stored list is numbers each
    // followed by a comma, so splitting "1380,1390," gives "1380", "1390" and an empty last entry,
    // which removeLast throws away; lists under six characters are left alone.
    if (!isShowAllFriends && !roomName.isEmpty()) {
        const coredata::ConstObjectPtr room = services_.writer.roomRow(roomName);
        const QString members = room ? RoomRecord::of(*room).members : QString();
        if (members.size() >= kShortestMemberList) {
            QStringList numbers = members.split(QLatin1Char(','));
            numbers.removeLast();
            std::erase_if(allFriendsArray_, [&](const coredata::ConstObjectPtr& friendRow) {
                // Members are matched by phone number exactly as stored, with no trimming.
                return numbers.contains(ContactRecord::of(*friendRow).phoneNumber);
            });
        }
    }
    tableView_->reloadData();
}

int InvitedFriendViewController::numberOfRowsInSection(uikit::TableView&, int) {
    return int(allFriendsArray_.size());
}

uikit::TableViewCell* InvitedFriendViewController::cellForRow(uikit::TableView& tableView,
                                                              const uikit::IndexPath& indexPath) {
    // The cast relies on this table's "MyCellID" cells being created only as InvitedFriendCell in
    // the branch below.
    auto* cell =
        static_cast<InvitedFriendCell*>(tableView.dequeueReusableCell(QStringLiteral("MyCellID")));
    if (cell == nullptr) {
        cell = new InvitedFriendCell(QStringLiteral("MyCellID"));
        cell->setBackgroundView(new uikit::ImageView(
            uikit::Image::named(QStringLiteral("city_bluebar_list.png")).stretchableImage(2, 0)));
    }
    const coredata::ConstObjectPtr& row = allFriendsArray_.at(size_t(indexPath.row));
    RoomMemberRows::show(row, RoomMemberRows::PickerNameLength, *cell->imageView(),
                         *cell->textLabel(), *cell->detailTextLabel());
    // The tick is recomputed from the chosen list on each reuse, so a recycled cell does not keep
    // another row's tick; chosen rows are compared by pointer.
    cell->setChecked(std::find(addChatRoomArray_.begin(), addChatRoomArray_.end(), row) !=
                     addChatRoomArray_.end());
    return cell;
}

void InvitedFriendViewController::didSelectRow(uikit::TableView& tableView,
                                               const uikit::IndexPath& indexPath) {
    const coredata::ConstObjectPtr row = allFriendsArray_.at(size_t(indexPath.row));
    const auto found = std::find(addChatRoomArray_.begin(), addChatRoomArray_.end(), row);
    // A toggle: true when the row was not chosen yet and is now added, false when it was and is
    // now removed.
    const bool chosen = found == addChatRoomArray_.end();
    if (chosen)
        addChatRoomArray_.push_back(row);
    else
        addChatRoomArray_.erase(found);
    // Only a visible cell is updated here; a null result means the row is off screen and
    // cellForRow sets its tick when it returns.
    if (auto* cell = static_cast<InvitedFriendCell*>(tableView.cellForRow(indexPath)))
        cell->setChecked(chosen);
    updateTitle();
    tableView.deselectRow(indexPath, true);
}

void InvitedFriendViewController::updateTitle() {
    uikit::NavigationItem* item = bar_ ? bar_->topItem() : nullptr;
    if (item == nullptr)
        return;
    if (item->rightBarButtonItem())
        item->rightBarButtonItem()->setEnabled(!addChatRoomArray_.empty());
    // With nothing chosen the plain title shows; with three chosen it reads as the localized title
    // followed by "(3)".
    item->setTitle(addChatRoomArray_.empty() ? localized("CreatMURCoom")
                                             : QStringLiteral("%1(%2)")
                                                   .arg(localized("CreatMURCoom"))
                                                   .arg(addChatRoomArray_.size()));
}

void InvitedFriendViewController::cancelSelect() {
    dismiss();
}

uikit::NavigationController* InvitedFriendViewController::presenterNavigation() const {
    // The modal picker takes its navigation from the controller that presented it, where the chat
    // or room is opened after it closes.
    return parentViewController() ? parentViewController()->navigationController() : nullptr;
}

void InvitedFriendViewController::dismiss() {
    // The flag stops a second dismissal, and createMUCRoomSuccess also reads it to ignore notices
    // arriving after the picker closed.
    if (dismissed_)
        return;
    dismissed_ = true;
    dismissModalViewControllerAnimated(true);
}

bool InvitedFriendViewController::waitingForRoom() const {
    // The spinner's animation is the only record of a pending room request; before loadView the
    // null indicator counts as not waiting.
    return indicator_ && indicator_->isAnimating();
}

QString InvitedFriendViewController::inviteChosen(const QString& room) {
    QString members;
    bool notConnected = false;
    for (const coredata::ConstObjectPtr& row : addChatRoomArray_) {
        const ContactRecord invited = ContactRecord::of(*row);
        // Each chosen friend is invited separately; with three chosen and two ResultOk results the
        // returned string is the two numbers, each followed by a comma.
        const int result = services_.client.InviteToRoom(room.toUtf8().constData(),
                                                         invited.jid.toUtf8().constData());
        // Only a friend whose invitation went out is stored as a member.
        if (result == ResultOk)
            members += invited.phoneNumber + QLatin1Char(',');
        notConnected = notConnected || result == ResultNotConnected;
    }
    // A dropped connection triggers one new login after the loop, however many invitations failed
    // with it.
    if (notConnected)
        services_.session.loginAgain();
    return members;
}

void InvitedFriendViewController::doneSelect() {
    // Nothing chosen, or a room request already pending, makes Done do nothing, so repeated taps
    // send no second request.
    if (addChatRoomArray_.empty() || waitingForRoom())
        return;
    if (!isShowAllFriends) {
        // Invite mode: roomName holds the existing room's address, only friends whose invitation
        // went out are added to its stored members, and the picker closes without waiting for any
        // reply.
        const QString members = inviteChosen(roomName);
        services_.writer.addInvitedMembers(roomName, members);
        dismiss();
        return;
    }
    // Exactly one friend chosen becomes a one-to-one chat rather than a room.
    if (addChatRoomArray_.size() == 1) {
        const coredata::ConstObjectPtr contact = addChatRoomArray_.front();
        // The chat opens where the picker was presented from: the conversation list.
        if (uikit::NavigationController* navigation = presenterNavigation())
            services_.navigator.openChat(navigation, ContactRecord::of(*contact).jid,
                                         DialogueCell::displayName(contact));
        dismiss();
        return;
    }
    showNameAlert();
}

void InvitedFriendViewController::showNameAlert() {
    // The guard keeps a second tap from stacking another name alert.
    if (inputAlertView_)
        return;
    // The "\n" message leaves an empty line in the panel for the text field placed below.
    inputAlertView_ = new uikit::AlertView(localized("CreatMURCoomAlert"), QStringLiteral("\n"),
                                           this, localized("Cancel"), {localized("Done")});
    inputAlertView_->setObjectName(QStringLiteral("roomNameAlert"));
    inputAlertView_->show(view());
    // The field sits in the panel's free line above the buttons.
    uikit::PanelButton* cancel = inputAlertView_->buttonAtIndex(0);
    // The 30-point field goes 42 points above the Cancel button's top, leaving 12 points between;
    // without a button the fallback 260 puts the field at y 218.
    const double buttonsTop = cancel ? cancel->frame().top() : 260;
    nameField_ = new uikit::TextField(QRectF(50, buttonsTop - 42, 220, 30), inputAlertView_);
    nameField_->setObjectName(QStringLiteral("roomNameField"));
    nameField_->setTag(kNameFieldTag);
    nameField_->setBackgroundColor(Qt::white);
    nameField_->becomeFirstResponder();
    // Done stays disabled until inpuntTextChange sees text that is not just spaces.
    if (uikit::PanelButton* done = inputAlertView_->buttonAtIndex(1))
        done->setEnabled(false);
    // The observer is limited to this field's changes; its token is kept so the alert handler can
    // remove it when the alert closes.
    textObserver_ = foundation::NotificationCenter::defaultCenter().addObserver(
        uikit::TextField::TextDidChangeNotification, nameField_.data(),
        [this](const foundation::Notification&) { inpuntTextChange(); }, this);
}

void InvitedFriendViewController::inpuntTextChange() {
    if (!inputAlertView_ || !nameField_)
        return;
    if (uikit::PanelButton* done = inputAlertView_->buttonAtIndex(1))
        done->setEnabled(!withoutBlanks(nameField_->text()).isEmpty());
}

void InvitedFriendViewController::alertViewClickedButtonAtIndex(uikit::AlertView* alert,
                                                                int index) {
    // Other alerts, such as the failure alert below, which is shown without a delegate, are
    // ignored.
    if (alert != inputAlertView_)
        return;
    // The text is read before the field gives up focus and the alert pointer is cleared.
    const QString typed = nameField_ ? nameField_->text() : QString();
    if (textObserver_) {
        foundation::NotificationCenter::defaultCenter().removeObserver(*textObserver_);
        textObserver_.reset();
    }
    if (nameField_)
        nameField_->resignFirstResponder();
    // Clearing the pointer lets showNameAlert open a fresh alert after Cancel or a blank name.
    inputAlertView_ = nullptr;
    // Button 1 is Done; a blank name never reaches CreateRoom, even if the button was enabled.
    if (index != 1 || withoutBlanks(typed).isEmpty())
        return;
    // Set before the request so createMUCRoomSuccess can title the room and set its subject from
    // it.
    roomName = typed;
    char room[kRoomBufferLength] = {};
    // Any refusal means no room is coming: the user is told rather than left waiting.
    const int result = services_.client.CreateRoom(room, sizeof room);
    if (result != ResultOk) {
        (new uikit::AlertView(localized("AlertTitle"), localized("CreateMURCoomFailed"), nullptr,
                              localized("Done")))
            ->show(view());
        if (result == ResultNotConnected)
            services_.session.loginAgain();
        return;
    }
    // Raised so the spinner shows above the table; its animation opens the wait that
    // createMUCRoomSuccess checks.
    indicator_->raise();
    indicator_->startAnimating();
}

void InvitedFriendViewController::createMUCRoomSuccess(const QString& roomJid) {
    // Only the room this picker asked for: a name is set and the wait is under way.
    if (roomJid.isEmpty() || !waitingForRoom() || dismissed_)
        return;
    // Counted before the list is cleared and including the user: three friends chosen give 4.
    const int memberTotal = int(addChatRoomArray_.size()) + 1;
    // Invitations go out only now, when the new room's address has arrived.
    const QString members = inviteChosen(roomJid);
    indicator_->stopAnimating();
    // Clearing the chosen list before closing makes a late Done tap do nothing.
    addChatRoomArray_.clear();
    // Without a typed name the room is named from its address.
    const QString name = !roomName.isEmpty() ? roomName : RoomWriter::roomNameOf(roomJid);
    // The stored last message puts the invited numbers, trailing comma included, into
    // CreatedRoomText.
    const coredata::ConstObjectPtr row = services_.writer.insertCreatedRoom(
        roomJid, name, members, memberTotal, QString::fromUtf8(CreatedRoomText).arg(members),
        QDateTime::currentDateTime());
    if (!roomName.isEmpty())
        services_.client.SetRoomSubject(roomJid.toUtf8().constData(),
                                        roomName.toUtf8().constData());
    if (uikit::NavigationController* navigation = presenterNavigation())
        services_.navigator.openRoom(
            navigation, roomJid,
            memberTotal > 0 ? QStringLiteral("%1(%2)").arg(name).arg(memberTotal) : name);
    // The conversation list hears of the room only when the store returned its new row.
    if (row)
        services_.conversationList.roomCreated(row);
    dismiss();
}
