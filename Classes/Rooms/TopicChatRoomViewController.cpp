/*
 * Lists the public rooms in two sections: the fixed topic rooms, built from parallel key and image
 * tables, and the region rows. The first region row is always the own-city entry, followed by the
 * cities read from the recent-cities plist. Choosing a row joins the room through the XMPP client
 * into a fixed-size buffer, records the address with the session and asks the navigator to open
 * the city-room screen. Deletes and region choices rewrite the file, and the room screen can
 * insert a city under the own-city row. The file exists only while an account is logged in.
 */
#include "Classes/Rooms/TopicChatRoomViewController.h"

#include <QDir>

#include "Classes/Bridges/NotificationNames.h"
#include "Classes/Navigation/ConversationListLink.h"
#include "Classes/Navigation/Navigator.h"
#include "Classes/Navigation/SessionLink.h"
#include "Classes/Store/RoomRowsWriter.h"
#include "Classes/Support/AccountFolders.h"
#include "core/IXmppClient.h"
#include "platform/foundation/Bundle.h"
#include "platform/foundation/DocumentsFolder.h"
#include "platform/foundation/PropertyList.h"
#include "platform/uikit/Font.h"
#include "platform/uikit/Image.h"
#include "platform/uikit/NavigationController.h"
#include "platform/uikit/TableView.h"
#include "platform/uikit/TableViewCell.h"

using foundation::localized;

namespace {

// Indexed by row in parallel with kTopicImages; the constructor reads TopicCount entries from
// each, so both must hold at least that many.
constexpr const char* kTopicKeys[] = {"StockChatRoom", "MusicChatRoom", "MovieChatRoom",
                                      "ConstellaionChatRoom", "CampusChatRoom"};
constexpr const char* kTopicImages[] = {"chatroom_stock", "chatroom_music", "chatroom_movie",
                                        "chatroom_constellation", "chatroom_campus"};
// Size of the buffer the client fills with a joined room's address; reading it back stops at this
// length even when no terminator was written.
constexpr int kRoomBufferLength = 20;
constexpr double kRowHeight = 62;

// The title of a city room: province and city, or the city alone when the province is empty
// or the same.
QString cityTitle(const QString& province, const QString& city) {
    // For example, ("A", "B") gives "A B", while ("B", "B") or ("", "B") gives "B". The single
    // space is what chooseRegion splits on to recover the two parts.
    return !province.isEmpty() && province != city ? province + QLatin1Char(' ') + city : city;
}

}  // namespace

TopicChatRoomViewController::TopicChatRoomViewController(RoomServices services, QObject* parent)
    : uikit::ViewController(parent), services_(std::move(services)) {
    for (int row = 0; row < TopicCount; ++row) {
        titles_.append(localized(kTopicKeys[row]));
        imagesName_.append(QString::fromUtf8(kTopicImages[row]));
    }
    // Region row 0, the own-city entry. It stays first because inserts go to index 1 and row 0 can
    // never be edited.
    recentlyChatRoom_.append(localized("SomeCityChatRoom"));
}

TopicChatRoomViewController::~TopicChatRoomViewController() {
    // If the table still exists, it is cut loose so it keeps no pointers to this destroyed
    // controller.
    if (tableView_) {
        tableView_->setDelegate(nullptr);
        tableView_->setDataSource(nullptr);
    }
}

QString TopicChatRoomViewController::historyPath() const {
    // Without an account the path is empty, so reads find nothing and writes fail.
    return services_.folders.hasAccount()
               ? services_.folders.filePath(QString::fromUtf8(HistoryFileName))
               : QString();
}

std::optional<QStringList> TopicChatRoomViewController::readHistory() const {
    const QString path = historyPath();
    if (path.isEmpty() || !QFile::exists(path))
        return std::nullopt;
    const std::optional<QVariant> value = foundation::PropertyList::readFile(path);
    // A file that is not a list is treated the same as a missing one.
    if (!value || value->typeId() != QMetaType::QVariantList)
        return std::nullopt;
    QStringList titles;
    for (const QVariant& entry : value->toList()) {
        // Only texts are titles; anything else in a damaged file is passed over.
        if (entry.typeId() == QMetaType::QString)
            titles.append(entry.toString());
    }
    return titles;
}

bool TopicChatRoomViewController::writeHistory(const QStringList& titles) const {
    const QString path = historyPath();
    return !path.isEmpty() && foundation::PropertyList::writeFile(path, QVariant(titles));
}

void TopicChatRoomViewController::loadView() {
    // tableView_ is null until the view loads, which is why updataChatListWithTitle checks it
    // before reloading.
    tableView_ = new uikit::TableView(QRectF(0, 0, 320, 416), uikit::TableView::Style::Plain);
    tableView_->setObjectName(QStringLiteral("roomListTable"));
    tableView_->setRowHeight(kRowHeight);
    tableView_->setDataSource(this);
    tableView_->setDelegate(this);
    setView(tableView_);
}

void TopicChatRoomViewController::viewDidLoad() {
    // The file's titles follow the own-city row; a missing file leaves only that row.
    if (const std::optional<QStringList> history = readHistory())
        recentlyChatRoom_.append(*history);
    tableView_->reloadData();
}

void TopicChatRoomViewController::updataChatListWithTitle(const QString& title) {
    // Index 1 is always valid because the constructor put row 0 in place. The file itself is not
    // rewritten here.
    recentlyChatRoom_.insert(1, title);
    if (tableView_)
        tableView_->reloadData();
}

int TopicChatRoomViewController::numberOfSections(uikit::TableView&) {
    return 2;
}

int TopicChatRoomViewController::numberOfRowsInSection(uikit::TableView&, int section) {
    // For example, with two saved cities the region section has three rows.
    return section == TopicSection ? int(titles_.size()) : int(recentlyChatRoom_.size());
}

QString TopicChatRoomViewController::titleForHeaderInSection(uikit::TableView&, int section) {
    return section == TopicSection ? QStringLiteral("话题聊天室") : QStringLiteral("区域聊天室");
}

double TopicChatRoomViewController::heightForRow(uikit::TableView&, const uikit::IndexPath&) {
    return kRowHeight;
}

uikit::TableViewCell* TopicChatRoomViewController::cellForRow(uikit::TableView& tableView,
                                                              const uikit::IndexPath& indexPath) {
    // The accessory and font are set only on new cells. Text and image are set on every call,
    // because a reused cell still carries its previous row's.
    uikit::TableViewCell* cell = tableView.dequeueReusableCell(QStringLiteral("Cell"));
    if (cell == nullptr) {
        cell =
            new uikit::TableViewCell(uikit::TableViewCell::Style::Default, QStringLiteral("Cell"));
        cell->setAccessoryType(uikit::TableViewCell::Accessory::DisclosureIndicator);
        cell->setTextFont(uikit::Font::systemFont(17));
    }
    const bool topic = indexPath.section == TopicSection;
    cell->setText(topic ? titles_.value(indexPath.row) : recentlyChatRoom_.value(indexPath.row));
    const QString image =
        topic ? imagesName_.value(indexPath.row) : QStringLiteral("chatroom_local");
    cell->setImage(uikit::Image::named(image + QStringLiteral(".png")).qImage());
    return cell;
}

bool TopicChatRoomViewController::canEditRow(uikit::TableView&, const uikit::IndexPath& indexPath) {
    return indexPath.section == RegionSection && indexPath.row >= 1;
}

void TopicChatRoomViewController::commitEditingStyle(uikit::TableView& tableView,
                                                     uikit::CellEditingStyle style,
                                                     const uikit::IndexPath& indexPath) {
    // Editability and bounds are checked again so that a stale or out-of-range row removes
    // nothing.
    if (style != uikit::CellEditingStyle::Delete || !canEditRow(tableView, indexPath) ||
        indexPath.row >= recentlyChatRoom_.size())
        return;
    recentlyChatRoom_.removeAt(indexPath.row);
    tableView.reloadData();
    // Writes every row except the own-city label, so the file again holds only the recent cities.
    writeHistory(recentlyChatRoom_.mid(1));
}

void TopicChatRoomViewController::didSelectRow(uikit::TableView& tableView,
                                               const uikit::IndexPath& indexPath) {
    tableView.deselectRow(indexPath, true);
    if (indexPath.section == TopicSection)
        chooseTopic(indexPath.row);
    else
        chooseRegion(indexPath.row);
}

QString TopicChatRoomViewController::join(const QString& province, const QString& title) {
    // Zero-filled, so a buffer the client leaves untouched reads back as an empty address.
    char room[kRoomBufferLength] = {};
    const QByteArray provinceText = province.toUtf8();
    const QByteArray titleText = title.toUtf8();
    // A null title (a city title that did not split) joins nothing; an empty one is a name.
    services_.client.JoinRegionRoom(province.isEmpty() ? nullptr : provinceText.constData(),
                                    title.isNull() ? nullptr : titleText.constData(), room,
                                    sizeof room);
    // An empty result means the join failed; only a non-empty address is recorded with the
    // session.
    const QString address = QString::fromUtf8(room, int(qstrnlen(room, sizeof room)));
    if (!address.isEmpty())
        services_.session.roomJoinedHere(address);
    return address;
}

void TopicChatRoomViewController::chooseTopic(int row) {
    const QString title = titles_.value(row);
    // A row past the table gives an empty title through value(), and nothing happens.
    if (title.isEmpty())
        return;
    const QString address = join(QString(), title);
    // A failed join keeps the room row as it was rather than storing an empty address.
    bool inserted = false;
    // The first argument runs backwards from the row: row 0 passes 5, row 4 passes 1.
    const coredata::ConstObjectPtr room =
        address.isEmpty() ? nullptr
                          : services_.writer.joinTopicRoom(TopicCount - row, address, title,
                                                           imagesName_.value(row), &inserted);
    // The conversation list hears of the room only when the writer reports that it inserted a new
    // row.
    if (room && inserted)
        services_.conversationList.topicRoomAdded(room);
    // A topic name travels in the city field with no province. A failed join still opens the
    // screen, but with an empty address.
    Navigator::CityRoom opened{QString(), title};
    opened.roomJid = address;
    services_.navigator.openCityRoom(navigationController(), opened);
}

void TopicChatRoomViewController::chooseRegion(int row) {
    // Read fresh from the file rather than from recentlyChatRoom_.
    std::optional<QStringList> history = readHistory();
    QString title;
    if (row >= 1) {
        title = recentlyChatRoom_.value(row);
    } else if (history && !history->isEmpty()) {
        title = history->first();
    } else {
        // With no saved history, the own city comes from the profile file. An empty city also
        // sends the user to edit the profile, and the join still goes ahead.
        const std::optional<QVariant> info = foundation::PropertyList::readFile(
            foundation::DocumentsFolder::pathFor(QStringLiteral("UserInfo.plist")));
        const QVariantMap own = info ? info->toMap() : QVariantMap();
        const QString city = own.value(NoteKey::City).toString();
        if (city.isEmpty() && navigationController())
            services_.navigator.editOwnProfile(navigationController());
        title = cityTitle(own.value(NoteKey::Province).toString(), city);
        // Kept only when the file could be read; with no file, nothing is written at the end.
        if (history)
            history->append(title);
    }

    // For example, "A B" gives province A and city B, and "B" gives city B alone. Three or more
    // parts leave city null, so join passes no title.
    const QStringList parts = title.split(QLatin1Char(' '));
    QString province;
    QString city;  // null: neither
    if (parts.size() == 2) {
        province = parts.at(0);
        city = parts.at(1);
    } else if (parts.size() == 1) {
        // A null lone part becomes an empty, non-null string, so join still passes it as a name.
        city = parts.at(0).isNull() ? QLatin1String("") : parts.at(0);
    }
    const QString address = join(province, city);
    Navigator::CityRoom opened{province, city};
    opened.canSwitchChatRoom = true;
    opened.roomJid = address;
    // The back-pointer lets the room screen add a city it switches to through
    // updataChatListWithTitle.
    opened.roomList = this;
    services_.navigator.openCityRoom(navigationController(), opened);

    if (!history)
        return;
    // The search starts at index 1, so the entry already at index 0 is not matched. Choosing the
    // entry at index 2 swaps it to the front; choosing the first entry leaves the order unchanged.
    // The file is written either way.
    const qsizetype found = history->indexOf(title, 1);
    if (found > 0)
        history->swapItemsAt(0, found);
    writeHistory(*history);
}
