// The chat screen's history over a real database file: paging with the more-history button,
// date rows, read marks, deleting in the editing mode, and what it leaves for the list.
#include <functional>
#include <utility>
#include <vector>

#include "Classes/Store/ChatMessageCodes.h"
#include "Classes/Support/HandPhoneNumber.h"
#include "Classes/Chat/Input/HPGrowingTextView.h"
#include "Classes/Chat/Input/TextInputView.h"
#include "platform/uikit/ActionSheet.h"
#include "platform/uikit/BarButtonItem.h"
#include "platform/uikit/Button.h"
#include "platform/uikit/NavigationItem.h"
#include "platform/uikit/TableViewCell.h"
#include "tests/Classes/Chat/SingleChatScreenTest.h"
#include "tests/support/ui/Screenshot.h"

namespace {

class SingleChatHistoryTest : public SingleChatScreenTest {
  protected:
    void texts(int count) {
        for (int i = 0; i < count; ++i)
            message(kPeer, now.addSecs(-3600 + 60 * i), {{"MessageText", QString("m%1").arg(i)}});
    }
    int messagesShown() const { return int(chat->history().messages().size()); }
};

// 15 stored show without the more-history button and a 40-point top row; 16 show 15 with the
// button and an 80-point row, and a tap on it loads the last one and takes the button away.
TEST_F(SingleChatHistoryTest, TheMoreHistoryButtonPagesTheRest) {
    struct Case {
        int stored;
        std::vector<int> shown;
    };
    for (const Case& c : {Case{15, {15}}, Case{16, {15, 16}}, Case{31, {15, 30, 31}}}) {
        SCOPED_TRACE(c.stored);
        db().cleanMessageWithPredicate({});
        texts(c.stored);
        open();
        for (size_t load = 0; load < c.shown.size(); ++load) {
            EXPECT_EQ(messagesShown(), c.shown[load]);
            const bool more = load + 1 < c.shown.size();
            EXPECT_EQ(named("chatMoreHistoryButton") != nullptr, more);
            EXPECT_EQ(chat->tableView()->rectForRow({0, 0}).height(), more ? 80 : 40);
            if (more)
                tap(named("chatMoreHistoryButton"));
        }
        EXPECT_EQ(shownRows().last(), QString("m%1").arg(c.stored - 1));
        leave();
    }
}

// The edit button marks messages with taps; delete removes them from the store with the date
// rows they leave alone; the rest of the history still pages in whole.
TEST_F(SingleChatHistoryTest, DeletingInTheEditingModeCleansUpDateRows) {
    texts(16);  // m0 is paged out
    message(kPeer, now.addSecs(-60), {{"MessageText", "late"}});
    open();
    ASSERT_EQ(shownRows().mid(shownRows().size() - 3), (QStringList{"m15", "D", "late"}));
    EXPECT_TRUE(chat->editButton()->isEnabled());
    tap(named("chatEditButton"));
    EXPECT_FALSE(chat->editButton()->isEnabled());
    ASSERT_NE(named("chatDeleteButton"), nullptr);
    EXPECT_TRUE(chat->tableView()->isEditing());

    const int lateRow = chat->tableRowOf(chat->history().messages().back());
    const int m15Row = lateRow - 2;
    for (int row : {lateRow, m15Row, m15Row})  // the second tap on m15 unmarks it
        chat->didSelectRow(*chat->tableView(), {0, row});
    chat->didSelectRow(*chat->tableView(), {0, lateRow - 1});  // a date row: ignored
    ASSERT_EQ(chat->deleteArray().size(), 1u);
    tap(named("chatDeleteButton"));

    EXPECT_FALSE(chat->tableView()->isEditing());
    EXPECT_EQ(shownRows().last(), "m15") << "the date row of the deleted message goes with it";
    tap(named("chatMoreHistoryButton"));
    EXPECT_EQ(shownRows().mid(0, 3), (QStringList{"D", "m0", "m1"}));
    db().resetDBManager();
    std::optional<coredata::ObjectList> rows;
    std::optional<DBManager::Error> error;
    db().findObjectsInEntityWithPredicate(MessageTabel::EntityName, {}, rows, error);
    EXPECT_EQ(rows->size(), 16u);
}

TEST_F(SingleChatHistoryTest, ClearingAllEmptiesTheConversation) {
    texts(20);
    open();
    tap(named("chatEditButton"));
    chat->clearAllMessage();
    auto* sheet = named<uikit::ActionSheet>("chatClearAllSheet");
    ASSERT_NE(sheet, nullptr);
    chat->actionSheetClickedButtonAtIndex(sheet, sheet->destructiveButtonIndex());
    EXPECT_TRUE(chat->history().isEmpty());
    EXPECT_EQ(named("chatMoreHistoryButton"), nullptr);
    EXPECT_FALSE(chat->editButton()->isEnabled());
    EXPECT_FALSE(chat->tableView()->isEditing());
    std::optional<coredata::ObjectList> rows;
    std::optional<DBManager::Error> error;
    db().findObjectsInEntityWithPredicate(MessageTabel::EntityName, {}, rows, error);
    EXPECT_TRUE(rows->empty());
}

// The editing mode takes the bar's right side for its cancel button; each way out of it (cancel,
// delete, clear all) gives the call button back.
TEST_F(SingleChatHistoryTest, EveryWayOutOfTheEditingModeGivesTheCallButtonBack) {
    const auto rightButtonName = [this] {
        uikit::BarButtonItem* item = chat->navigationItem()->rightBarButtonItem();
        return item && item->customView() ? item->customView()->objectName() : QString();
    };
    const std::vector<std::pair<const char*, std::function<void()>>> waysOut = {
        {"cancel", [this] { chat->deleteCancel(); }},
        {"delete",
         [this] {
             chat->didSelectRow(*chat->tableView(),
                                {0, chat->tableRowOf(chat->history().messages().back())});
             tap(named("chatDeleteButton"));
         }},
        {"clear all",
         [this] {
             chat->clearAllMessage();
             auto* sheet = named<uikit::ActionSheet>("chatClearAllSheet");
             ASSERT_NE(sheet, nullptr);
             chat->actionSheetClickedButtonAtIndex(sheet, sheet->destructiveButtonIndex());
         }},
    };
    for (const auto& [way, leave] : waysOut) {
        SCOPED_TRACE(way);
        db().cleanMessageWithPredicate({});
        texts(3);
        open();
        ASSERT_EQ(rightButtonName(), "chatCallButton");
        tap(named("chatEditButton"));
        ASSERT_NE(rightButtonName(), "chatCallButton");
        leave();
        EXPECT_FALSE(chat->tableView()->isEditing());
        EXPECT_EQ(rightButtonName(), "chatCallButton");
        this->leave();
    }
}

// While it is up the writers post to it; leaving hands the last message to the list and
// clears the unread count. A sub-screen of its own (the profile) keeps it open.
TEST_F(SingleChatHistoryTest, OpeningAndLeavingTellTheHubAndTheList) {
    peer(0, true, {{"NewMessageCount", 2}, {"RecentContacts", false}});
    message(kPeer, now.addSecs(-10), {{"MessageText", "hello"}, {"MessageStatus", 5}});
    open();
    links.onShowFriendInfo = [this](uikit::NavigationController*, const QString&, int) {
        navigation->pushViewController(new uikit::ViewController(), false);
    };
    EXPECT_EQ(onScreen.jid(), kPeer);
    tap(named("chatFriendInfoButton"));
    EXPECT_EQ(onScreen.jid(), kPeer);
    navigation->popViewControllerAnimated(false);
    EXPECT_EQ(onScreen.jid(), kPeer);
    EXPECT_TRUE(chat->isLeaveChatView());
    leave();
    EXPECT_TRUE(onScreen.isEmpty());
    db().resetDBManager();
    std::optional<coredata::ObjectList> rows;
    std::optional<DBManager::Error> error;
    db().findObjectsInEntityWithPredicate(ContactsTable::EntityName, {}, rows, error);
    ASSERT_EQ(rows->size(), 1u);
    const auto contact = rows->front();
    EXPECT_EQ(contact->value("LastMessage").toString(), "hello");
    EXPECT_EQ(contact->value("NewMessageCount").toLongLong(), 0);
    EXPECT_TRUE(contact->value("RecentContacts").toBool());
    EXPECT_EQ(contact->value("LastTimeOnline").toDateTime(), now);
}

// The text field can change its height before its screen has built the parts that follow it
// (in a font whose line is not the field's first height): the screen ignores such a change,
// and opens with the input bar at the bottom.
TEST_F(SingleChatHistoryTest, AHeightChangeBeforeTheScreenIsBuiltChangesNothing) {
    SingleChatViewController unbuilt(ChatServices{client, *writer, *sender,
                                                  DBManager::sharedDBManager(), folders, onScreen,
                                                  links, links, links});
    HPGrowingTextView field(QRectF(0, 0, 198, 34));
    field.setDelegate(&unbuilt);
    field.setText(QStringLiteral("two\nlines"));
    EXPECT_FALSE(unbuilt.isViewLoaded());

    open();
    const QRectF bar = chat->inputBar()->frame();
    EXPECT_EQ(bar, QRectF(0, 372, 320, 44));
    EXPECT_EQ(chat->tableView()->frame().bottom(), bar.top());
}

}  // namespace

namespace {

// The service's news account has no call button and no profile; short or odd addresses open
// like any other.
TEST_F(SingleChatHistoryTest, TheNewsAccountAndOddAddresses) {
    HandPhoneNumber::setStockNewsNumber("10086");
    message("10086@host", now, {{"MessageText", "news"}});
    int profiles = 0;
    open("10086@host");
    links.onShowFriendInfo = [&](uikit::NavigationController*, const QString&, int) { ++profiles; };
    EXPECT_EQ(named("chatCallButton"), nullptr);
    EXPECT_TRUE(named("chatFriendInfoButton")->isHidden());
    chat->checkFriendInfo();
    EXPECT_EQ(profiles, 0);
    EXPECT_EQ(shownRows(), (QStringList{"D", "news"}));
    HandPhoneNumber::setStockNewsNumber({});

    for (const QString& jid : {QString("1@h"), QString("x"), QString()}) {
        SCOPED_TRACE(jid.toStdString());
        open(jid);
        EXPECT_NE(named("chatCallButton"), nullptr);
        chat->sendVibrate();
        chat->sendText("hi");
        EXPECT_EQ(chat->history().messages().size(), 2u);
        leave();
        db().cleanMessageWithPredicate({});
    }
}

}  // namespace
