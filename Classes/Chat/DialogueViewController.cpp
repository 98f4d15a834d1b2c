#include "Classes/Chat/DialogueViewController.h"

#include <optional>

#include "Classes/AppCore/ChatRoomTable.h"
#include "Classes/AppCore/ContactsTable.h"
#include "Classes/AppCore/DBManager.h"
#include "Classes/AppCore/MessageTabel.h"
#include "Classes/Chat/DialogueCell.h"
#include "Classes/Chat/DialogueRows.h"
#include "platform/coredata/ManagedObjectContext.h"
#include "platform/foundation/Bundle.h"
#include "platform/foundation/Clock.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/uikit/BarButtonItem.h"
#include "platform/uikit/Button.h"
#include "platform/uikit/Font.h"
#include "platform/uikit/Image.h"
#include "platform/uikit/ImageView.h"
#include "platform/uikit/Label.h"
#include "platform/uikit/NavigationItem.h"
#include "platform/uikit/SearchBar.h"
#include "platform/uikit/TableView.h"

namespace {

const QString kCellIdentifier = QStringLiteral("DialogList");

bool isRoom(const coredata::ManagedObjectPtr& row) {
    return row->entityName() == QLatin1String(ChatRoomTable::EntityName);
}

uikit::Label* titleLabel(const QRectF& frame, double fontSize, const QColor& color,
                         uikit::View* superview) {
    auto* label = new uikit::Label(frame, superview);
    label->setFont(uikit::Font::systemFont(fontSize));
    label->setTextColor(color);
    label->setTextAlignment(uikit::TextAlignment::Center);
    label->setBackgroundColor(Qt::transparent);
    return label;
}

}  // namespace

DialogueViewController::DialogueViewController(QObject* parent) : uikit::ViewController(parent) {
    setTitle(QStringLiteral("Mireval"));
}

DialogueViewController::~DialogueViewController() {
    foundation::NotificationCenter::defaultCenter().removeObserversOf(this);
}

void DialogueViewController::loadView() {
    auto* view = new uikit::View(QRectF(0, 0, 320, 460));
    tableView_ = new uikit::TableView(view->bounds(), uikit::TableView::Style::Plain, view);
    tableView_->setAutoresizingMask(uikit::AutoresizingFlexibleWidth |
                                    uikit::AutoresizingFlexibleHeight);
    tableView_->setBackgroundView(new uikit::ImageView(uikit::Image::named("bg.png")));
    tableView_->setSeparatorsShown(false);
    tableView_->setRowHeight(DialogueCell::kHeight);
    tableView_->setDataSource(this);
    tableView_->setDelegate(this);
    searchBar_ = new uikit::SearchBar(QRectF(0, 0, view->bounds().width(), 40));
    searchBar_->setPlaceholder(foundation::localized("SearchControllerAlert"));
    searchBar_->setDelegate(this);
    tableView_->setTableHeaderView(searchBar_);
    setView(view);
    buildTitleView();
}

void DialogueViewController::buildTitleView() {
    auto* titleView = new uikit::View(QRectF(100, 0, 160, 44));
    nameLabel_ = titleLabel(QRectF(0, 0, 160, 25), 16, Qt::white, titleView);
    statusLabel_ =
        titleLabel(QRectF(0, 26, 160, 18), 12, QColor::fromRgbF(0.588, 0.588, 0.588), titleView);
    navigationItem()->setTitleView(titleView);
    auto* roomButton = new uikit::Button(QRectF(0, 0, 50, 30));
    roomButton->setImage(uikit::Image::named("mireval_groupchat_btn_normal.png"));
    roomButton->setImage(uikit::Image::named("mireval_groupchat_btn_press.png"),
                         uikit::ControlStateHighlighted);
    roomButton->addAction(uikit::ControlEventTouchUpInside, [this](uikit::Control*) {
        if (hooks.createRoom)
            hooks.createRoom();
    });
    navigationItem()->setRightBarButtonItem(new uikit::BarButtonItem(roomButton, navigationItem()));
}

void DialogueViewController::viewDidLoad() {
    foundation::NotificationCenter::defaultCenter().addObserver(
        coredata::ManagedObjectContext::DidSaveNotification, nullptr,
        [this](const foundation::Notification&) { reload(); }, this);
    reload();
}

void DialogueViewController::viewDidAppear(bool) {
    if (tableView_)
        tableView_->reloadData();
}

void DialogueViewController::reload() {
    rows_ = DialogueRows::load();
    applySearch();
}

void DialogueViewController::addObjectToRecentContacts(const coredata::ManagedObjectPtr&) {
    reload();
}

void DialogueViewController::applySearch() {
    searchRows_ =
        searchText_.isEmpty() ? coredata::ObjectList{} : DialogueRows::filtered(rows_, searchText_);
    if (tableView_)
        tableView_->reloadData();
}

void DialogueViewController::setOwnName(const QString& name) {
    view();
    nameLabel_->setText(name);
}

void DialogueViewController::setNetworkStatusText(const QString& text) {
    view();
    statusLabel_->setText(text);
}

const coredata::ObjectList& DialogueViewController::shownRows() const {
    return searchText_.isEmpty() ? rows_ : searchRows_;
}

int DialogueViewController::numberOfRowsInSection(uikit::TableView&, int) {
    return int(shownRows().size());
}

uikit::TableViewCell* DialogueViewController::cellForRow(uikit::TableView& tableView,
                                                         const uikit::IndexPath& indexPath) {
    auto* cell = static_cast<DialogueCell*>(tableView.dequeueReusableCell(kCellIdentifier));
    if (!cell)
        cell = new DialogueCell(kCellIdentifier);
    const auto& rows = shownRows();
    if (indexPath.row < int(rows.size()))
        cell->configure(rows[size_t(indexPath.row)], foundation::Clock::now());
    return cell;
}

double DialogueViewController::heightForRow(uikit::TableView&, const uikit::IndexPath&) {
    return DialogueCell::kHeight;
}

void DialogueViewController::didSelectRow(uikit::TableView& tableView,
                                          const uikit::IndexPath& indexPath) {
    tableView.deselectRow(indexPath, true);
    const auto& rows = shownRows();
    if (indexPath.row >= int(rows.size()))
        return;
    const coredata::ManagedObjectPtr row = rows[size_t(indexPath.row)];
    if (row->isDeleted())
        return;
    const auto& open = isRoom(row) ? hooks.openRoom : hooks.openContact;
    if (open)
        open(row);
}

bool DialogueViewController::canEditRow(uikit::TableView&, const uikit::IndexPath& indexPath) {
    return indexPath.section == 0 && !shownRows().empty();
}

void DialogueViewController::commitEditingStyle(uikit::TableView&, uikit::CellEditingStyle style,
                                                const uikit::IndexPath& indexPath) {
    if (style == uikit::CellEditingStyle::Delete)
        deleteRow(indexPath.row);
}

void DialogueViewController::deleteRow(int index) {
    const auto& rows = shownRows();
    if (index < 0 || index >= int(rows.size()))
        return;
    const coredata::ManagedObjectPtr row = rows[size_t(index)];
    if (row->isDeleted() || DialogueRows::isSystemAccount(row))
        return;
    // The save's notice reloads the list.
    if (!removeFromStore(row))
        reload();
}

bool DialogueViewController::removeFromStore(const coredata::ManagedObjectPtr& row) {
    DBManager& db = DBManager::sharedDBManager();
    std::optional<DBManager::Error> error;
    if (isRoom(row)) {
        const QString jid = row->value("RoomJid").toString();
        if (hooks.leaveRoom)
            hooks.leaveRoom(jid);
        if (!jid.isEmpty())
            db.cleanMessageWithPredicate(coredata::Predicate::format("RoomJid == %@", {jid}));
        db.objectContext()->deleteObject(row);
    } else if (row->value("IsFriends").toBool()) {
        row->setValue("RecentContacts", false);
    } else {
        db.cleanMessageWithPredicate(
            coredata::Predicate::format("UserJid == %@", {row->value("UserJid").toString()}));
        db.objectContext()->deleteObject(row);
    }
    return db.objectContext()->save(nullptr);
}

void DialogueViewController::searchBarTextDidChange(uikit::SearchBar&, const QString& text) {
    searchText_ = text;
    applySearch();
}

void DialogueViewController::searchBarSearchButtonClicked(uikit::SearchBar& searchBar) {
    const QString number = searchBar.text().trimmed();
    searchBar.setText({});
    searchBarTextDidChange(searchBar, {});
    if (!number.isEmpty())
        startChatWithNumber(number);
}

void DialogueViewController::searchBarCancelButtonClicked(uikit::SearchBar& searchBar) {
    searchBar.setText({});
    searchBar.resignFirstResponder();
    searchBarTextDidChange(searchBar, {});
}

void DialogueViewController::startChatWithNumber(const QString& number) {
    std::optional<coredata::ObjectList> contacts;
    std::optional<DBManager::Error> error;
    DBManager::sharedDBManager().findObjectsInEntityWithPredicate(
        ContactsTable::EntityName, coredata::Predicate::format("PhoneNumber == %@", {number}),
        contacts, error);
    if (contacts && !contacts->empty()) {
        if (hooks.openContact)
            hooks.openContact(contacts->front());
        return;
    }
    if (hooks.startChatWithNumber)
        hooks.startChatWithNumber(number);
}
