#pragma once

#include <QTest>

#include <memory>
#include <vector>

#include "Classes/Store/ContactsTable.h"
#include "Classes/Store/ConversationOnScreen.h"
#include "Classes/Store/MessageSender.h"
#include "Classes/Store/MessageWriter.h"
#include "Classes/Chat/SingleChatViewController.h"
#include "core/CXmppClient.h"
#include "core/OfflineFileInfo.h"
#include "platform/foundation/Clock.h"
#include "platform/uikit/NavigationController.h"
#include "platform/uikit/TableView.h"
#include "platform/uikit/View.h"
#include "tests/Classes/Chat/ChatStoreTest.h"
#include "tests/support/ScreenLinks.h"
#include "tests/support/FixedStoreSession.h"

// The core without a session, noting what the chat screen hands it; each send answers
// `result` (0 unless a test sets it). Voice clips are encoded for real.
class RecordingClient : public CXmppClient {
  public:
    struct Call {
        std::string
            what;  // "text", "file", "state", "vibrate", "cancel", "download", "photo", "abort"
        std::string to;
        std::string value;  // text, path or code
        std::string hash;
        int kind = 0;
    };
    int SendChatText(const char* to, const char* text) override {
        return note({"text", to, text, {}, 0});
    }
    int SendFile(const char* to, const char* path, int kind, const char* hash) override {
        return note({"file", to, path, hash ? hash : "", kind});
    }
    int SendChatState(const char* to, int kind, const char* /*hash*/) override {
        return note({"state", to, std::to_string(kind), {}, kind});
    }
    int SendVibrate(const char* to) override { return note({"vibrate", to, {}, {}, 0}); }
    int CancelFileSend(const char* to, const char* path) override {
        return note({"cancel", to, path, {}, 0});
    }
    int DownloadFile(const OfflineFileInfo* file, int /*flag*/) override {
        return note({"download", file->from, file->name, file->hash, file->kind});
    }
    int DownloadPhoto(const char* jid, const char* hash, unsigned int size, int flag) override {
        return note({"photo", jid, std::to_string(size), hash, flag});
    }
    int AbortFileReceive(const char* hash) override {
        return note({"abort", {}, {}, hash ? hash : "", 0});
    }
    // The chat-state codes sent, in order.
    std::vector<int> states() const {
        std::vector<int> codes;
        for (const Call& call : calls)
            if (call.what == "state")
                codes.push_back(call.kind);
        return codes;
    }
    std::vector<Call> callsOf(const std::string& what) const {
        std::vector<Call> found;
        for (const Call& call : calls)
            if (call.what == what)
                found.push_back(call);
        return found;
    }

    std::vector<Call> calls;
    int result = 0;

  private:
    int note(Call call) {
        calls.push_back(std::move(call));
        return result;
    }
};

// The chat screen pushed on a navigation controller in a window of the phone's size, over a
// fresh database, with the clock standing still until a test moves it.
class SingleChatScreenTest : public ChatStoreTest {
  protected:
    static inline const QString kPeer = QStringLiteral("13800000001@host");

    void SetUp() override {
        ChatStoreTest::SetUp();
        foundation::Clock::setSource([this] { return now; });
        writer = std::make_unique<MessageWriter>(client, folders, storeSession);
        sender = std::make_unique<MessageSender>(client, folders);
        links.onLoginAgain = [this] { ++loginAgainCalls; };
    }
    void TearDown() override {
        delete navigation;
        delete host;
        sender.reset();
        writer.reset();
        onScreen.clear();
        foundation::Clock::setSource({});
        ChatStoreTest::TearDown();
    }

    // The peer's contact row.
    coredata::ManagedObjectPtr peer(int onlineStatus, bool friends = true,
                                    const QVariantMap& extra = {}) {
        QVariantMap values{
            {"UserJid", kPeer},     {"PhoneNumber", "13800000001"}, {"NickName", "Li Lei"},
            {"IsFriends", friends}, {"OnlineStatus", onlineStatus}, {"RecentContacts", true},
            {"NewMessageCount", 0}};
        for (auto it = extra.begin(); it != extra.end(); ++it)
            values.insert(it.key(), it.value());
        return db().insertNewRecodeToTable(ContactsTable::EntityName, values);
    }

    // Opens the chat with the peer.
    SingleChatViewController& open(const QString& jid = kPeer) {
        delete navigation;
        delete host;
        host = new uikit::View(QRectF(0, 0, 320, 460));
        root = new uikit::ViewController();
        root->setTitle("Mireval");
        navigation = new uikit::NavigationController(root);
        navigation->showInHost(host);
        host->show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(host));
        chat = new SingleChatViewController(ChatServices{client, *writer, *sender,
                                                         DBManager::sharedDBManager(), folders,
                                                         onScreen, links, links, links});
        chat->setDialogueJid(jid);
        chat->setDialogueName("Li Lei");
        navigation->pushViewController(chat, false);
        chat->tableView()->layoutIfNeeded();
        return *chat;
    }
    // Leaves the chat for the list.
    void leave() { navigation->popViewControllerAnimated(false); }

    // A widget of the screen by its name, the `index`th when several share it.
    template <typename Widget = QWidget>
    Widget* named(const QString& name, int index = 0) {
        const auto found = host->findChildren<Widget*>(name);
        return index < found.size() ? found[index] : nullptr;
    }
    void tap(QWidget* widget) {
        ASSERT_NE(widget, nullptr);
        QTest::mouseClick(widget, Qt::LeftButton, {}, widget->rect().center());
    }

    // Row texts of the table below its top row: "D" for a date row, else the message's text.
    QStringList shownRows() const {
        QStringList list;
        for (const auto& row : chat->history().rows())
            list << (row.isDate() ? QString("D") : row.message->value("MessageText").toString());
        return list;
    }

    QDateTime now{QDate(2026, 5, 4), QTime(12, 0), Qt::UTC};
    RecordingClient client;
    mireval::test::FixedStoreSession storeSession;
    std::unique_ptr<MessageWriter> writer;
    std::unique_ptr<MessageSender> sender;
    mireval::test::ScreenLinks links;
    int& networkStatus = links.status;
    int loginAgainCalls = 0;
    uikit::View* host = nullptr;
    uikit::ViewController* root = nullptr;
    uikit::NavigationController* navigation = nullptr;
    SingleChatViewController* chat = nullptr;
};
