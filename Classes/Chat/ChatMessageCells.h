#pragma once

#include <QString>

#include <memory>
#include <unordered_map>

#include "platform/coredata/ManagedObject.h"
#include "platform/uikit/Image.h"

class ChatScreenCore;
class TextMessageCell;
class QWidget;
namespace uikit {
class TableView;
class TableViewCell;
}  // namespace uikit

// The message cells of a chat table, alike on every chat screen: a cell of each message's kind
// (text, picture, voice clip, web page) with its delivery status, upload progress, resend and
// cancel buttons, the clip that plays, and the check marks while the table edits; row heights
// measured once per message and status. The screen says where the cells' buttons lead and
// which picture each sender shows. Main thread only.
class ChatMessageCells {
  public:
    // Tags of a picture cell's accessory button: what it does.
    enum AccessoryTag { CancelUpload = 0, ResendFile = 4, DownloadAgain = 9 };

    // The screen: where the cells' buttons lead and which picture each sender shows.
    class Owner {
      public:
        // A tap on a picture's bubble, a clip's bubble, a resend button and a picture's
        // accessory button (by its tag).
        virtual void showImageDetail(const coredata::ConstObjectPtr& message) = 0;
        virtual void playVoice(const coredata::ConstObjectPtr& message) = 0;
        virtual void resendMessage(const coredata::ConstObjectPtr& message) = 0;
        virtual void handleImageMessage(const coredata::ConstObjectPtr& message, int tag) = 0;
        // A tap on a sender's picture.
        virtual void checkSender(const coredata::ConstObjectPtr& message) = 0;
        // The picture beside a message, and whether a tap on it does anything.
        virtual uikit::Image avatarOf(const coredata::ConstObjectPtr& message, bool own) = 0;
        virtual bool avatarTappable(const coredata::ConstObjectPtr& message, bool own) = 0;

      protected:
        ~Owner() = default;
    };

    // Cells of the messages of `core`'s history; table row = history index + `firstRow`.
    // `ownTextStatus`: whether an own text shows its delivery status. `owner` outlives them.
    ChatMessageCells(ChatScreenCore& core, int firstRow, bool ownTextStatus, Owner& owner);
    ~ChatMessageCells();
    ChatMessageCells(const ChatMessageCells&) = delete;
    ChatMessageCells& operator=(const ChatMessageCells&) = delete;

    void setTableView(uikit::TableView* tableView) { tableView_ = tableView; }
    // A configured cell for `message` at `row`, reused from `tableView`.
    uikit::TableViewCell* cell(uikit::TableView& tableView, int row,
                               const coredata::ConstObjectPtr& message);
    // The height of `message`'s cell.
    double height(const coredata::ConstObjectPtr& message);
    // Shows `sent` of `size` bytes on `message`'s picture cell at table `row`, when it is a
    // picture on screen.
    void showUploadProgress(const coredata::ConstObjectPtr& message, int row, qint64 sent,
                            qint64 size);
    // The message of the row that holds `view` (a cell's button); null when none.
    coredata::ConstObjectPtr messageOfView(const QWidget* view) const;

  private:
    // A new cell for a message of `type`, wired to the actions when `wired`.
    uikit::TableViewCell* makeCell(qint64 type, bool wired);
    void configure(uikit::TableViewCell* cell, int row, const coredata::ConstObjectPtr& message);
    void showTextResendButton(TextMessageCell* cell, bool shown);

    ChatScreenCore& core_;
    int firstRow_;
    bool ownTextStatus_;
    Owner& owner_;
    uikit::TableView* tableView_ = nullptr;
    // Row heights by message, with the status they were measured at.
    struct KnownHeight {
        std::weak_ptr<const coredata::ManagedObject> message;
        qint64 status;
        double height;
    };
    std::unordered_map<const void*, KnownHeight> heights_;
    // One unshown cell of each message type, configured for each row whose height is measured.
    std::unordered_map<qint64, std::unique_ptr<uikit::TableViewCell>> measuringCells_;
};
