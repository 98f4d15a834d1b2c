// The program started on a documents folder with a file it cannot read: the window stays up
// and says what happened, the file is kept beside itself (never written over or removed), and
// what the user agrees to is done. Each case starts from a copy of one home where the account
// logged in and then quit, against the local service.
#include <gtest/gtest.h>

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>

#include <SQLiteCpp/SQLiteCpp.h>
#include <sqlite3.h>

#include <functional>
#include <vector>

#include "Classes/App/MirevalAppDelegate.h"
#include "Classes/App/UnreadableStoreAlert.h"
#include "Classes/Store/DBManager.h"
#include "Classes/Support/HandPhoneNumber.h"
#include "platform/foundation/Bundle.h"
#include "platform/foundation/PropertyList.h"
#include "platform/uikit/AlertView.h"
#include "platform/uikit/TabBarController.h"
#include "tests/support/LocalService.h"
#include "tests/support/TempFolder.h"
#include "tests/support/TestPeer.h"
#include "tests/support/window/DatabaseRows.h"
#include "tests/support/window/WindowDriver.h"

namespace {

using mireval::test::LocalService;
using mireval::test::readRows;
using mireval::test::TempFolder;
using mireval::test::WindowDriver;

const QString kPhone = QStringLiteral("13800138641");
const QString kPeerPhone = QStringLiteral("13800138642");
const QString kPassword = QStringLiteral("secret-files");

QString localized(const char* key) {
    return foundation::Bundle::mainBundle().localizedString(key);
}

QByteArray contents(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

bool writeContents(const QString& path, const QByteArray& bytes) {
    QFile file(path);
    return file.open(QIODevice::WriteOnly | QIODevice::Truncate) &&
           file.write(bytes) == bytes.size();
}

bool copyFolder(const QString& from, const QString& to) {
    QDir().mkpath(to);
    QDirIterator entries(from, QDir::Files | QDir::Dirs | QDir::NoDotAndDotDot | QDir::Hidden);
    while (entries.hasNext()) {
        const QFileInfo entry(entries.next());
        const QString target = to + "/" + entry.fileName();
        if (entry.isDir() ? !copyFolder(entry.filePath(), target)
                          : !QFile::copy(entry.filePath(), target))
            return false;
    }
    return true;
}

// The files beside `path` kept aside from it ("<name>.unreadable-..."), not their companions.
QStringList keptAside(const QString& path) {
    const QFileInfo file(path);
    QStringList kept;
    for (const QFileInfo& entry :
         QDir(file.path()).entryInfoList({file.fileName() + ".unreadable-*"}, QDir::Files))
        if (!entry.fileName().endsWith("-wal") && !entry.fileName().endsWith("-shm"))
            kept << entry.filePath();
    return kept;
}

// Texts written into `store` each in a transaction of its own and left in its write-ahead log, as
// a program killed after them leaves it; returns where each transaction's frames begin in the
// log.
std::vector<qint64> leaveInLog(const QString& store, const QStringList& texts) {
    std::vector<qint64> starts;
    SQLite::Database db(store.toStdString(), SQLite::OPEN_READWRITE);
    sqlite3_db_config(db.getHandle(), SQLITE_DBCONFIG_NO_CKPT_ON_CLOSE, 1, nullptr);
    db.exec("PRAGMA wal_autocheckpoint = 0");
    for (const QString& text : texts) {
        starts.push_back(QFileInfo(store + "-wal").size());
        SQLite::Statement insert(db,
                                 "INSERT INTO MessageTabel (UserJid, RoomJid, FileHashValue, "
                                 "MessageText, MessageStatus) VALUES (?1, ?1, ?2, ?2, 5)");
        insert.bind(1, kPeerPhone.toStdString() + "@peer");
        insert.bind(2, text.toStdString());
        insert.exec();
    }
    return starts;
}

// Damages a byte of the page in the frame at `offset` of `log`.
void damageFrame(const QString& log, qint64 offset) {
    QFile file(log);
    ASSERT_TRUE(file.open(QIODevice::ReadWrite));
    ASSERT_TRUE(file.seek(offset + 24 + 200));
    char byte = 0;
    ASSERT_TRUE(file.getChar(&byte));
    ASSERT_TRUE(file.seek(offset + 24 + 200));
    file.putChar(char(byte ^ 0x5a));
}

class UnreadableFilesTest : public testing::Test {
  protected:
    void SetUp() override {
        ASSERT_TRUE(service.running()) << service.log();
        for (const QString& phone : {kPhone, kPeerPhone})
            ASSERT_TRUE(service.addAccount(phone.toStdString(), kPassword.toStdString()));
        ASSERT_TRUE(peer.LogIn(service.jid(kPeerPhone.toStdString()), kPassword.toStdString()));
        // The account logs in once by its login screen, takes a text and quits: its password,
        // its profile and its store are kept in the home.
        WindowDriver app(service.address(), service.logPath(), service.certificatePath(),
                         templateHome());
        app.launch();
        ASSERT_TRUE(app.logIn(kPhone, kPassword));
        ASSERT_TRUE(app.waitForTabBar()) << service.log();
        sendText("before");
        ASSERT_TRUE(waitFor([&] { return storedTexts(storePath(templateHome())) == "before"; }));
        app.quit();
        DBManager::sharedDBManager().resetDBManager();
    }

    QString templateHome() const { return QString::fromStdString(homes.path()) + "/template"; }
    static QString storePath(const QString& home) {
        return home + "/" + HandPhoneNumber::stringMD5(kPhone) + "/mireval.sqlite";
    }
    // A fresh copy of the logged-in home, named after the case.
    QString homeFor(const QString& name) {
        const QString home = QString::fromStdString(homes.path()) + "/" + name;
        EXPECT_TRUE(copyFolder(templateHome(), home));
        return home;
    }
    void sendText(const char* text) {
        ASSERT_EQ(peer.client.SendChatText(service.jid(kPhone.toStdString()).c_str(), text), 0);
        peer.client.PumpOutgoing();
    }
    // The stored texts of `store`, oldest first, joined by ", ".
    static QString storedTexts(const QString& store) {
        return readRows(store, "SELECT MessageText FROM MessageTabel ORDER BY Z_PK").join(", ");
    }
    bool waitFor(const std::function<bool()>& condition) {
        return WindowDriver::waitFor([&] {
            peer.client.OnTimer();
            peer.client.PumpOutgoing();
            return condition();
        });
    }

    LocalService service;
    TestPeer peer;
    TempFolder homes{"mireval-unreadable"};
};

// A store that cannot be opened is said, with the tab bar empty behind the question and no
// login out; once the user agrees it is kept aside, an empty store starts, and the texts the
// service kept meanwhile arrive in it.
TEST_F(UnreadableFilesTest, AStoreThatCannotBeReadIsKeptAsideOnceTheUserAgrees) {
    struct Case {
        const char* name;
        std::function<void(const QString& store)> damage;
        const char* message;
    };
    const Case cases[] = {
        {"not-a-database",
         [](const QString& store) {
             writeContents(store, QByteArray("this is no database\n").repeated(400));
         },
         "StoreUnreadable_Damaged"},
        {"newer-version",
         [](const QString& store) {
             SQLite::Database(store.toStdString(), SQLite::OPEN_READWRITE)
                 .exec("PRAGMA user_version = 999");
         },
         "StoreUnreadable_Newer"},
        {"cut-without-log",
         [](const QString& store) { QFile::resize(store, QFileInfo(store).size() / 2); },
         "StoreUnreadable_Damaged"},
        {"cut-with-log",
         [](const QString& store) {
             leaveInLog(store, {"in the log"});
             QFile::resize(store, QFileInfo(store).size() / 2);
         },
         "StoreUnreadable_Damaged"},
        {"empty", [](const QString& store) { QFile::resize(store, 0); }, "StoreUnreadable_Damaged"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QString home = homeFor(c.name);
        const QString store = storePath(home);
        c.damage(store);
        const QByteArray damaged = contents(store);
        const QByteArray log = contents(store + "-wal");
        sendText(c.name);

        WindowDriver app(service.address(), service.logPath(), service.certificatePath(), home);
        app.launch();
        EXPECT_EQ(app.waitForAlert(),
                  localized("StoreUnreadable_Title") + " / " + localized(c.message));
        ASSERT_NE(app.hub().tabBarController(), nullptr);
        // Every tab's screen is made behind the question, on no store.
        EXPECT_TRUE(WindowDriver::waitFor([&] {
            const auto tabs = app.hub().tabBarController()->viewControllers();
            return std::all_of(tabs.begin(), tabs.end(),
                               [](uikit::ViewController* tab) { return tab->isViewLoaded(); });
        }));
        EXPECT_TRUE(app.screenshot(QStringLiteral("unreadable-store-%1").arg(c.name)));
        EXPECT_NE(app.hub().session().currNetworkStatus(), Session::Online);
        EXPECT_EQ(contents(store), damaged);
        EXPECT_EQ(contents(store + "-wal"), log);
        EXPECT_TRUE(keptAside(store).isEmpty());

        ASSERT_TRUE(app.dismissAlert(UnreadableStoreAlert::RecoverButton));
        ASSERT_TRUE(app.waitForTabBar()) << service.log();
        const QStringList kept = keptAside(store);
        ASSERT_EQ(kept.size(), 1) << kept.join(", ").toStdString();
        EXPECT_EQ(contents(kept[0]), damaged);
        EXPECT_EQ(contents(kept[0] + "-wal"), log);
        EXPECT_TRUE(waitFor([&] { return storedTexts(store) == c.name; }))
            << storedTexts(store).toStdString();
        EXPECT_TRUE(
            app.screenshot(QStringLiteral("unreadable-store-%1-started-empty").arg(c.name)));
        app.quit();
        DBManager::sharedDBManager().resetDBManager();
    }
}

// A settings, keychain or profile file, or the store's log, that cannot be read is kept aside
// (the log as a copy, since SQLite still replays what it can of it), and the window says what
// that cost: settings back to their defaults, a login to make again, recent texts missing.
TEST_F(UnreadableFilesTest, AnUnreadableFileIsKeptAsideAndTheWindowSaysWhatItCost) {
    const QByteArray garbage = "<?xml version=\"1.0\"?><plist version=\"1.0\"><dict><key>Al";
    struct Case {
        const char* name;
        const char* file;  // in the home, or the store's log
        const char* line;
        bool stillLoggedIn;
    };
    const Case cases[] = {
        {"settings", "UserDefaults.plist", "UnreadableFile_Settings", true},
        {"keychain", "Keychain.plist", "UnreadableFile_Keychain", false},
        {"profile", "UserInfo.plist", "UnreadableFile_UserInfo", false},
        {"store-log", nullptr, "UnreadableFile_StoreLog", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QString home = homeFor(c.name);
        const QString store = storePath(home);
        const QString file = c.file ? home + "/" + c.file : store + "-wal";
        if (c.file) {
            ASSERT_TRUE(writeContents(file, garbage));
        } else {
            // The second of two commits in the log cannot be read.
            const auto starts = leaveInLog(store, {"kept by the log", "lost with the log"});
            ASSERT_NO_FATAL_FAILURE(damageFrame(file, starts[1]));
        }
        const QByteArray damaged = contents(file);

        WindowDriver app(service.address(), service.logPath(), service.certificatePath(), home);
        app.launch(false);
        EXPECT_EQ(app.hub().wayIn().splashView(), nullptr) << "no first-run guide";
        // Shown with the places where a long file name may break.
        const QString alert = app.waitForAlert().remove(QChar(0x200B));
        const QStringList kept = keptAside(file);
        ASSERT_EQ(kept.size(), 1) << alert.toStdString();
        EXPECT_EQ(contents(kept[0]), damaged);
        EXPECT_EQ(alert, localized("UnreadableFile_Title") + " / " +
                             localized(c.line).arg(QFileInfo(kept[0]).fileName()));
        if (c.stillLoggedIn) {
            EXPECT_TRUE(WindowDriver::waitFor(
                [&] { return app.hub().session().currNetworkStatus() == Session::Online; }));
        } else {
            EXPECT_NE(app.hub().wayIn().userLoginViewController(), nullptr);
        }
        EXPECT_TRUE(app.screenshot(QStringLiteral("unreadable-file-%1").arg(c.name)));
        ASSERT_TRUE(app.dismissAlert());
        if (!c.stillLoggedIn) {
            ASSERT_TRUE(app.logIn(kPhone, kPassword));
            ASSERT_TRUE(app.waitForTabBar()) << service.log();
        }
        if (!c.file) {
            EXPECT_EQ(storedTexts(store), "before, kept by the log");
        }
        // What the program writes next goes to a new file; the kept one stays as it was.
        if (c.file) {
            EXPECT_TRUE(
                waitFor([&] { return foundation::PropertyList::readFile(file).has_value(); }));
        }
        app.quit();
        DBManager::sharedDBManager().resetDBManager();
        EXPECT_EQ(contents(kept[0]), damaged);
    }
}

// Logging in by the login screen to an account whose store cannot be read: the session ends
// before it takes a text; once the user agrees the login goes out again on an empty store.
TEST_F(UnreadableFilesTest, ALoginToAnAccountWhoseStoreCannotBeReadWaitsForTheUser) {
    const QString home = homeFor("login-screen");
    QFile::remove(home + "/Keychain.plist");
    const QString store = storePath(home);
    writeContents(store, QByteArray("this is no database\n").repeated(400));
    const QByteArray damaged = contents(store);
    sendText("kept at the service");

    WindowDriver app(service.address(), service.logPath(), service.certificatePath(), home);
    app.launch();
    ASSERT_TRUE(app.logIn(kPhone, kPassword));
    EXPECT_EQ(app.waitForAlert(),
              localized("StoreUnreadable_Title") + " / " + localized("StoreUnreadable_Damaged"));
    EXPECT_TRUE(app.waitForOffline());
    EXPECT_TRUE(app.screenshot("unreadable-store-at-login"));
    EXPECT_EQ(contents(store), damaged);

    ASSERT_TRUE(app.dismissAlert(UnreadableStoreAlert::RecoverButton));
    ASSERT_TRUE(app.waitForTabBar()) << service.log();
    ASSERT_EQ(keptAside(store).size(), 1);
    EXPECT_EQ(contents(keptAside(store)[0]), damaged);
    EXPECT_TRUE(waitFor([&] { return storedTexts(store) == "kept at the service"; }))
        << storedTexts(store).toStdString() << service.log();
}

}  // namespace
