#pragma once

#include <QPointer>
#include <QString>

#include <memory>

#include "Classes/Chat/ChatHistoryRows.h"
#include "Classes/Chat/ChatMessageCells.h"
#include "Classes/Chat/ChatScreenCore.h"
#include "Classes/Chat/Input/HPGrowingTextViewDelegate.h"
#include "Classes/Chat/Input/InputMoreViewDelegate.h"
#include "Classes/Chat/SendImageControllerDelegate.h"
#include "platform/coredata/ManagedObject.h"
#include "platform/uikit/ActionSheetDelegate.h"
#include "platform/uikit/TableViewDataSource.h"
#include "platform/uikit/TableViewDelegate.h"
#include "platform/uikit/ViewController.h"

class ChatLayoutMover;
class InputMoreView;
class TextInputView;
namespace foundation {
class NotificationCenter;
struct Notification;
}  // namespace foundation
namespace uikit {
class Button;
class ImagePickerController;
class TableView;
class View;
}  // namespace uikit

// What the one-to-one and the room chat screens share: the conversation's messages with date
// rows in a table below the screen's own top rows, each message in a cell of its kind, the
// input bar and the more panel moved out of the keyboard's way, texts, pictures, pasted files
// and voice clips sent, clips played, pictures opened, resends, cancelled uploads and upload
// progress, and rows marked while the table edits. A screen with a top row (a user's or a private
// room's) shows there the edit button, which starts the editing mode (delete the marked
// messages, or clear them all), and the more-history button while older messages are stored.
// A screen built on it adds its own top-row button, the pictures beside the messages, what a
// tap on one opens and how it comes and goes.
class ChatViewController : public uikit::ViewController,
                           public uikit::TableViewDataSource,
                           public uikit::TableViewDelegate,
                           public HPGrowingTextViewDelegate,
                           public InputMoreViewDelegate,
                           public SendImageControllerDelegate,
                           public uikit::ActionSheetDelegate,
                           private ChatMessageCells::Owner {
    Q_OBJECT

  public:
    // Rows of the table: the top row holds the screen's own button and the edit button, and
    // the more-history button below them.
    static constexpr double kTopRowHeight = 40;
    static constexpr double kTopRowHeightWithMoreHistory = 80;
    static constexpr int kClearAllSheetTag = 2;

    const ChatHistoryRows& history() const { return core_->history(); }
    uikit::TableView* tableView() const { return tableView_; }
    TextInputView* inputBar() const { return inputBar_; }
    // The more panel, made on first use.
    InputMoreView* getIuputMoreView();
    ChatLayoutMover& layoutMover() { return *mover_; }
    // The table row of a shown message; -1 when it is not shown.
    int tableRowOf(const coredata::ConstObjectPtr& message) const;
    uikit::Button* editButton() const { return editButton_; }
    uikit::Button* moreHistoryButton() const { return moreHistoryButton_; }
    // The editing mode's delete button; null outside the editing mode.
    uikit::Button* deleteButton() const { return deleteButton_; }
    // The messages marked in the editing mode.
    const coredata::ConstObjectList& deleteArray() const { return core_->marked(); }

    // The user's actions, as the cells and the bar call them.
    virtual bool sendText(const QString& text);
    void playVoice(const coredata::ConstObjectPtr& message) override;
    void showImageDetail(const coredata::ConstObjectPtr& message) override;
    // A picture cell's accessory button, by its tag, and a clip's resend button.
    void handleImageMessage(const coredata::ConstObjectPtr& message, int tag) override;
    void resendMessage(const coredata::ConstObjectPtr& message) override;
    void inputImageOrVoice();
    // The top row's buttons and the editing mode's.
    void checkMoreHistory();
    void editMessageRecord();
    void deleteMessage();
    void deleteCancel();
    void clearAllMessage();
    // The answer to the clear-all sheet.
    void actionSheetClickedButtonAtIndex(uikit::ActionSheet* sheet, int index) override;

    // The sender records an upload on its row; the screen shows how far it is.
    void fileSendProgress(const foundation::Notification& notice);

    // Table.
    int numberOfRowsInSection(uikit::TableView& tableView, int section) override;
    uikit::TableViewCell* cellForRow(uikit::TableView& tableView,
                                     const uikit::IndexPath& indexPath) override;
    double heightForRow(uikit::TableView& tableView, const uikit::IndexPath& indexPath) override;
    uikit::CellEditingStyle editingStyleForRow(uikit::TableView& tableView,
                                               const uikit::IndexPath& indexPath) override;
    void didSelectRow(uikit::TableView& tableView, const uikit::IndexPath& indexPath) override;

    // Input bar and more panel.
    void growingTextViewWillChangeHeight(HPGrowingTextView& view, double height) override;
    bool growingTextViewShouldReturn(HPGrowingTextView& view) override;
    void growingTextViewSendCopyFile(HPGrowingTextView& view, const QString& path,
                                     int fileType) override;
    void showCamera() override;
    void showPhotoLibrary() override;
    void backToMainButton() override;
    void recordVioceComplete(const QString& fileName) override;
    void sendRecordStatus(int status) override;
    void sendImageFile(const QString& imagePath, const QString& preViewPath) override;

  protected:
    // `services` outlive the screen; `firstRow`: table rows above the first message (the
    // screen's own top rows). A room's screen names its views "room...", a user's "chat...",
    // and only a user's offers nudges and shows an own text's delivery.
    ChatViewController(ChatServices services, ChatScreenCore::Kind kind, int firstRow,
                       QObject* parent);
    ~ChatViewController() override;

    // Builds the table at `tableFrame`, the input bar and the layout mover into `view`.
    void buildChatViews(uikit::View* view, const QRectF& tableFrame);
    // Builds the top row's edit button.
    void buildEditButton();
    // Loads the latest page, offers the more-history button while older messages are stored,
    // and shows the table from its end.
    void showLatestPage();
    // (Re)registers the screen's observers: its conversation's, upload progress, the keyboard.
    virtual void observeNotifications();
    // The notices of the screen's conversation, registered first.
    virtual void observeConversation(foundation::NotificationCenter& center) = 0;
    // Something changed in the list (sent, received, deleted): the edit button follows.
    void messagesChanged();
    // The keyboard or the more panel came up (`covered`) or went.
    virtual void inputCoverChanged(bool /*covered*/) {}
    // A picker or a picture comes over the screen (`covered`), or the picker went again.
    virtual void otherScreenCovers(bool covered) = 0;
    // The rows above the first message.
    virtual uikit::TableViewCell* topRowCell(uikit::TableView& tableView, int row);
    double topRowHeight(int row) const;
    // The screen's own button, left of the edit button in the top row; none by default.
    virtual uikit::Button* topRowOwnButton() const { return nullptr; }
    // Whether a tap on the more-history button that loaded nothing while older messages are
    // still stored leaves the table as it was.
    virtual bool keepsTableWhenNothingLoaded() const { return false; }
    // The editing mode's toolbar went, and the navigation bar's buttons with it.
    virtual void editingBarHidden() {}
    // The picture beside a message, and whether a tap on it opens the sender's profile.
    uikit::Image avatarOf(const coredata::ConstObjectPtr& message, bool own) override = 0;
    bool avatarTappable(const coredata::ConstObjectPtr& message, bool own) override;
    // The profile of whoever sent `message`.
    void checkSender(const coredata::ConstObjectPtr& message) override = 0;
    void reloadAndScroll();
    void reloadMessage(const coredata::ConstObjectPtr& message);
    void appendOwn(const coredata::ConstObjectPtr& message);

    ChatScreenCore& core() const { return *core_; }

    // Set once the history is loaded: the table shows rows from then on.
    bool loaded_ = false;
    std::unique_ptr<ChatScreenCore> core_;
    // Made by buildChatViews.
    std::unique_ptr<ChatLayoutMover> mover_;
    uikit::TableView* tableView_ = nullptr;
    TextInputView* inputBar_ = nullptr;

  private:
    void hiddenDelToolbar();
    void dropMoreHistoryButton();
    void presentPicker(int sourceType);
    // The name of one of the screen's views, after the screen's kind.
    QString viewName(const char* name) const;

    int firstRow_;
    std::unique_ptr<ChatMessageCells> cells_;
    InputMoreView* inputMoreView_ = nullptr;
    uikit::Button* editButton_ = nullptr;
    uikit::Button* moreHistoryButton_ = nullptr;
    uikit::Button* deleteButton_ = nullptr;
    QPointer<uikit::ImagePickerController> imagePicker_;
};
