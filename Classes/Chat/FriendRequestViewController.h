#pragma once

#include <QDateTime>
#include <QPointer>
#include <QSet>
#include <QString>

#include <functional>
#include <memory>

#include "Classes/Widgets/ProgressHUDDelegate.h"
#include "Classes/Chat/Cells/CQLinkTextViewDelegate.h"
#include "Classes/Chat/ChatScreenCore.h"
#include "Classes/Chat/Input/HPGrowingTextViewDelegate.h"
#include "Classes/Chat/Input/InputMoreViewDelegate.h"
#include "Classes/Chat/SendImageControllerDelegate.h"
#include "Classes/Support/SystemAccount.h"
#include "platform/coredata/ManagedObject.h"
#include "platform/uikit/ActionSheetDelegate.h"
#include "platform/uikit/TableViewDataSource.h"
#include "platform/uikit/TableViewDelegate.h"
#include "platform/uikit/ViewController.h"

class FriendRequestWriter;
class ChatHistoryRows;
class ChatMessageBaseCell;
class ChatLayoutMover;
class IXmppClient;
class VoiceClipPlayer;
class InputMoreView;
class ProgressHUD;
class TextInputView;
namespace foundation {
struct Notification;
}
namespace uikit {
class Button;
class ImagePickerController;
class TableView;
}  // namespace uikit

// The conversation of the system account ("10000"): the friend requests received, answered
// first, then the account's messages with date rows, then the requests still waiting, each
// with an accept and a refuse button. Accepting asks the core to befriend the requester and
// waits for the roster's answer; refusing stays on this device. What the user writes here is
// kept on the device only. Leaving the screen puts the number of waiting requests on the
// conversation list's row of the account.
class FriendRequestViewController : public uikit::ViewController,
                                    public uikit::TableViewDataSource,
                                    public uikit::TableViewDelegate,
                                    public ProgressHUDDelegate,
                                    public CQLinkTextViewDelegate,
                                    public HPGrowingTextViewDelegate,
                                    public InputMoreViewDelegate,
                                    public SendImageControllerDelegate,
                                    public uikit::ActionSheetDelegate {
    Q_OBJECT

  public:
    // The account's address, under which its texts are stored.

    // Tags of the cover over the table while typing and the delete toolbar (the input bar has
    // TextInputView::ChatScreenTag).
    static constexpr int DeleteToolbarTag = ChatScreenCore::kDeleteToolbarTag;
    static constexpr int CoverTag = 500;

    // One row of the table after the top row: a date, a message or a friend request.
    struct Row {
        QDateTime date;                   // a date row when `object` is null
        coredata::ConstObjectPtr object;  // MessageTabel or FriendRequestTable
        bool isDate() const { return !object; }
        bool isRequest() const;
    };

    // `services` and `requests` (where the user's answers to requests are stored) outlive the
    // screen.
    FriendRequestViewController(ChatServices services, FriendRequestWriter& requests,
                                QObject* parent = nullptr);
    ~FriendRequestViewController() override;

    QString dialogueJid = QString::fromLatin1(SystemAccountNumber);
    QString dialogueName;
    // The unread count when opened (set by the opener; not read here).
    int helperNewMessage = 0;

    // The rows after the top row, as shown.
    const QList<Row>& rows() const { return msgArray_; }
    uikit::TableView* tableView() const { return tableView_; }
    TextInputView* inputView() const { return inputView_; }
    ProgressHUD* waitingView() const { return waitingView_; }
    InputMoreView* inputMoreView() const { return inputMoreView_; }
    VoiceClipPlayer& voicePlayer() const { return core_->player(); }
    // The rows marked for deletion while editing.
    const coredata::ConstObjectList& markedRows() const { return core_->marked(); }

    // The buttons of the request in table row `row` (top row 0).
    void acceptFriendRequest(int row);
    void refuseFriendRequest(int row);
    // Editing: the edit button, a tap on a row while editing, the delete button, cancel, and
    // the clear-all sheet's "Done" (messages and every request go).
    void editMessageRecord();
    void deleteMessage();
    void deleteCancel();
    void clearAllMessage();
    void clearAllConfirmed();
    // The bubble of the voice clip or picture in table row `row`.
    void playVoice(int row);
    void showImageDetail(int row);
    // The input bar's more button.
    void inputImageOrVoice();
    // The roster's answer (HandlerRosterRecvNotification's userInfo).
    void friendRelationshipChange(const QVariantMap& info);
    // A save of the store's main context (its did-save notice's userInfo).
    void updateTableWithFriendRequestChange(const QVariantMap& changes);
    // A message stored for this conversation (UpDateMessageNotification's userInfo).
    void recvMessage(const QVariantMap& info);

    int numberOfRowsInSection(uikit::TableView& tableView, int section) override;
    uikit::TableViewCell* cellForRow(uikit::TableView& tableView,
                                     const uikit::IndexPath& indexPath) override;
    double heightForRow(uikit::TableView& tableView, const uikit::IndexPath& indexPath) override;
    void didSelectRow(uikit::TableView& tableView, const uikit::IndexPath& indexPath) override;
    uikit::CellEditingStyle editingStyleForRow(uikit::TableView& tableView,
                                               const uikit::IndexPath& indexPath) override;
    void hudWasHidden() override;
    void didSelectLink(const QString& link, CQLinkTextView* view) override;
    bool growingTextViewShouldReturn(HPGrowingTextView& view) override;
    void recordVioceComplete(const QString& fileName) override;
    void sendRecordStatus(int status) override;
    void showCamera() override;
    void showPhotoLibrary() override;
    void backToMainButton() override;
    void sendImageFile(const QString& imagePath, const QString& preViewPath) override;
    void growingTextViewWillChangeHeight(HPGrowingTextView& view, double height) override;
    void actionSheetClickedButtonAtIndex(uikit::ActionSheet* sheet, int index) override;

  protected:
    void loadView() override;
    void viewDidLoad() override;
    void viewWillAppear(bool animated) override;
    void viewDidAppear(bool animated) override;
    void viewWillDisappear(bool animated) override;

  private:
    void observeNotifications();
    void loadRows();
    void rebuildRows();
    void appendHistoryTail(int before);
    void showOwn(int historyCountBefore);
    void keyboardWillShow(const QVariantMap& info);
    void keyboardWillHide();
    void coverWhileBottomCovered();
    void hideDeleteToolbar();
    void pickPicture(bool camera);
    void pickedPicture(const QVariantMap& info);
    void reloadAndScroll();
    uikit::TableViewCell* topCell(uikit::TableView& tableView);
    uikit::TableViewCell* requestCell(uikit::TableView& tableView, const Row& row);
    uikit::TableViewCell* messageCell(uikit::TableView& tableView, const Row& row, int tableRow);
    void showEditingState(ChatMessageBaseCell& cell, const coredata::ConstObjectPtr& object);
    const Row* rowAt(int tableRow) const;
    int tableRowOf(const coredata::ConstObjectPtr& object) const;
    int tableRowOf(const uikit::TableViewCell* cell) const;
    void showWaitingView(const QString& label);
    void checkFriendInfo(int tableRow);
    void updateSystemContact();

    std::unique_ptr<ChatScreenCore> core_;
    FriendRequestWriter& requests_;
    uikit::TableView* tableView_ = nullptr;
    TextInputView* inputView_ = nullptr;
    InputMoreView* inputMoreView_ = nullptr;
    uikit::View* cover_ = nullptr;
    std::unique_ptr<ChatLayoutMover> mover_;
    QPointer<uikit::ImagePickerController> imagePicker_;
    uikit::Button* eidtMessageBtn_ = nullptr;
    uikit::Button* checkInfo_ = nullptr;
    QPointer<ProgressHUD> waitingView_;
    QList<Row> msgArray_;
    // The request last accepted or refused (kept as the object: rows may move meanwhile).
    coredata::ConstObjectPtr selected_;
    // Requesters whose acceptance went out and whose roster answer has not come.
    QSet<QString> awaitingAnswer_;
    bool isShowImageView_ = false;
};
