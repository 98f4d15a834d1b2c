#pragma once

#include <QHash>

#include <QImage>
#include <QPointer>
#include <QString>
#include <QVariantMap>

#include <functional>

#include "Classes/Bridges/UserSex.h"
#include "Classes/Store/StoreQueries.h"
#include "Classes/Widgets/CitySelectProtocol.h"
#include "Classes/Profile/NickOrEmailViewControllerDelegate.h"
#include "Classes/Profile/SignatureControllerDelegate.h"
#include "Classes/Profile/UserInfoViewDelegate.h"
#include "Classes/Profile/UserInfoView.h"
#include "Classes/Profile/UserPhotoAlbum.h"
#include "Classes/Widgets/CustemSectionAndRowTableViewDelegate.h"
#include "Classes/Widgets/ProgressHUD.h"
#include "Classes/Widgets/ProgressHUDDelegate.h"
#include "platform/uikit/ActionSheet.h"
#include "platform/uikit/ActionSheetDelegate.h"
#include "platform/uikit/AlertView.h"
#include "platform/uikit/BarButtonItem.h"
#include "platform/uikit/DatePicker.h"
#include "platform/uikit/ImagePickerController.h"
#include "platform/uikit/TableView.h"
#include "platform/uikit/TableViewDataSource.h"
#include "platform/uikit/TableViewDelegate.h"
#include "platform/uikit/ViewController.h"

class AccountFolders;
class IXmppClient;
class OwnProfileWriter;
class SessionLink;
namespace foundation {
struct Notification;
}

// What the hub hands the own profile screen.
struct ProfileServices {
    IXmppClient& client;
    OwnProfileWriter& writer;
    StoreQueries store;
    const AccountFolders& folders;  // the album's pictures are kept there
    // The own number and the service's domain, read when used; told of the published nickname,
    // and of the screen coming on screen or leaving it.
    SessionLink& session;
};

// The own profile: the header with avatar, nickname, signature and album, and the rows account,
// sex, birthday and area. In edit mode the fields open their editors, photos are added from a
// picture file, reordered and deleted in the header; Save uploads the new photos, then publishes
// the profile and the album's order. A publication that fails is told to the user and leaves
// the edit as it was, so that Save can try again.
class UserInfoViewController : public uikit::ViewController,
                               public uikit::TableViewDataSource,
                               public uikit::TableViewDelegate,
                               public uikit::ActionSheetDelegate,
                               public SignatureControllerDelegate,
                               public CitySelectProtocol,
                               public NickOrEmailViewControllerDelegate,
                               public ProgressHUDDelegate,
                               public CustemSectionAndRowTableViewDelegate,
                               public UserInfoViewDelegate {
    Q_OBJECT

  public:
    static constexpr int PhotosMaxCount = 8;
    static constexpr int ThumbnailSide = 156;
    static constexpr int DateOverlayTag = 103;
    static constexpr int DragHintTag = 104;
    enum Row { AccountRow, SexRow, BirthdayRow, CityRow, RowCount };

    explicit UserInfoViewController(ProfileServices services, QObject* parent = nullptr);
    ~UserInfoViewController() override;

    // Set before the view loads: edit mode at once (Save pops the screen), opened from the
    // settings or the More tab (view mode with Edit), mark empty required rows in red.
    bool isEdit() const { return isEdit_; }
    void setIsEdit(bool edit) { isEdit_ = edit; }
    void setPushFromSettingView(bool fromSettings) { pushFromSettingView_ = fromSettings; }
    void setShowDetailInfoAlert(bool show) { showDetailInfoAlert_ = show; }

    const QVariantMap& userInfoDicy() const { return userInfoDicy_; }
    const UserPhotoAlbumPtr& userPhotos() const { return userPhotos_; }
    // The chosen UserSex; SexNotGiven until one is chosen.
    int sexSetting() const { return sexSetting_; }
    int needUploadCount() const { return needUploadCount_; }
    QString currentJid() const;

    uikit::TableView* tableView() const { return tableview_; }
    UserInfoView* headerView() const { return header_; }
    uikit::BarButtonItem* rightButton() const { return rightButton_; }
    uikit::BarButtonItem* leftButton() const { return leftButton_; }
    // The alert on screen (a repeated photo, a failed publication), null when none.
    uikit::AlertView* alert() const { return alert_; }
    uikit::ActionSheet* actionSheet() const { return actionSheet_; }
    uikit::DatePicker* datePicker() const { return datePicker_; }
    uikit::ImagePickerController* imagePicker() const { return imagePicker_; }
    ProgressHUD* uploadView() const { return uploadView_; }

    // Bar buttons: Edit enters edit mode, Save saves, Cancel leaves edit mode unsaved.
    void editUserInfo();
    void editDone();
    void cancelPhotoUpload();
    // Opens the picture picker (edit mode).
    void addNewPhoto() override;
    // A picked picture: its thumbnail and full-size files are written on a worker thread, then
    // it joins the album (unless a photo with its hash is there already).
    void addPickedImage(const QImage& image);
    // Opens the birthday picker; its buttons set the birthday or close it.
    void createBirthdayEditView();
    void setDateDone();
    void setDateCancel();

    // Editors and choices coming back.
    void checkPhotoDetailWithEidt(int index, bool isEdit) override;
    void SaveData(const QString& text, int mark) override;
    void saveSignature(const QString& text) override;
    void didSelectProvince(const QString& province, const QString& city) override;
    void selectRowAtIndexPath(CustemSectionAndRowTableView& list,
                              const uikit::IndexPath& indexPath) override;
    void actionSheetClickedButtonAtIndex(uikit::ActionSheet* sheet, int index) override;
    void hudWasHidden() override;

    int numberOfRowsInSection(uikit::TableView&, int) override { return RowCount; }
    uikit::TableViewCell* cellForRow(uikit::TableView& tableView,
                                     const uikit::IndexPath& indexPath) override;
    double heightForRow(uikit::TableView&, const uikit::IndexPath&) override { return 40; }
    void didSelectRow(uikit::TableView& tableView, const uikit::IndexPath& indexPath) override;

  protected:
    void loadView() override;
    void viewDidLoad() override;
    void viewWillAppear(bool animated) override;
    void viewWillDisappear(bool animated) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

  private:
    void loadAlbum();
    void showHeader();
    void showAlbum();
    void checkAvatar();
    void editUserNickName();
    void editSignature();
    void updateIcon(const QString& thumbnail, const QString& fullSize);
    void showUploadProgress(const QString& path, qint64 sent, qint64 size);
    void handlerPhotoEvent(const foundation::Notification& notice);
    void settingUserInfo();
    // The save could not be published: the user is told and edit mode comes back as it was.
    void keepEditForRetry();
    void showFailure();
    void showViewModeButtons();
    void showEditModeButtons();
    void closeDatePicker();
    void showAlert(const QString& message);
    void pushScreen(uikit::ViewController* screen);
    static QString localizedText(const char* key);

    ProfileServices services_;
    bool isEdit_ = false;
    bool pushFromSettingView_ = false;
    bool showDetailInfoAlert_ = false;
    QVariantMap userInfoDicy_;
    UserPhotoAlbumPtr userPhotos_ = std::make_shared<UserPhotoAlbum>();
    int sexSetting_ = SexNotGiven;
    // Bytes sent and size of each photo the save uploads, by its full-size file.
    QHash<QString, std::pair<qint64, qint64>> uploadProgress_;
    int needUploadCount_ = 0;
    int currentSelectPhoto_ = -1;
    bool haveNickName_ = false;
    QPointer<uikit::TableView> tableview_;
    QPointer<UserInfoView> header_;
    QPointer<uikit::BarButtonItem> rightButton_;
    QPointer<uikit::BarButtonItem> leftButton_;
    QPointer<uikit::AlertView> alert_;
    QPointer<uikit::ActionSheet> actionSheet_;
    QPointer<uikit::DatePicker> datePicker_;
    QPointer<uikit::ImagePickerController> imagePicker_;
    QPointer<ProgressHUD> uploadView_;
};
