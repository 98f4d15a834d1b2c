/*
 * Lists a room's members with the user first. viewWillAppear fills the list from the store;
 * viewDidLoad asks the server for members, and the answer, once it arrives, replaces the list and
 * is written back to the store with its count. Each member keeps a contact row, null for the user
 * or for a number that is no contact, and cellForRow picks the row's look from it. Footer buttons
 * open the friend picker in invite mode for this room, and an exit sheet whose confirmation leaves
 * the room, drops its conversation and returns to the root screen.
 */
#include "Classes/Rooms/MUCRoomMemberViewController.h"

#include <algorithm>
#include <optional>

#include "Classes/Bridges/NotificationNames.h"
#include "Classes/Navigation/ConversationListLink.h"
#include "Classes/Navigation/SessionLink.h"
#include "Classes/Rooms/InvitedFriendViewController.h"
#include "Classes/Rooms/MUCRoommemberCell.h"
#include "Classes/Rooms/RoomMemberRows.h"
#include "Classes/Store/ConversationListWriter.h"
#include "Classes/Store/RoomRecord.h"
#include "Classes/Store/RoomRowsWriter.h"
#include "Classes/Store/StoreQueries.h"
#include "core/ClientResult.h"
#include "core/IXmppClient.h"
#include "platform/foundation/Bundle.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/uikit/ActionSheet.h"
#include "platform/uikit/Button.h"
#include "platform/uikit/Font.h"
#include "platform/uikit/Image.h"
#include "platform/uikit/ImageView.h"
#include "platform/uikit/Label.h"
#include "platform/uikit/NavigationController.h"
#include "platform/uikit/TableView.h"

using foundation::localized;

namespace {

constexpr int kTableTag = 1;
// Stored member lists no longer than this hold no number.
constexpr int kShortestMemberList = 5;

uikit::Button* footerButton(const QRectF& frame, const char* titleKey, const char* image,
                            uikit::View* footer) {
    auto* button = new uikit::Button(frame, footer);
    button->setTitle(localized(titleKey));
    button->setTitleColor(Qt::white);
    button->titleLabel()->setFont(uikit::Font::systemFont(18));
    button->setBackgroundImage(
        uikit::Image::named(QString::fromUtf8(image)).stretchableImage(12, 0));
    return button;
}

}  // namespace

MUCRoomMemberViewController::MUCRoomMemberViewController(RoomServices services,
                                                         const QString& roomJid, QObject* parent)
    : uikit::ViewController(parent), services_(std::move(services)), roomJid_(roomJid) {
    setTitle(localized("MURCoomMember"));
}

MUCRoomMemberViewController::~MUCRoomMemberViewController() {
    // Observers go first so no member notice reaches a destroyed screen; the table is detached
    // only while it still exists.
    foundation::NotificationCenter::defaultCenter().removeObserversOf(this);
    if (tableView_) {
        tableView_->setDelegate(nullptr);
        tableView_->setDataSource(nullptr);
    }
}

void MUCRoomMemberViewController::loadView() {
    auto* root = new uikit::ImageView(uikit::Image::named(QStringLiteral("bg.png")));
    root->setFrame(QRectF(0, 0, 320, 416));
    root->setUserInteractionEnabled(true);
    setView(root);
    tableView_ = new uikit::TableView(QRectF(0, 0, 320, 416), uikit::TableView::Style::Plain, root);
    tableView_->setObjectName(QStringLiteral("roomMemberTable"));
    tableView_->setTag(kTableTag);
    tableView_->setRowHeight(62);
    tableView_->setSeparatorsShown(false);
    tableView_->setBackgroundColor(Qt::transparent);
    tableView_->setDataSource(this);
    tableView_->setDelegate(this);
}

void MUCRoomMemberViewController::viewDidLoad() {
    auto& center = foundation::NotificationCenter::defaultCenter();
    // Removing first keeps a repeated viewDidLoad from adding the members observer twice.
    center.removeObserversOf(this);
    center.addObserver(
        MUCRoomMemberNotifiction, nullptr,
        [this](const foundation::Notification& notice) { MUCRoomMembers(notice.userInfo); }, this);
    // The server's answer arrives later as MUCRoomMemberNotifiction; when the client is not
    // connected a new login starts and the stored list stays on screen.
    if (services_.client.QueryRoomMembers(roomJid_.toUtf8().constData()) == ResultNotConnected)
        services_.session.loginAgain();

    // The footer is 110 tall: buttons at y 10 and y 60, each 42 high, leave 8 points below the
    // second.
    auto* footer = new uikit::View(QRectF(0, 0, 320, 110));
    auto* add =
        footerButton(QRectF(40, 10, 240, 42), "AddNewMember", "conform_btn_normal.png", footer);
    add->setObjectName(QStringLiteral("addRoomMember"));
    add->addAction(uikit::ControlEventTouchUpInside, [this](uikit::Control*) { addMoreMember(); });
    auto* exit =
        footerButton(QRectF(40, 60, 240, 42), "ExitMUCRoom", "exit_btn_normal.png", footer);
    exit->setObjectName(QStringLiteral("exitRoom"));
    exit->addAction(uikit::ControlEventTouchUpInside, [this](uikit::Control*) { exitMUCRoom(); });
    tableView_->setTableFooterView(footer);
}

void MUCRoomMemberViewController::viewWillAppear(bool animated) {
    uikit::ViewController::viewWillAppear(animated);
    // Rebuilt from the store on each appearance, so after the picker closes the members it stored
    // show at once.
    members_.clear();
    const coredata::ConstObjectPtr room = services_.writer.roomRow(roomJid_);
    const QString stored = room ? RoomRecord::of(*room).members : QString();
    // The stored members are the others: the user comes first.
    if (stored.size() > kShortestMemberList) {
        addMember(services_.session.selfPhoneNumber());
        for (const QString& number : stored.split(QLatin1Char(',')))
            addMember(number);
        // The title count changes only when a usable stored list was found; otherwise the
        // constructor's plain title stays.
        showCount();
    }
    tableView_->reloadData();
}

bool MUCRoomMemberViewController::addMember(const QString& number) {
    // Numbers no longer than ShortestNumber, such as the empty entry after a trailing comma, and
    // duplicates are refused; the result tells MUCRoomMembers which numbers to store.
    if (number.size() <= RoomMemberRows::ShortestNumber ||
        std::any_of(members_.begin(), members_.end(),
                    [&](const Member& member) { return member.number == number; }))
        return false;
    // The user gets a null contact; for others the lookup yields null when the number is no
    // contact, and cellForRow then shows the bare number.
    members_.push_back(Member{number == services_.session.selfPhoneNumber()
                                  ? nullptr
                                  : services_.store.contactRowWithNumber(number),
                              number});
    return true;
}

void MUCRoomMemberViewController::showCount() {
    setTitle(QStringLiteral("%1(%2)").arg(localized("MURCoomMember")).arg(members_.size()));
}

void MUCRoomMemberViewController::MUCRoomMembers(const QVariantMap& info) {
    // Only the list of this screen's room.
    if (info.value(NoteKey::RoomJid).toString() != roomJid_)
        return;
    const QStringList numbers = info.value(NoteKey::Members).toStringList();
    const QString self = services_.session.selfPhoneNumber();
    members_.clear();
    // The user goes in first and is skipped in the loop, so the stored list holds only the others,
    // each followed by a comma, as in "1380,1390,".
    addMember(self);
    QString stored;
    for (const QString& number : numbers) {
        if (number != self && addMember(number))
            stored += number + QLatin1Char(',');
    }
    // One count everywhere: the members listed here, the user with them.
    showCount();
    // The count stored includes the user: two others give 3.
    services_.writer.setServerMembers(roomJid_, stored, int(members_.size()));
    tableView_->reloadData();
}

int MUCRoomMemberViewController::numberOfRowsInSection(uikit::TableView&, int) {
    return int(members_.size());
}

uikit::TableViewCell* MUCRoomMemberViewController::cellForRow(uikit::TableView& tableView,
                                                              const uikit::IndexPath& indexPath) {
    // The cast relies on this table's "MyCellID" cells being created only as MUCRoommemberCell in
    // the branch below.
    auto* cell =
        static_cast<MUCRoommemberCell*>(tableView.dequeueReusableCell(QStringLiteral("MyCellID")));
    if (cell == nullptr) {
        cell = new MUCRoommemberCell(QStringLiteral("MyCellID"));
        cell->setSelectionStyle(uikit::TableViewCell::SelectionStyle::Gray);
        cell->setBackgroundView(new uikit::ImageView(
            uikit::Image::named(QStringLiteral("city_bluebar_list.png")).stretchableImage(2, 0)));
    }
    const Member& member = members_.at(size_t(indexPath.row));
    // The user is checked before the contact, since the user's contact is null and would otherwise
    // be shown as a bare number.
    if (member.number == services_.session.selfPhoneNumber())
        RoomMemberRows::showSelf(member.number, *cell->imageView(), *cell->textLabel(),
                                 *cell->detailTextLabel());
    else if (member.contact)
        RoomMemberRows::show(member.contact, RoomMemberRows::MemberNameLength, *cell->imageView(),
                             *cell->textLabel(), *cell->detailTextLabel());
    else
        RoomMemberRows::showNumber(member.number, *cell->imageView(), *cell->textLabel(),
                                   *cell->detailTextLabel());
    return cell;
}

InvitedFriendViewController* MUCRoomMemberViewController::addMoreMember() {
    // Invite mode with roomName set to this room's address makes the picker offer only friends who
    // are not stored members yet.
    auto* picker = new InvitedFriendViewController(services_);
    picker->isShowAllFriends = false;
    picker->roomName = roomJid_;
    presentModalViewController(picker, true);
    return picker;
}

void MUCRoomMemberViewController::exitMUCRoom() {
    // The guard keeps a second tap from opening another sheet while one is held.
    if (exitSheet_)
        return;
    exitSheet_ = new uikit::ActionSheet(localized("ActionSheetTitle_MUCRoom"), this,
                                        localized("Cancel"), localized("Done"));
    exitSheet_->setObjectName(QStringLiteral("exitRoomSheet"));
    exitSheet_->showInView(view());
}

void MUCRoomMemberViewController::actionSheetClickedButtonAtIndex(uikit::ActionSheet* sheet,
                                                                  int index) {
    // Only the Done button of this screen's sheet leaves; Cancel and other sheets do nothing.
    if (sheet != exitSheet_ || index != sheet->destructiveButtonIndex())
        return;
    leave();
}

void MUCRoomMemberViewController::leave() {
    // When not connected, the store is left untouched and a new login starts; otherwise the stored
    // room's conversation is removed and the badge refreshed. In both cases the screen returns to
    // the root.
    if (services_.client.LeaveRoom(roomJid_.toUtf8().constData()) == ResultNotConnected) {
        services_.session.loginAgain();
    } else if (const coredata::ConstObjectPtr room = services_.writer.roomRow(roomJid_)) {
        services_.conversationList.roomLeft(roomJid_);
        services_.conversations.removeConversation(room);
        services_.session.updateBadgeNumber();
    }
    if (navigationController())
        navigationController()->popToRootViewControllerAnimated(true);
}
