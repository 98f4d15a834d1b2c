/*
 * Runs the screen that shows and edits the user's own profile: a grouped table of account, sex,
 * birthday and city rows under a header with avatar, nickname, signature and photo album. Profile
 * fields live in the userInfoDicy_ map. viewDidLoad loads the map from UserInfo.plist, and pushed
 * child screens write their edits back into it through delegate callbacks. The album lives in
 * userPhotos_, which is handed to the header again after each change. Saving runs from editDone
 * through photo uploads, whose progress and results arrive as notifications in handlerPhotoEvent,
 * to settingUserInfo, which publishes the record through the client and writes the store. A
 * failure at any step lands in keepEditForRetry, which puts the screen back in edit mode.
 */
#include "Classes/Profile/UserInfoViewController.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QEvent>
#include <QImage>
#include <QImageWriter>
#include <QPainter>
#include <QTimeZone>

#include <algorithm>
#include <thread>

#include "Classes/Bridges/NotificationNames.h"
#include "Classes/Bridges/PhotoUploadResult.h"
#include "Classes/Navigation/SessionLink.h"
#include "Classes/Profile/NickEditViewController.h"
#include "Classes/Profile/PhotoScrollViewController.h"
#include "Classes/Profile/ProfileAvatarView.h"
#include "Classes/Widgets/ProvinceController.h"
#include "Classes/Profile/SignatureController.h"
#include "Classes/Profile/StoredAlbum.h"
#include "Classes/Profile/UserInfoView.h"
#include "Classes/Profile/UserPhotoInfo.h"
#include "Classes/Store/OwnProfileWriter.h"
#include "Classes/Store/StoreQueries.h"
#include "Classes/Store/StoreEntities.h"
#include "Classes/Support/AccountFolders.h"
#include "Classes/Widgets/CustemSectionAndRowTableView.h"
#include "Classes/Widgets/GridView/GridView.h"
#include "Classes/Widgets/ProgressHUD.h"
#include "core/IXmppClient.h"
#include "core/UserInfoRecord.h"
#include "platform/foundation/Bundle.h"
#include "platform/foundation/DocumentsFolder.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/PropertyList.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/uikit/ActionSheet.h"
#include "platform/uikit/AlertView.h"
#include "platform/uikit/BarButtonItem.h"
#include "platform/uikit/Button.h"
#include "platform/uikit/DatePicker.h"
#include "platform/uikit/Font.h"
#include "platform/uikit/Image.h"
#include "platform/uikit/ImagePickerController.h"
#include "platform/uikit/ImageView.h"
#include "platform/uikit/Label.h"
#include "platform/uikit/NavigationController.h"
#include "platform/uikit/NavigationItem.h"
#include "platform/uikit/TableViewCell.h"
#include "platform/uikit/TapGestureRecognizer.h"

namespace {

const QString kCellIdentifier = QStringLiteral("UserInfoCell");
const QString kMale = QStringLiteral("男");
const QString kFemale = QStringLiteral("女");
const QString kDateFormat = QStringLiteral("yyyy-MM-dd");
// Tags that tell the delete-photo sheet from the photo-source sheet, since both report to the same
// actionSheetClickedButtonAtIndex callback.
constexpr int kDeleteSheetTag = 102;
constexpr int kSourceSheetTag = 100;
// Seconds a finished, cancelled or failed HUD stays up before it fades.
constexpr double kHudDelay = 0.8;
// Detail colour for required values that are still empty; filled values use kValueColor.
const QColor kMustColor = Qt::red;
const QColor kValueColor = Qt::gray;

// A missing key yields an empty string, so callers treat absent and empty profile fields alike.
QString text(const QVariantMap& map, const char* key) {
    return map.value(QString::fromUtf8(key)).toString();
}

// Photos go under the account's user-info folder when an account exists. Otherwise they go into a
// UserInfoFolder directory under the documents folder.
QString albumFolder(const AccountFolders& folders) {
    return folders.hasAccount() ? folders.userInfoFolder()
                                : QDir(foundation::DocumentsFolder::pathFor(QString()))
                                      .filePath(QStringLiteral("UserInfoFolder"));
}

// The picture scaled and centred into a black square, as the album's thumbnail.
QImage squareThumbnail(const QImage& image, int side) {
    QImage square(side, side, QImage::Format_RGB32);
    square.fill(Qt::black);
    // A null image yields a plain black square.
    if (image.isNull())
        return square;
    // The longer side fills the square. A 640x480 picture into side 100 gives scale 0.15625 and a
    // 100x75 image drawn at y 12.5, leaving black bands above and below.
    const double scale = double(side) / std::max(image.width(), image.height());
    const QSizeF size(image.width() * scale, image.height() * scale);
    QPainter painter(&square);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    painter.drawImage(QRectF(QPointF((side - size.width()) / 2, (side - size.height()) / 2), size),
                      image);
    return square;
}

bool writeJpeg(const QImage& image, const QString& path) {
    // JPEG at quality 60; any write failure returns false so the caller can drop the photo.
    QImageWriter writer(path, "JPEG");
    writer.setQuality(60);
    return writer.write(image);
}

}  // namespace

UserInfoViewController::UserInfoViewController(ProfileServices services, QObject* parent)
    : uikit::ViewController(parent), services_(std::move(services)) {}

UserInfoViewController::~UserInfoViewController() {
    // Observers are removed first so no notification reaches handlerPhotoEvent during teardown.
    foundation::NotificationCenter::defaultCenter().removeObserversOf(this);
    // The view, and the HUD fading out on it, may outlive the screen.
    if (uploadView_)
        uploadView_->setDelegate(nullptr);
    if (imagePicker_)
        imagePicker_->dismiss();
}

QString UserInfoViewController::localizedText(const char* key) {
    return foundation::localized(key);
}

void UserInfoViewController::loadView() {
    setTitle(localizedText("UserInfo"));
    // Fixed 320x416 root; the table follows its size changes through the autoresizing mask.
    auto* root = new uikit::View(QRectF(0, 0, 320, 416));
    root->setBackgroundColor(QColor(0xEE, 0xEE, 0xEE));
    tableview_ = new uikit::TableView(root->bounds(), uikit::TableView::Style::Grouped, root);
    tableview_->setObjectName(QStringLiteral("userInfoTable"));
    tableview_->setAutoresizingMask(uikit::AutoresizingFlexibleWidth |
                                    uikit::AutoresizingFlexibleHeight);
    tableview_->setSeparatorColor(QColor::fromRgbF(0.686, 0.725, 0.773));
    tableview_->setBackgroundView(new uikit::ImageView(uikit::Image::named("bg.png")));
    tableview_->setRowHeight(40);
    tableview_->setSectionHeaderHeight(6);
    // The 182-high header carries avatar, nickname, signature and album, and reports back to this
    // screen as its delegate.
    header_ = new UserInfoView(QRectF(0, 0, 320, 182));
    header_->setBackgroundColor(Qt::gray);
    header_->setDelegate(this);
    tableview_->setTableHeaderView(header_);
    tableview_->setDataSource(this);
    tableview_->setDelegate(this);
    setView(root);
}

QString UserInfoViewController::currentJid() const {
    // The own JID is the phone number, an at sign and the server name; album lookups and store
    // writes are keyed by it.
    return services_.session.selfPhoneNumber() + QStringLiteral("@") +
           services_.session.serverName();
}

void UserInfoViewController::viewDidLoad() {
    // Per-visit state is reset before anything reads it. Sex stays SexNotGiven unless the stored
    // profile holds exactly kFemale or kMale.
    sexSetting_ = SexNotGiven;
    needUploadCount_ = 0;
    currentSelectPhoto_ = -1;
    userPhotos_->clear();
    // Only a screen opened from settings and not already editing starts in view mode with an Edit
    // button; every other case opens straight into edit mode with Save.
    if (pushFromSettingView_ && !isEdit_)
        showViewModeButtons();
    else
        showEditModeButtons();
    navigationItem()->setLeftBarButtonItem(nullptr);
    loadAlbum();
    // A missing or unreadable plist leaves an empty profile, so every row shows its empty state.
    const auto stored =
        foundation::PropertyList::readFile(foundation::DocumentsFolder::pathFor("UserInfo.plist"));
    userInfoDicy_ = stored ? stored->toMap() : QVariantMap();
    if (text(userInfoDicy_, NoteKey::Sex) == kFemale)
        sexSetting_ = SexFemale;
    else if (text(userInfoDicy_, NoteKey::Sex) == kMale)
        sexSetting_ = SexMale;
    // The header needs both the album and the profile, so it is built only after both are loaded.
    showHeader();
    tableview_->reloadData();
    // Photo upload, download and delete results arrive on this notification; the destructor
    // removes the observer.
    foundation::NotificationCenter::defaultCenter().addObserver(
        UploadUserAvatatrNotification, nullptr,
        [this](const foundation::Notification& notice) { handlerPhotoEvent(notice); }, this);
}

void UserInfoViewController::viewWillAppear(bool) {
    services_.session.ownProfileOnScreen(true);
}

void UserInfoViewController::viewWillDisappear(bool) {
    services_.session.ownProfileOnScreen(false);
}

void UserInfoViewController::loadAlbum() {
    *userPhotos_ = storedAlbum(services_.store, services_.client, currentJid());
}

void UserInfoViewController::showHeader() {
    header_->setPhotosMax(PhotosMaxCount);
    // With no stored album but a stored icon path, that icon becomes the only entry. It is marked
    // new so a later save uploads it, and editDone then uses the thumbnail path as its full-size
    // path too.
    if (userPhotos_->empty() && !text(userInfoDicy_, NoteKey::IconPath).isEmpty()) {
        auto avatar = std::make_shared<UserPhotoInfo>();
        avatar->userJid = currentJid();
        avatar->photoPath = text(userInfoDicy_, NoteKey::IconPath);
        avatar->photoHash = text(userInfoDicy_, NoteKey::PhotoHash);
        avatar->isNewPhoto = true;
        userPhotos_->push_back(avatar);
    }
    // The first entry is the avatar; an empty album shows the tip picture only in edit mode.
    if (!userPhotos_->empty())
        header_->setAvatarInfo(userPhotos_->front());
    else if (isEdit_)
        header_->userAvatarView()->setImage(uikit::Image::named("userinfo_picdefaulttips.png"));
    header_->setUserPhotosInfo(userPhotos_);
    header_->setIsEdit(isEdit_);
    // Taps on avatar, nickname and signature go to handlers that check edit mode themselves.
    header_->userAvatarView()->setUserInteractionEnabled(true);
    header_->userAvatarView()->addGestureRecognizer(
        new uikit::TapGestureRecognizer([this](uikit::GestureRecognizer*) { checkAvatar(); }));
    header_->nickNameLab()->setUserInteractionEnabled(true);
    header_->nickNameLab()->addGestureRecognizer(
        new uikit::TapGestureRecognizer([this](uikit::GestureRecognizer*) { editUserNickName(); }));
    header_->singnatureView()->addGestureRecognizer(
        new uikit::TapGestureRecognizer([this](uikit::GestureRecognizer*) { editSignature(); }));
    const QString nickname = text(userInfoDicy_, NoteKey::NickName);
    // haveNickName_ later decides whether settingUserInfo reports the nickname to the session.
    haveNickName_ = !nickname.isEmpty();
    header_->nickNameLab()->setText(haveNickName_ ? nickname : localizedText("NickNameMustHave"));
    header_->nickNameLab()->setTextColor(haveNickName_ ? Qt::white : kMustColor);
    header_->setSignatureText(text(userInfoDicy_, NoteKey::Signature));
}

// The album changed: the header shows it again, the avatar first.
void UserInfoViewController::showAlbum() {
    // The avatar is refreshed only when the first entry is a real photo; if the add item sits
    // first, the header keeps its current avatar.
    const auto firstPhoto =
        std::find_if(userPhotos_->begin(), userPhotos_->end(),
                     [](const UserPhotoInfoPtr& photo) { return !photo->isAddObjectBtn; });
    if (firstPhoto == userPhotos_->begin() && firstPhoto != userPhotos_->end())
        header_->setAvatarInfo(*firstPhoto);
    header_->setUserPhotosInfo(userPhotos_);
    // More than three entries, counting the add item, hides the header's alert view.
    header_->alertUserViewIsHidden(userPhotos_->size() > 3, true);
}

void UserInfoViewController::checkAvatar() {
    // In edit mode a tap on the avatar adds a photo only when slot 0 is empty or holds the add
    // item, and an existing avatar is left alone. Outside edit mode the tap opens the album viewer
    // at the avatar.
    if (isEdit_) {
        if (userPhotos_->empty() || userPhotos_->front()->isAddObjectBtn)
            addNewPhoto();
        return;
    }
    if (!userPhotos_->empty())
        checkPhotoDetailWithEidt(0, false);
}

// The form.

uikit::TableViewCell* UserInfoViewController::cellForRow(uikit::TableView& tableView,
                                                         const uikit::IndexPath& indexPath) {
    uikit::TableViewCell* cell = tableView.dequeueReusableCell(kCellIdentifier);
    if (cell == nullptr) {
        cell = new uikit::TableViewCell(uikit::TableViewCell::Style::Value1, kCellIdentifier);
        cell->setSelectionStyle(uikit::TableViewCell::SelectionStyle::None);
        cell->setTextFont(uikit::Font::systemFont(14));
        cell->setDetailTextFont(uikit::Font::systemFont(14));
    }
    // Cells are reused, so detail text, colour and accessory are reset on every call; otherwise a
    // value would carry over from another row.
    cell->setDetailText(QString());
    cell->setDetailTextColor(kValueColor);
    // The account row is never editable, so it never shows a disclosure arrow.
    cell->setAccessoryType(isEdit_ && indexPath.row != AccountRow
                               ? uikit::TableViewCell::Accessory::DisclosureIndicator
                               : uikit::TableViewCell::Accessory::None);
    // Marks a required value that is still empty with red text.
    const auto mustSet = [cell] {
        cell->setDetailText(localizedText("MustSetting"));
        cell->setDetailTextColor(kMustColor);
    };
    switch (indexPath.row) {
        case AccountRow:
            cell->setText(localizedText("Account"));
            cell->setDetailText(services_.session.selfPhoneNumber());
            break;
        case SexRow: {
            cell->setText(localizedText("Sex"));
            const QString sex = text(userInfoDicy_, NoteKey::Sex);
            if (sex.isEmpty())
                mustSet();
            else
                cell->setDetailText(sex);
            break;
        }
        case BirthdayRow:
            cell->setText(localizedText("Brithday"));
            cell->setDetailText(text(userInfoDicy_, NoteKey::Brithday));
            // Birthday and city show the required marker only when showDetailInfoAlert_ is set,
            // while sex shows it whenever it is empty.
            if (cell->detailText().isEmpty() && showDetailInfoAlert_)
                mustSet();
            break;
        case CityRow: {
            cell->setText(localizedText("City"));
            const QString province = text(userInfoDicy_, NoteKey::Province);
            const QString city = text(userInfoDicy_, NoteKey::City);
            // The province is shown before the city only when it is set and differs. Province A
            // with city B shows "A B", while a province equal to its city shows the city once.
            cell->setDetailText(!province.isEmpty() && province != city
                                    ? province + QStringLiteral(" ") + city
                                    : city);
            if (province.isEmpty() && city.isEmpty() && showDetailInfoAlert_)
                mustSet();
            break;
        }
        default:
            break;
    }
    return cell;
}

void UserInfoViewController::didSelectRow(uikit::TableView&, const uikit::IndexPath& indexPath) {
    // Rows open editors only in edit mode.
    if (!isEdit_)
        return;
    switch (indexPath.row) {
        case SexRow: {
            auto* list = new CustemSectionAndRowTableView(uikit::TableView::Style::Grouped);
            list->setTitle(localizedText("Sex"));
            list->setSettingArray({localizedText("Boy"), localizedText("Girl")});
            // The list reads Boy then Girl; the choice comes back through selectRowAtIndexPath.
            list->setCurrentSelect(sexSetting_ - 1);
            list->setDelegate(this);
            pushScreen(list);
            break;
        }
        case BirthdayRow:
            createBirthdayEditView();
            break;
        case CityRow: {
            auto* chooser = new ProvinceController(uikit::TableView::Style::Grouped);
            chooser->setDelegate(this);
            chooser->setPopViewContorller(this);
            pushScreen(chooser);
            break;
        }
        default:
            break;
    }
}

void UserInfoViewController::pushScreen(uikit::ViewController* screen) {
    // Without a navigation controller the new screen can't be shown, so it is scheduled for
    // deletion rather than left without an owner.
    if (navigationController() != nullptr)
        navigationController()->pushViewController(screen, true);
    else
        screen->deleteLater();
}

void UserInfoViewController::editUserNickName() {
    if (!isEdit_)
        return;
    auto* editor = new NickEditViewController();
    editor->setTitle(localizedText("NickName"));
    const QString nickname = text(userInfoDicy_, NoteKey::NickName);
    // The editor is prefilled with the current nickname, or shows a placeholder when there is
    // none.
    if (nickname.isEmpty())
        editor->inPutInfo()->setPlaceholder(localizedText("NickNamePlaceholder"));
    else
        editor->inPutInfo()->setText(nickname);
    editor->inPutInfo()->setTag(1);
    editor->setIsChangeEmail(false);
    editor->setDelegate(this);
    pushScreen(editor);
}

void UserInfoViewController::editSignature() {
    if (!isEdit_)
        return;
    auto* editor = new SignatureController();
    editor->setSingture(text(userInfoDicy_, NoteKey::Signature));
    editor->setDelegate(this);
    pushScreen(editor);
}

void UserInfoViewController::selectRowAtIndexPath(CustemSectionAndRowTableView&,
                                                  const uikit::IndexPath& indexPath) {
    // Row 1 (Girl) maps to SexFemale and any other row to SexMale. The map stores the matching
    // kFemale or kMale string, which viewDidLoad reads back.
    sexSetting_ = indexPath.row == 1 ? SexFemale : SexMale;
    userInfoDicy_.insert(NoteKey::Sex, sexSetting_ == SexFemale ? kFemale : kMale);
    tableview_->reloadData();
}

void UserInfoViewController::didSelectProvince(const QString& province, const QString& city) {
    // An empty province removes the key, so the city row stops prefixing it. A null city leaves
    // the stored city alone, while an empty non-null one overwrites it. Only the city row reloads.
    if (province.isEmpty())
        userInfoDicy_.remove(NoteKey::Province);
    else
        userInfoDicy_.insert(NoteKey::Province, province);
    if (!city.isNull())
        userInfoDicy_.insert(NoteKey::City, city);
    tableview_->reloadRows({{0, CityRow}});
}

// The int argument is ignored. A saved nickname turns the label white and sets haveNickName_.
void UserInfoViewController::SaveData(const QString& nickname, int) {
    header_->nickNameLab()->setText(nickname);
    header_->nickNameLab()->setTextColor(Qt::white);
    haveNickName_ = true;
    userInfoDicy_.insert(NoteKey::NickName, nickname);
}

void UserInfoViewController::saveSignature(const QString& signature) {
    userInfoDicy_.insert(NoteKey::Signature, signature);
    header_->setSignatureText(signature);
}

// The birthday picker.

void UserInfoViewController::createBirthdayEditView() {
    // Only one picker at a time. Save is disabled until the picker closes so a half-edited date
    // isn't saved.
    if (datePicker_)
        return;
    if (rightButton_)
        rightButton_->setEnabled(false);
    // The overlay starts below the screen at y 480 and is moved over the view at the end. Its tag
    // is how closeDatePicker finds it.
    auto* overlay = new uikit::View(QRectF(0, 480, view()->width(), view()->height()), view());
    overlay->setTag(DateOverlayTag);
    overlay->setBackgroundColor(Qt::transparent);
    const QString stored = text(userInfoDicy_, NoteKey::Brithday);
    QDate date = QDate::fromString(stored, kDateFormat);
    // A stored value shorter than four characters, or one that fails the yyyy-MM-dd parse, falls
    // back to 1 January 1990.
    if (stored.size() < 4 || !date.isValid())
        date = QDate(1990, 1, 1);
    const double bottom = view()->height();
    // The 216-high picker sits at the bottom edge with a 44-high button bar directly above it.
    datePicker_ = new uikit::DatePicker(QRectF(0, bottom - 216, 320, 216), overlay);
    datePicker_->setMode(uikit::DatePicker::Mode::Date);
    const QDateTime now = QDateTime::currentDateTime();
    datePicker_->setMaximumDate(now);
    // Birthdays range over the last hundred years, up to now.
    datePicker_->setMinimumDate(now.addYears(-100));
    datePicker_->setDate(QDateTime(date, QTime(0, 0)));
    auto* bar = new uikit::View(QRectF(0, bottom - 216 - 44, 320, 44), overlay);
    bar->setBackgroundColor(Qt::black);
    auto* cancel = new uikit::Button(QRectF(6, 7, 70, 30), bar);
    cancel->setObjectName(QStringLiteral("dateCancel"));
    cancel->setTitle(localizedText("Cancel"));
    cancel->addAction(uikit::ControlEventTouchUpInside,
                      [this](uikit::Control*) { setDateCancel(); });
    auto* done = new uikit::Button(QRectF(244, 7, 70, 30), bar);
    done->setObjectName(QStringLiteral("dateDone"));
    done->setTitle(localizedText("Modify"));
    done->addAction(uikit::ControlEventTouchUpInside, [this](uikit::Control*) { setDateDone(); });
    // The table scrolls up 120 so the rows stay visible above the picker; closeDatePicker scrolls
    // it back.
    tableview_->setContentOffset(QPointF(0, 120));
    overlay->setFrame(QRectF(0, 0, view()->width(), view()->height()));
    overlay->show();
}

void UserInfoViewController::setDateDone() {
    // The date is stored in the same yyyy-MM-dd format that createBirthdayEditView parses; only
    // the birthday row reloads.
    if (datePicker_)
        userInfoDicy_.insert(NoteKey::Brithday, datePicker_->date().date().toString(kDateFormat));
    closeDatePicker();
    tableview_->reloadRows({{0, BirthdayRow}});
}

void UserInfoViewController::setDateCancel() {
    closeDatePicker();
}

void UserInfoViewController::closeDatePicker() {
    if (rightButton_)
        rightButton_->setEnabled(true);
    if (leftButton_)
        leftButton_->setEnabled(true);
    // The tag is cleared before the deferred delete, so a later lookup can't find this overlay
    // while it still exists.
    if (uikit::View* overlay = view()->viewWithTag(DateOverlayTag)) {
        overlay->setTag(0);
        overlay->hide();
        overlay->deleteLater();
    }
    // The picker dies with its overlay. Clearing the pointer is what lets createBirthdayEditView
    // open a new one.
    datePicker_ = nullptr;
    tableview_->setContentOffset(QPointF(0, 0));
}

// Edit mode.

void UserInfoViewController::showViewModeButtons() {
    // View mode shows an Edit button and no left button. leftButton_ is cleared so
    // keepEditForRetry knows it must create a new Cancel.
    rightButton_ =
        new uikit::BarButtonItem(localizedText("EditBtnTitle"),
                                 uikit::BarButtonItem::Style::Bordered, [this] { editUserInfo(); });
    navigationItem()->setRightBarButtonItem(rightButton_);
    navigationItem()->setLeftBarButtonItem(nullptr);
    leftButton_ = nullptr;
}

void UserInfoViewController::showEditModeButtons() {
    // Edit mode: Save calls editDone, and the left button is left as it is.
    rightButton_ = new uikit::BarButtonItem(
        localizedText("Save"), uikit::BarButtonItem::Style::Done, [this] { editDone(); });
    navigationItem()->setRightBarButtonItem(rightButton_);
}

void UserInfoViewController::editUserInfo() {
    // Entering edit mode shows a drag hint while the stored UseTime count is at most 4 and no hint
    // is already up. Each showing raises the count by one, so starting from 0 the hint appears
    // five times in all.
    isEdit_ = true;
    header_->setIsEdit(true);
    auto& defaults = foundation::UserDefaults::standardUserDefaults();
    const qint64 useTime = defaults.integerForKey(QStringLiteral("UseTime"));
    if (useTime <= 4 && view()->viewWithTag(DragHintTag) == nullptr) {
        auto* hint = new uikit::View(view()->bounds(), view());
        hint->setTag(DragHintTag);
        new uikit::ImageView(uikit::Image::named("dragtips.png"), hint);
        hint->setUserInteractionEnabled(true);
        hint->show();
        // The screen filters the hint's events so the first press dismisses it.
        hint->installEventFilter(this);
        defaults.setObject(QStringLiteral("UseTime"), useTime + 1);
    }
    showEditModeButtons();
    // Cancel in edit mode discards unsaved photo work through cancelPhotoUpload.
    leftButton_ =
        new uikit::BarButtonItem(localizedText("Cancel"), uikit::BarButtonItem::Style::Plain,
                                 [this] { cancelPhotoUpload(); });
    navigationItem()->setLeftBarButtonItem(leftButton_);
    tableview_->reloadData();
}

bool UserInfoViewController::eventFilter(QObject* watched, QEvent* event) {
    // A press on the drag hint removes it and is consumed; every other event goes to the base
    // class.
    if (event->type() == QEvent::MouseButtonPress) {
        if (auto* hint = qobject_cast<uikit::View*>(watched); hint && hint->tag() == DragHintTag) {
            hint->setTag(0);
            hint->hide();
            hint->deleteLater();
            return true;
        }
    }
    return uikit::ViewController::eventFilter(watched, event);
}

void UserInfoViewController::cancelPhotoUpload() {
    isEdit_ = false;
    currentSelectPhoto_ = -1;
    // Leaving edit mode first cancels the transfer of every uploading photo, the avatar included.
    for (const auto& photo : *userPhotos_) {
        if (photo->isUploading)
            services_.client.CancelPhotoUpload(photo->photoHDPath.toUtf8().constData());
    }
    // From index 1 on, new or uploading real entries are cancelled and removed, and the index
    // stays put after an erase. For example, [avatar, A new, B stored, add] becomes [avatar, B,
    // add]. The entry at index 0 is never removed.
    for (std::size_t i = 1; i < userPhotos_->size();) {
        const auto& photo = userPhotos_->at(i);
        if (!photo->isAddObjectBtn && (photo->isUploading || photo->isNewPhoto)) {
            services_.client.CancelPhotoUpload(photo->photoHDPath.toUtf8().constData());
            userPhotos_->erase(userPhotos_->begin() + std::ptrdiff_t(i));
        } else {
            ++i;
        }
    }
    if (uikit::View* hint = view()->viewWithTag(DragHintTag)) {
        hint->setTag(0);
        hint->hide();
        hint->deleteLater();
    }
    header_->setIsEdit(false);
    showAlbum();
    tableview_->reloadData();
    showViewModeButtons();
    // A HUD still up from a save switches to the cancel message and fades.
    if (uploadView_) {
        uploadView_->setLabelText(localizedText("UploadCancel"));
        uploadView_->disappearedAfterTime(kHudDelay, true);
    }
}

// Photos.

void UserInfoViewController::addNewPhoto() {
    // The picker is created once and reused. Both callbacks dismiss it, and a finished pick passes
    // the original image on.
    if (!imagePicker_) {
        imagePicker_ = new uikit::ImagePickerController(this);
        imagePicker_->setOnCancel([this] { imagePicker_->dismiss(); });
        imagePicker_->setOnFinishPicking([this](const QVariantMap& info) {
            imagePicker_->dismiss();
            addPickedImage(
                info.value(uikit::ImagePickerController::OriginalImageKey).value<QImage>());
        });
    }
    // With a camera, the user picks a source on an action sheet whose destructive button means
    // camera; without one, the photo library opens directly.
    if (uikit::ImagePickerController::isSourceTypeAvailable(
            uikit::ImagePickerController::SourceType::Camera)) {
        actionSheet_ =
            new uikit::ActionSheet(QStringLiteral("选择图片的来源"), this, QStringLiteral("取消"),
                                   QStringLiteral("相机取图"), {QStringLiteral("相册取图")});
        actionSheet_->setTag(kSourceSheetTag);
        actionSheet_->showInView(view());
        return;
    }
    imagePicker_->setSourceType(uikit::ImagePickerController::SourceType::PhotoLibrary);
    imagePicker_->present(view()->window());
}

void UserInfoViewController::addPickedImage(const QImage& image) {
    // A null image is dropped.
    if (image.isNull())
        return;
    // A millisecond timestamp names both files, thumbnail stamp.jpg and full-size stampHD.jpg, so
    // the pair shares one stem.
    const QString stamp =
        QDateTime::currentDateTime().toString(QStringLiteral("yyyyMMddHHmmsszzz"));
    const QString folder = albumFolder(services_.folders);
    const QString thumbnail = QDir(folder).filePath(stamp + QStringLiteral(".jpg"));
    const QString fullSize = QDir(folder).filePath(stamp + QStringLiteral("HD.jpg"));
    QPointer<UserInfoViewController> screen(this);
    // Encoding runs on a detached thread, and the result is posted back to the main thread through
    // qApp. The QPointer check there drops it if the screen was destroyed meanwhile. The full-size
    // file is written only if the thumbnail write succeeded, and updateIcon runs only if both did.
    std::thread([image, folder, thumbnail, fullSize, screen] {
        QDir().mkpath(folder);
        const bool written = writeJpeg(squareThumbnail(image, ThumbnailSide), thumbnail) &&
                             writeJpeg(image, fullSize);
        QMetaObject::invokeMethod(
            qApp,
            [screen, thumbnail, fullSize, written] {
                if (screen && written)
                    screen->updateIcon(thumbnail, fullSize);
            },
            Qt::QueuedConnection);
    }).detach();
}

void UserInfoViewController::updateIcon(const QString& thumbnail, const QString& fullSize) {
    // The photo's identity is the client's hash of the full-size file. A hash matching any album
    // entry is rejected as a repeat, but an empty hash never matches.
    char hash[64] = {};
    services_.client.HashFile(fullSize.toUtf8().constData(), hash, sizeof hash);
    const QString photoHash = QString::fromLatin1(hash);
    if (std::any_of(userPhotos_->begin(), userPhotos_->end(), [&](const UserPhotoInfoPtr& photo) {
            return !photoHash.isEmpty() && photo->photoHash == photoHash;
        })) {
        showAlert(localizedText("AlertMsg_RepeatPhoto"));
        return;
    }
    auto photo = std::make_shared<UserPhotoInfo>();
    photo->userJid = currentJid();
    photo->photoPath = thumbnail;
    photo->photoHDPath = fullSize;
    photo->photoHash = photoHash;
    photo->isNewPhoto = true;
    // An empty album, or one led by the add item, takes the photo as the new avatar at index 0.
    if (userPhotos_->empty() || userPhotos_->front()->isAddObjectBtn) {
        photo->photoIndex = 0;
        userPhotos_->insert(userPhotos_->begin(), photo);
        header_->setAvatarInfo(photo);
    } else {
        // Otherwise placement depends on a trailing add item. Without one, the photo is appended
        // unless the album already holds PhotosMaxCount entries, in which case it is dropped. With
        // one, it goes before the add item while fewer than PhotosMaxCount - 1 real photos exist.
        // If PhotosMaxCount were 8, [7 photos, add] gives count - 1 = 7, so the add item is
        // replaced and the album ends with 8 photos.
        const int count = int(userPhotos_->size());
        const bool hasAddItem = userPhotos_->back()->isAddObjectBtn;
        photo->photoIndex = count;
        if (!hasAddItem) {
            if (count >= PhotosMaxCount)
                return;
            userPhotos_->push_back(photo);
        } else if (count - 1 < PhotosMaxCount - 1) {
            userPhotos_->insert(userPhotos_->end() - 1, photo);
        } else {
            userPhotos_->back() = photo;  // the album is full: the add item makes way
        }
    }
    showAlbum();
}

void UserInfoViewController::checkPhotoDetailWithEidt(int index, bool editing) {
    // Outside edit mode the scroll viewer opens at index. In edit mode the index is remembered and
    // a delete sheet is shown; actionSheetClickedButtonAtIndex answers it.
    if (!editing) {
        PhotoScrollViewController::pushAlbumPhotos(navigationController(), services_.client,
                                                   *userPhotos_, index);
        return;
    }
    currentSelectPhoto_ = index;
    actionSheet_ =
        new uikit::ActionSheet(QString(), this, QStringLiteral("取消"), QStringLiteral("删除照片"));
    actionSheet_->setTag(kDeleteSheetTag);
    actionSheet_->showInView(view());
}

void UserInfoViewController::actionSheetClickedButtonAtIndex(uikit::ActionSheet* sheet, int index) {
    // Source sheet: cancel does nothing, the destructive button opens the camera and the other
    // button the photo library.
    if (sheet->tag() == kSourceSheetTag) {
        if (index == sheet->cancelButtonIndex())
            return;
        imagePicker_->setSourceType(index == sheet->destructiveButtonIndex()
                                        ? uikit::ImagePickerController::SourceType::Camera
                                        : uikit::ImagePickerController::SourceType::PhotoLibrary);
        imagePicker_->present(view()->window());
        return;
    }
    // Delete sheet: the remembered index is taken and cleared at once so a stale one can't be
    // reused. Index 0 (the avatar), an out-of-range index and the add item are never deleted.
    const int selected = currentSelectPhoto_;
    currentSelectPhoto_ = -1;
    if (index != sheet->destructiveButtonIndex() || selected < 1 ||
        selected >= int(userPhotos_->size()) || userPhotos_->at(selected)->isAddObjectBtn)
        return;
    const UserPhotoInfoPtr photo = userPhotos_->at(selected);
    // A photo already on the server is deleted there by hash; a new one only leaves the list.
    if (!photo->isNewPhoto)
        services_.client.DeletePhoto(photo->photoHash.toUtf8().constData());
    userPhotos_->erase(userPhotos_->begin() + selected);
    // In edit mode the add item returns when the last entry is a real photo and the album is below
    // PhotosMaxCount. Since selected was at least 1, the list still has an entry after the erase.
    if (header_->isEdit() && !userPhotos_->back()->isAddObjectBtn &&
        int(userPhotos_->size()) < PhotosMaxCount)
        userPhotos_->push_back(UserInfoView::makeAddItem());
    showAlbum();
}

// Saving.

void UserInfoViewController::editDone() {
    // Saving needs a nickname and a sex; without both the tap does nothing.
    if (text(userInfoDicy_, NoteKey::NickName).isEmpty() || sexSetting_ == SexNotGiven)
        return;
    if (rightButton_)
        rightButton_->setEnabled(false);
    isEdit_ = false;
    header_->setIsEdit(false);
    // An open date picker is closed without keeping its date.
    if (datePicker_)
        closeDatePicker();
    // The HUD is made on demand. hudWasHidden deletes it and clears the pointer, so a later save
    // builds a fresh one.
    if (!uploadView_) {
        uploadView_ = new ProgressHUD(view());
        uploadView_->setObjectName(QStringLiteral("profileUploadHUD"));
        view()->addSubview(uploadView_);
        uploadView_->setDelegate(this);
    }
    uploadView_->setLabelText(localizedText("UploadingAvatar"));
    uploadView_->setMode(ProgressHUD::Indeterminate);
    uploadView_->setDetailsLabelText({});
    // Progress from an earlier save is cleared so the percentage counts only this save's files.
    uploadProgress_.clear();
    uploadView_->show(true);
    // Each new real photo starts an upload, and a missing full-size path falls back to the
    // thumbnail path. A started upload takes the returned hash, moves from new to uploading and is
    // counted in needUploadCount_, which handlerPhotoEvent counts down.
    for (const auto& photo : *userPhotos_) {
        if (!photo->isNewPhoto || photo->isAddObjectBtn)
            continue;
        if (photo->photoHDPath.isEmpty())
            photo->photoHDPath = photo->photoPath;
        char hash[64] = {};
        const int result =
            services_.client.UploadPhoto(photo->photoHDPath.toUtf8().constData(),
                                         photo->photoPath.toUtf8().constData(), hash, sizeof hash);
        if (result != ResultOk)
            continue;  // stays new: the publication waits for it
        photo->photoHash = QString::fromLatin1(hash);
        photo->isNewPhoto = false;
        photo->isUploading = true;
        ++needUploadCount_;
    }
    // If nothing is uploading, publish now; settingUserInfo still refuses while any photo is new.
    if (needUploadCount_ == 0)
        settingUserInfo();
}

// A long upload shows how far it is: the bytes sent of all the photos this save uploads.
void UserInfoViewController::showUploadProgress(const QString& path, qint64 sent, qint64 size) {
    // Ignored without a HUD, with an unknown size, or when no upload is outstanding.
    if (!uploadView_ || size <= 0 || needUploadCount_ <= 0)
        return;
    // The latest byte count per full-size path, clamped to that file's size, is summed over all
    // files. For example, 100 of 200 and 50 of 100 give 150 of 300, shown as 50%.
    uploadProgress_.insert(path, {std::clamp<qint64>(sent, 0, size), size});
    qint64 allSent = 0;
    qint64 allSize = 0;
    for (const auto& [photoSent, photoSize] : uploadProgress_) {
        allSent += photoSent;
        allSize += photoSize;
    }
    const float done = float(allSent) / float(allSize);
    uploadView_->setMode(ProgressHUD::Determinate);
    uploadView_->setProgress(done);
    uploadView_->setDetailsLabelText(QStringLiteral("%1%").arg(int(done * 100)));
}

void UserInfoViewController::handlerPhotoEvent(const foundation::Notification& notice) {
    const QVariantMap& info = notice.userInfo;
    // The result code picks the event; the hash names the photo for cancel and failure events.
    const QString hash = info.value(NoteKey::FileHash).toString();
    const auto withHash = [this](const QString& wanted) {
        return std::find_if(userPhotos_->begin(), userPhotos_->end(),
                            [&](const UserPhotoInfoPtr& photo) {
                                return !wanted.isEmpty() && photo->photoHash == wanted;
                            });
    };
    // Puts the hashed photo back to new and not uploading, so the next save retries it and
    // settingUserInfo won't publish without it.
    const auto uploadFailed = [&] {
        if (auto photo = withHash(hash); photo != userPhotos_->end()) {
            (*photo)->isNewPhoto = true;
            (*photo)->isUploading = false;
        }
    };
    switch (info.value(NoteKey::UploadResult).toInt()) {
        case PhotoUploadProgress: {
            const qint64 sent = info.value(NoteKey::SendSize).toLongLong();
            const qint64 size = info.value(NoteKey::FileSize).toLongLong();
            const QString path = info.value(NoteKey::FilePathHD).toString();
            showUploadProgress(path, sent, size);
            // Progress events double as completion: a file finishes only when sent reaches size.
            if (size <= 0 || sent < size)
                return;
            const auto photo = std::find_if(
                userPhotos_->begin(), userPhotos_->end(),
                [&](const UserPhotoInfoPtr& entry) { return entry->photoHDPath == path; });
            // The photo is matched by full-size path and must still be uploading, so a repeated
            // final event isn't counted twice.
            if (photo == userPhotos_->end() || !(*photo)->isUploading)
                return;
            --needUploadCount_;
            (*photo)->isUploading = false;
            (*photo)->photoFileSize = size;
            // The finished photo is recorded in the store with hash, size and both paths; the last
            // upload to finish triggers publishing.
            services_.writer.recordUploadedPhoto(currentJid(), (*photo)->photoHash, size,
                                                 (*photo)->photoPath, (*photo)->photoHDPath);
            if (needUploadCount_ == 0)
                settingUserInfo();
            return;
        }
        case PhotoTransferCancelled:
            // A cancelled transfer lowers the count, never below zero, and marks the photo for
            // retry; when none are left the screen returns to edit mode.
            needUploadCount_ = std::max(0, needUploadCount_ - 1);
            uploadFailed();
            showFailure();
            if (needUploadCount_ == 0)
                keepEditForRetry();
            return;
        case PhotoTransferCancelledByPeer:
            // A peer cancel on the last outstanding upload clears that photo's uploading flag and
            // publishes anyway; an earlier one is handled as a failure.
            needUploadCount_ = std::max(0, needUploadCount_ - 1);
            if (needUploadCount_ == 0) {
                if (auto photo = withHash(hash); photo != userPhotos_->end())
                    (*photo)->isUploading = false;
                settingUserInfo();
                return;
            }
            uploadFailed();
            showFailure();
            return;
        case PhotoDownloaded: {
            const QString photoHash = info.value(NoteKey::photoHash).toString();
            const QString path = info.value(NoteKey::localPath).toString();
            const bool fullSize = info.value(NoteKey::isHDImage).toBool();
            // A download fills in every entry with the hash. A full-size file sets each entry's HD
            // path, while a thumbnail fills only the first entry still lacking one and then
            // refreshes the header.
            bool thumbnailSet = false;
            for (std::size_t i = 0; i < userPhotos_->size(); ++i) {
                const auto& photo = userPhotos_->at(i);
                if (photoHash.isEmpty() || photo->photoHash != photoHash)
                    continue;
                photo->userJid = currentJid();
                if (fullSize) {
                    photo->photoHDPath = path;
                } else if (!thumbnailSet && photo->photoPath.isEmpty()) {
                    photo->photoPath = path;
                    thumbnailSet = true;
                    showAlbum();
                }
            }
            return;
        }
        // A failed transfer only reports on the HUD; the counter and the photo states stay as they
        // are.
        case PhotoTransferFailed:
            showFailure();
            return;
        case PhotoDeleted:
            // A photo deleted on the server is removed from the local store by hash.
            services_.writer.removePhoto(hash);
            return;
        default:
            return;
    }
}

// Fades the HUD with the failure text, if one is up.
void UserInfoViewController::showFailure() {
    if (uploadView_) {
        uploadView_->setLabelText(localizedText("UploadAvatarFailed"));
        uploadView_->disappearedAfterTime(kHudDelay, true);
    }
}

void UserInfoViewController::settingUserInfo() {
    // A photo whose upload did not start or did not end would be missing from the album.
    if (std::any_of(userPhotos_->begin(), userPhotos_->end(), [](const UserPhotoInfoPtr& photo) {
            return photo->isNewPhoto && !photo->isAddObjectBtn;
        })) {
        keepEditForRetry();
        return;
    }
    // The avatar's thumbnail path becomes the profile's icon path, which showHeader falls back to
    // when no album is stored.
    if (!userPhotos_->empty() && !userPhotos_->front()->photoPath.isEmpty())
        userInfoDicy_.insert(NoteKey::IconPath, userPhotos_->front()->photoPath);

    // The record keeps raw pointers into these UTF-8 buffers, so they are held as locals that
    // outlive the SetOwnUserInfo call. Empty values are passed as null.
    const auto utf8 = [this](const char* key) { return text(userInfoDicy_, key).toUtf8(); };
    const QByteArray nickname = utf8(NoteKey::NickName), province = utf8(NoteKey::Province),
                     city = utf8(NoteKey::City), sex = utf8(NoteKey::Sex),
                     birthday = utf8(NoteKey::Brithday), signature = utf8(NoteKey::Signature);
    const QByteArray avatarHash =
        userPhotos_->empty() ? QByteArray() : userPhotos_->front()->photoHash.toUtf8();
    const auto orNull = [](const QByteArray& bytes) {
        return bytes.isEmpty() ? nullptr : bytes.constData();
    };
    UserInfoRecord record;
    record.nickname = orNull(nickname);
    record.avatarHash = orNull(avatarHash);
    // A province equal to the city is left out, matching how the city row shows it.
    record.province = province != city ? orNull(province) : nullptr;
    record.city = orNull(city);
    record.sex = orNull(sex);
    record.birthday = orNull(birthday);
    record.signature = orNull(signature);
    QStringList order;
    // Real photos go out in album order with hash and file size as strings; the same hash order is
    // stored locally after success.
    for (const auto& photo : *userPhotos_) {
        if (photo->isAddObjectBtn)
            continue;
        order << photo->photoHash;
        record.photos.emplace_back(
            photo->photoHash.toStdString(),
            QString::number(photo->photoFileSize.toLongLong()).toStdString());
    }
    // A nonzero result writes nothing locally and sends the screen back to edit mode.
    if (services_.client.SetOwnUserInfo(&record) != 0) {
        keepEditForRetry();
        return;
    }
    services_.writer.writeAlbumOrder(currentJid(), order);
    services_.writer.writeProfile(userInfoDicy_);
    showViewModeButtons();
    if (haveNickName_)
        services_.session.ownNicknamePublished(text(userInfoDicy_, NoteKey::NickName));
    if (uploadView_) {
        uploadView_->setCustomView(new uikit::ImageView(uikit::Image::named("37x-Checkmark.png")));
        uploadView_->setMode(ProgressHUD::CustomView);
        uploadView_->setLabelText(localizedText("UploadAvatarSucc"));
        uploadView_->disappearedAfterTime(kHudDelay, true);
    }
    tableview_->reloadData();
    // A screen not opened from settings closes itself after a successful save.
    if (!pushFromSettingView_ && navigationController() != nullptr)
        navigationController()->popViewControllerAnimated(true);
}

void UserInfoViewController::keepEditForRetry() {
    // The HUD goes at once and an alert explains the failure. The screen returns to edit mode with
    // Save, and a Cancel button is created only if view mode had removed it.
    if (uploadView_)
        uploadView_->hide(false);
    showAlert(localizedText("PublishProfileFailed"));
    isEdit_ = true;
    header_->setIsEdit(true);
    showEditModeButtons();
    if (!leftButton_) {
        leftButton_ =
            new uikit::BarButtonItem(localizedText("Cancel"), uikit::BarButtonItem::Style::Plain,
                                     [this] { cancelPhotoUpload(); });
        navigationItem()->setLeftBarButtonItem(leftButton_);
    }
    tableview_->reloadData();
}

void UserInfoViewController::showAlert(const QString& message) {
    // Only one alert stays up: an earlier one is dismissed as if cancelled.
    if (alert_)
        alert_->dismissWithClickedButtonIndex(alert_->cancelButtonIndex(), false);
    alert_ =
        new uikit::AlertView(localizedText("AlertTitle"), message, nullptr, localizedText("Done"));
    alert_->show(view());
}

void UserInfoViewController::hudWasHidden() {
    // Runs when the HUD has finished hiding. Its delegate is cleared and the HUD is deleted later;
    // the null pointer makes the next save create a fresh HUD.
    if (uploadView_) {
        uploadView_->setDelegate(nullptr);
        uploadView_->hide(false);
        uploadView_->deleteLater();
    }
    uploadView_ = nullptr;
}
