/*
 * Tests the platform layer with GoogleTest: synchronous notification delivery and its matching
 * rules, the hand-drained main queue, timers and posted work on a Qt event loop, the serial
 * operation queue, the documents-folder environment rule, property-list reading and writing,
 * localized strings, persisted user defaults and the keychain file, the setting aside of
 * unreadable stores, and asynchronous HTTP requests against a one-shot loopback server. The tests
 * share process-wide state: the documents folder taken from MIREVAL_HOME, the default notification
 * center, the main queue and the keychain path. Tests that set defaults drain the main queue
 * themselves so scheduled writes do not run in a later test. The documents-folder test restores
 * MIREVAL_HOME, and the bundle test restores its resource path. Tests that need an event loop
 * build their own QCoreApplication.
 */
#include "platform/foundation/Bundle.h"
#include "platform/foundation/DocumentsFolder.h"
#include "platform/foundation/MainQueue.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/OperationQueue.h"
#include "platform/foundation/PluginLibrary.h"
#include "platform/foundation/PropertyList.h"
#include "platform/foundation/Timer.h"
#include "platform/foundation/URLConnection.h"
#include "platform/foundation/UnreadableFile.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/security/Keychain.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTimer>

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <functional>
#include <numeric>
#include <optional>
#include <thread>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

using foundation::Notification;
using foundation::NotificationCenter;

// The first post reaches all three observers in the order they were added. The second comes from
// another object, so the observer tied to &sender is skipped while the null-object one still hears
// it. "Pong" reaches only the observer with an empty name, so an empty name matches every name, as
// a null object matches every object.
TEST(NotificationCenterTest, DeliversByNameAndObjectInRegistrationOrder) {
    NotificationCenter center;
    int sender = 0;
    int other = 0;
    std::vector<QString> calls;
    center.addObserver("Ping", &sender, [&](const Notification& n) {
        calls.push_back("sender:" + n.userInfo.value("k").toString());
    });
    center.addObserver("Ping", nullptr, [&](const Notification&) { calls.push_back("any"); });
    center.addObserver("", nullptr,
                       [&](const Notification& n) { calls.push_back("all:" + n.name); });
    // The userInfo {"k": "v"} reaches the first observer as n.userInfo, giving "sender:v".
    center.post("Ping", &sender, {{"k", "v"}});
    center.post("Ping", &other);
    center.post("Pong");
    EXPECT_EQ(calls,
              (std::vector<QString>{"sender:v", "any", "all:Ping", "any", "all:Ping", "all:Pong"}));
}

// Delivery is synchronous and re-entrant: the nested post of "Inner" runs the inner observer
// before post("Outer") returns. The second "Outer" observer was removed mid-delivery and is
// skipped. The inner observer removed itself through its owner, so the final post reaches nobody.
TEST(NotificationCenterTest, ObserversMayPostAndRemoveWhileBeingCalled) {
    NotificationCenter center;
    std::vector<QString> calls;
    // The lambda captures this by reference, so the outer observer reads the token assigned two
    // statements later, not this zero.
    NotificationCenter::Token second = 0;
    center.addObserver("Outer", nullptr, [&](const Notification&) {
        calls.push_back("outer");
        center.removeObserver(second);  // removed during delivery: not called afterwards
        center.post("Inner");
    });
    second = center.addObserver("Outer", nullptr,
                                [&](const Notification&) { calls.push_back("second"); });
    int owner = 0;
    center.addObserver(
        "Inner", nullptr,
        [&](const Notification&) {
            calls.push_back("inner");
            center.removeObserversOf(&owner);
        },
        &owner);
    center.post("Outer");
    center.post("Inner");
    EXPECT_EQ(calls, (std::vector<QString>{"outer", "inner"}));
}

// An object that hears notices by one of its methods, as the writers and the window's notices do.
struct Listener {
    std::vector<QString> heard;
    void ping(const QVariantMap& info) { heard.push_back(info.value("k").toString()); }
};

TEST(NotificationCenterTest, AnOwnersMethodHearsEveryObjectsNoticesUntilItsOwnerIsRemoved) {
    NotificationCenter center;
    Listener listener;
    int sender = 0;
    // Registering a member function makes the listener its owner and leaves the object unset, so
    // it hears "Ping" from any sender or none, but no other name.
    center.observe("Ping", &listener, &Listener::ping);
    center.post("Ping", &sender, {{"k", "from a sender"}});
    center.post("Ping", nullptr, {{"k", "from nobody"}});
    center.post("Pong", nullptr, {{"k", "another name"}});
    // After this the last "Ping" is not heard, so the expected list ends with the two earlier
    // notices.
    center.removeObserversOf(&listener);
    center.post("Ping", nullptr, {{"k", "after removal"}});
    EXPECT_EQ(listener.heard, (std::vector<QString>{"from a sender", "from nobody"}));
}

TEST(MainQueueTest, WorkFromOtherThreadsRunsOnTheDrainingThreadInOrder) {
    constexpr int kPieces = 500;
    std::vector<int> order;
    std::vector<std::thread::id> ranOn;
    std::atomic<bool> firstRan{false};
    // Each piece keeps its own index by value and shares the vectors by reference; only the
    // draining thread appends to them, and the recorded thread ids show where each piece ran.
    const auto piece = [&](int i) {
        return [&, i] {
            order.push_back(i);
            ranOn.push_back(std::this_thread::get_id());
            firstRan = true;
        };
    };
    // The worker posts the rest once the main thread has run the first piece, so the main
    // thread drains while the worker is still posting.
    std::thread worker([&] {
        foundation::MainQueue::post(piece(0));
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        // The ten-second bound stops the worker waiting forever if no piece ever runs; the later
        // checks then fail instead of the test hanging.
        while (!firstRan && std::chrono::steady_clock::now() < deadline) {
            std::this_thread::yield();
        }
        for (int i = 1; i < kPieces; ++i) {
            foundation::MainQueue::post(piece(i));
        }
    });
    int ran = 0;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    // drain returns how many pieces it ran, and it is called repeatedly because the worker may
    // still be posting when a call empties the queue. For example, drains of 1, 0, 320 and 179 sum
    // to 500 and end the loop.
    while (ran < kPieces && std::chrono::steady_clock::now() < deadline) {
        ran += foundation::MainQueue::drain();
    }
    worker.join();
    EXPECT_EQ(ran, kPieces);
    std::vector<int> expected(kPieces);
    std::iota(expected.begin(), expected.end(), 0);
    EXPECT_EQ(order, expected);
    // All 500 recorded ids must be this thread's, so no piece ran on the worker that posted it.
    EXPECT_EQ(std::count(ranOn.begin(), ranOn.end(), std::this_thread::get_id()), kPieces);
}

TEST(NotificationCenterTest, ObserversOnOneThreadAndPostsFromAnother) {
    NotificationCenter center;
    std::atomic<int> calls{0};
    std::atomic<bool> posterDone{false};
    // The poster goes on until observers that the main thread keeps adding and removing have
    // heard it a hundred times, so both threads work on the centre at once.
    std::thread poster([&] {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (calls < 100 && std::chrono::steady_clock::now() < deadline) {
            center.post("Tick");
        }
        posterDone = true;
    });
    while (!posterDone) {
        // Each turn adds an observer and removes it at once, so a tick counts only when a post
        // lands in that short window, while adding, removing and posting happen on two threads
        // together.
        center.removeObserver(
            center.addObserver("Tick", nullptr, [&](const Notification&) { ++calls; }));
    }
    poster.join();
    // The check is at least 100, not exactly 100: ticks delivered after the poster's last check of
    // calls still count.
    EXPECT_GE(calls.load(), 100);
}

TEST(MainQueueTest, TheEventLoopRunsPostedWorkAndTimers) {
    int argc = 0;
    // A zero argc with a null argv is enough for a core application that only runs timers and
    // posted work.
    QCoreApplication app(argc, nullptr);
    std::vector<QString> events;
    // The repeating timer fires every 0.01 and the one-shot timer quits the loop after 0.2, both
    // in the timers' own unit. The test asks for only two ticks, so a slow run still passes.
    foundation::Timer repeating(0.01, true, [&] { events.push_back("tick"); });
    foundation::Timer stop(0.2, false, [&] { app.quit(); });
    // The worker is joined before exec, so the piece is already waiting in the main queue when the
    // loop starts; the test expects the loop to run it before the first tick.
    std::thread worker([&] { foundation::MainQueue::post([&] { events.push_back("posted"); }); });
    worker.join();
    app.exec();
    // The timer is invalidated once the loop has ended, after which isValid must report false.
    repeating.invalidate();
    EXPECT_FALSE(repeating.isValid());
    ASSERT_FALSE(events.empty());
    EXPECT_EQ(events.front(), "posted");
    EXPECT_GE(std::count(events.begin(), events.end(), "tick"), 2);
}

// One operation at a time, in order, off the adding thread; a cancel drops only what has not
// started; the queue's end waits for the running one.
TEST(OperationQueueTest, RunsInOrderOneAtATimeAndDropsWhatHasNotStarted) {
    std::vector<int> ran;
    std::atomic<bool> release{false};
    std::atomic<int> running{0};
    std::atomic<bool> holding{false}, started{false};
    const auto adder = std::this_thread::get_id();
    {
        foundation::OperationQueue queue;
        for (int i = 0; i < 3; ++i)
            queue.addOperation([&, i] {
                // running goes from 0 to 1 for each operation; any overlap would make one of them
                // see 2.
                EXPECT_EQ(++running, 1);
                EXPECT_NE(std::this_thread::get_id(), adder);
                ran.push_back(i);
                --running;
            });
        queue.waitUntilAllOperationsAreFinished();
        EXPECT_EQ(ran, (std::vector<int>{0, 1, 2}));
        // After the wait, nothing counts as pending or running.
        EXPECT_EQ(queue.operationCount(), 0);

        // This operation blocks until release is set, holding the queue's single slot so the one
        // after it stays waiting.
        queue.addOperation([&] {
            holding = true;
            while (!release)
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
            ran.push_back(3);
        });
        queue.addOperation([&] { ran.push_back(4); });
        while (!holding)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        // The count includes the running operation as well as the waiting one: 1 running plus 1
        // waiting gives 2.
        EXPECT_EQ(queue.operationCount(), 2);
        // Cancelling drops operation 4, which had not started, while 3 keeps running. Operation 5,
        // added afterwards, is accepted and runs after 3.
        queue.cancelAllOperations();
        queue.addOperation([&] { ran.push_back(5); });
        release = true;
        queue.waitUntilAllOperationsAreFinished();
        queue.addOperation([&] {
            started = true;
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
            ran.push_back(6);
        });
        queue.addOperation([&] { ran.push_back(7); });
        // Waiting until 6 has started leaves the queue at scope end with 6 running and 7 waiting,
        // so the destructor must finish 6 and drop 7.
        while (!started)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    // The expected order: 0, 1 and 2 from the first batch, then 3 and 5 around the cancel with 4
    // dropped, then 6 finished by the destructor with 7 dropped.
    EXPECT_EQ(ran, (std::vector<int>{0, 1, 2, 3, 5, 6}));
}

TEST(DocumentsFolderTest, FollowsTheEnvironmentRule) {
    const QByteArray saved = qgetenv("MIREVAL_HOME");
    // MIREVAL_HOME, when set, is the folder itself. Without it the path is XDG_DATA_HOME plus
    // "/mireval", and without both it is HOME plus "/.local/share/mireval". This first check
    // assumes the test run sets MIREVAL_HOME.
    EXPECT_EQ(foundation::DocumentsFolder::path(), QString::fromLocal8Bit(saved));
    const QString xdg = QString::fromLocal8Bit(saved) + "/xdg";
    qunsetenv("MIREVAL_HOME");
    qputenv("XDG_DATA_HOME", xdg.toLocal8Bit());
    EXPECT_EQ(foundation::DocumentsFolder::path(), xdg + "/mireval");
    // In the XDG case, path() creates the folder it returns, not just names it.
    EXPECT_TRUE(QFileInfo(xdg + "/mireval").isDir());
    qunsetenv("XDG_DATA_HOME");
    // HOME points under the saved folder so the last case stays inside the test area.
    qputenv("HOME", (QString::fromLocal8Bit(saved) + "/home").toLocal8Bit());
    EXPECT_TRUE(foundation::DocumentsFolder::path().endsWith("/.local/share/mireval"));
    // MIREVAL_HOME is restored so later tests, which all place files through pathFor, write into
    // the same folder.
    qputenv("MIREVAL_HOME", saved);
}

TEST(PropertyListTest, EveryValueKindRoundTripsThroughARealXmlFile) {
    const QString path = foundation::DocumentsFolder::pathFor("kinds.plist");
    // The map has one entry per kind: text with XML-special and non-ASCII characters, 64-bit
    // integers including one past 32 bits (2^40 = 1099511627776), a real, a bool, bytes including
    // 0x00 and 0xff, a date, a list, and a nested empty dictionary.
    const QVariantMap value{
        {"text", QString::fromUtf8("你好 <&> \"")},
        {"number", qint64(-42)},
        {"big", qint64(1) << 40},
        {"real", 0.25},
        {"flag", true},
        {"bytes", QByteArray("\x00\x01\xff", 3)},
        {"date", QDateTime::fromSecsSinceEpoch(1600000000)},  // XML dates keep whole seconds
        {"list", QVariantList{"a", qint64(1)}},
        {"nested", QVariantMap{{"empty", QVariantMap()}}},
    };
    QString error;
    // On failure the error text is written through the pointer and printed with the assertion.
    ASSERT_TRUE(foundation::PropertyList::writeFile(path, value, &error)) << qPrintable(error);
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    // The file written is the XML form, starting with its declaration.
    EXPECT_TRUE(file.readAll().startsWith("<?xml"));
    const auto read = foundation::PropertyList::readFile(path, &error);
    ASSERT_TRUE(read) << qPrintable(error);
    // Comparing the whole map checks every entry, the nested empty dictionary included.
    EXPECT_EQ(read->toMap(), value);
}

TEST(PropertyListTest, BrokenFilesAreErrorsAndUnwritableValuesAreRefused) {
    QString error;
    // The two arrays carry a NUL inside XML text and inside a key. Taking the size minus one keeps
    // that inner NUL and drops only the array's terminator, where a QByteArray built from the bare
    // pointer would stop at the first NUL.
    const char nulInText[] = "<plist version=\"1.0\"><string>a\0b</string></plist>";
    const char nulInKey[] = "<plist version=\"1.0\"><dict><key>a\0b</key><true/></dict></plist>";
    // There are five inputs: a document cut off inside a dictionary, non-XML text, no bytes at
    // all, and the two NUL cases. Each must give no value and a non-empty error.
    for (const QByteArray& bad :
         {QByteArray("<?xml version=\"1.0\"?><plist><dict><key>a</key>"), QByteArray("garbage"),
          QByteArray(), QByteArray(nulInText, sizeof nulInText - 1),
          QByteArray(nulInKey, sizeof nulInKey - 1)}) {
        // The error is cleared each time so a message left by an earlier input cannot satisfy the
        // check.
        error.clear();
        EXPECT_FALSE(foundation::PropertyList::fromData(bad, &error)) << bad.constData();
        EXPECT_FALSE(error.isEmpty());
    }
    // A missing file is also a failure, not an empty value.
    EXPECT_FALSE(foundation::PropertyList::readFile(
        foundation::DocumentsFolder::pathFor("none.plist"), &error));
    const QString path = foundation::DocumentsFolder::pathFor("keep.plist");
    ASSERT_TRUE(foundation::PropertyList::writeFile(path, QVariantMap{{"a", 1}}));
    // A QString pointer has no property-list form, so the write is refused.
    EXPECT_FALSE(foundation::PropertyList::writeFile(
        path, QVariantMap{{"p", QVariant::fromValue(&error)}}, &error));
    // readFile's optional is dereferenced here; it holds a value because the first write succeeded
    // and the refused one left the file as it was.
    EXPECT_EQ(foundation::PropertyList::readFile(path)->toMap().value("a").toLongLong(), 1)
        << "a failed write leaves the old file";
}

// A binary list may hold texts with a NUL character inside (a damaged or forged file), as a
// value or as a key, in both of the form's text encodings: the list is read and the program goes
// on (a UTF-16 text keeps U+FFFD in the NUL's place, the library ends a one-byte text there).
TEST(PropertyListTest, TextsWithANulCharacterAreRead) {
    struct Case {
        const char* what;
        const char* hex;  // written by Python's plistlib
        QVariantMap expected;
    };
    const QString replaced = QString::fromUtf8("中\uFFFD");
    const std::vector<Case> cases = {
        {"values: {\"name\": \"x\\0y\", \"list\": [\"中\\0\"]}",
         "62706c6973743030d201020305546c697374546e616d65a104624e2d000053780079080d1217191e000000"
         "0000000101000000000000000600000000000000000000000000000022",
         {{"name", "x"}, {"list", QVariantList{replaced}}}},
        {"a key: {\"中\\0\": 1}",
         "62706c6973743030d10102624e2d00001001080b10000000000000010100000000000000030000000000"
         "0000000000000000000012",
         {{replaced, qint64(1)}}},
    };
    // ASSERT ends the loop at the first case that fails to parse, so the maps are compared only
    // when there is a value.
    for (const Case& c : cases) {
        QString error;
        // The hex gives the bytes of the binary form, which go through fromData, the same parse a
        // file's contents would take.
        const auto read = foundation::PropertyList::fromData(QByteArray::fromHex(c.hex), &error);
        ASSERT_TRUE(read) << c.what << ": " << qPrintable(error);
        EXPECT_EQ(read->toMap(), c.expected) << c.what;
    }
}

// The build writes the localisation table in another form for the program: every text of the
// table kept in the sources reads back the same, Chinese included.
TEST(BundleTest, TheProgramReadsEveryTextOfTheSourceTable) {
    // A failed read gives an empty map through value_or, which the next assertion reports.
    const QVariantMap source =
        foundation::PropertyList::readFile(MIREVAL_SOURCE_DIR "/resources/Localizable.plist")
            .value_or(QVariant())
            .toMap();
    ASSERT_FALSE(source.isEmpty());
    // mainBundle is shared by the whole process, so its resource path is saved here and set back
    // at the end.
    foundation::Bundle& bundle = foundation::Bundle::mainBundle();
    const QString previous = bundle.resourcePath();
    bundle.setResourcePath(MIREVAL_BINARY_DIR "/resources");
    // Each key of the source table must give the same text from the table in the build's resources
    // folder.
    for (auto entry = source.cbegin(); entry != source.cend(); ++entry)
        EXPECT_EQ(bundle.localizedString(entry.key()), entry.value().toString())
            << qPrintable(entry.key());
    // A key with no entry comes back as the key itself.
    EXPECT_EQ(bundle.localizedString("NoSuchKey"), "NoSuchKey");
    bundle.setResourcePath(previous);
}

TEST(UserDefaultsTest, ValuesPersistAndABrokenFileStartsEmptyWithAnError) {
    const QString path = foundation::DocumentsFolder::pathFor("defaults-test.plist");
    {
        // Each setObject schedules a synchronize on the main queue rather than writing at once;
        // the drain below runs it while this instance still exists.
        foundation::UserDefaults defaults(path);
        defaults.setObject("name", "x");
        defaults.setObject("count", 3);
        defaults.setObject("gone", true);
        // The key is removed before the write, so the file never holds it.
        defaults.removeObjectForKey("gone");
        foundation::MainQueue::drain();  // the scheduled synchronize
    }
    // A new instance reads the file again, so these checks see only what was written.
    foundation::UserDefaults reread(path);
    EXPECT_EQ(reread.stringForKey("name"), "x");
    EXPECT_EQ(reread.integerForKey("count"), 3);
    EXPECT_FALSE(reread.objectForKey("gone").isValid());

    QFile broken(foundation::DocumentsFolder::pathFor("broken.plist"));
    ASSERT_TRUE(broken.open(QIODevice::WriteOnly));
    // The document stops inside a key, so it cannot be parsed.
    broken.write("<plist><dict><key>x");
    broken.close();
    foundation::UserDefaults damaged(broken.fileName());
    // The broken file leaves the defaults empty: an absent key reads as false, and loadError holds
    // the reason.
    EXPECT_FALSE(damaged.boolForKey("x"));
    EXPECT_FALSE(damaged.loadError().isEmpty());
    // This runs anything the damaged defaults scheduled, so it cannot run during a later test.
    foundation::MainQueue::drain();
}

// Setting a value as it already is (as every start sets the screen it shows) writes nothing;
// a change of value or of type does.
TEST(UserDefaultsTest, AValueSetAgainUnchangedIsNotWrittenAgain) {
    const QString path = foundation::DocumentsFolder::pathFor("unchanged-test.plist");
    {
        foundation::UserDefaults defaults(path);
        defaults.setObject("CurrentView", QStringLiteral("TabBarController"));
        defaults.setObject("on", true);
        // synchronize writes at once and returns whether it succeeded.
        ASSERT_TRUE(defaults.synchronize());
    }
    foundation::UserDefaults defaults(path);
    EXPECT_TRUE(defaults.boolForKey("on"));  // read before the file goes
    ASSERT_TRUE(QFile::remove(path));
    // None of these counts as a change: the values and types are the same as stored, and the
    // removed key never existed. The synchronize below therefore succeeds without recreating the
    // deleted file.
    defaults.setObject("CurrentView", QStringLiteral("TabBarController"));
    defaults.setObject("on", true);
    defaults.removeObjectForKey("never stored");
    ASSERT_TRUE(defaults.synchronize());
    EXPECT_FALSE(QFileInfo::exists(path));

    // An int 1 where a bool true is stored counts as a change even though both read as true, so
    // the file is written again with every value, as the reread shows.
    defaults.setObject("on", 1);  // the same truth as another type
    ASSERT_TRUE(defaults.synchronize());
    ASSERT_TRUE(QFileInfo::exists(path));
    foundation::UserDefaults reread(path);
    // The stored type is no longer bool, which shows the int replaced it.
    EXPECT_NE(reread.objectForKey("on").metaType(), QMetaType::fromType<bool>());
    EXPECT_EQ(reread.stringForKey("CurrentView"), "TabBarController");
    foundation::MainQueue::drain();
}

// Copies of the defaults are one set of values, and a change is written even when the defaults
// that took it are gone before the main queue runs.
TEST(UserDefaultsTest, CopiesShareTheirValuesAndAChangeOutlivesTheDefaultsThatTookIt) {
    const QString path = foundation::DocumentsFolder::pathFor("gone-test.plist");
    {
        foundation::UserDefaults defaults(path);
        // A copy shares one set of values with the original, so a change through either is seen by
        // both.
        foundation::UserDefaults copy = defaults;
        copy.setObject("shared", true);
        EXPECT_TRUE(defaults.boolForKey("shared"));
    }
    // Both instances are gone by now, yet the synchronize they scheduled still runs and writes the
    // value.
    foundation::MainQueue::drain();
    EXPECT_TRUE(foundation::UserDefaults(path).boolForKey("shared"));
}

// A registered default is read until the user stores a value, and again once it is removed; it
// is never written to the file, so a later registration of another value takes effect.
TEST(UserDefaultsTest, RegisteredDefaultsFillOnlyKeysWithoutAStoredValue) {
    const QString path = foundation::DocumentsFolder::pathFor("registered-test.plist");
    {
        foundation::UserDefaults defaults(path);
        // "chosen" is stored before registering, so the registered 1 must not replace it.
        defaults.setObject("chosen", 3);
        defaults.registerDefaults({{"level", 1}, {"chosen", 1}, {"on", true}});
        EXPECT_EQ(defaults.integerForKey("level"), 1);
        EXPECT_EQ(defaults.integerForKey("chosen"), 3) << "a stored value wins";
        EXPECT_TRUE(defaults.boolForKey("on"));
        defaults.setObject("on", false);
        EXPECT_FALSE(defaults.boolForKey("on"));
        // Removing the stored false uncovers the registered true again.
        defaults.removeObjectForKey("on");
        EXPECT_TRUE(defaults.boolForKey("on"));
        foundation::MainQueue::drain();  // the scheduled synchronize
    }
    foundation::UserDefaults reread(path);
    // Registered values never reach the file: "level" and "on" are absent from a new instance,
    // while the stored "chosen" remains.
    EXPECT_FALSE(reread.objectForKey("level").isValid());
    EXPECT_FALSE(reread.objectForKey("on").isValid());
    // A new registration on a fresh instance gives 2, not the earlier instance's 1.
    reread.registerDefaults({{"level", 2}});
    EXPECT_EQ(reread.integerForKey("level"), 2);
    EXPECT_EQ(reread.integerForKey("chosen"), 3);
}

TEST(KeychainTest, ItemsLiveInAnOwnerOnlyFile) {
    using security::Keychain;
    // Deleting the file makes the first find report ItemNotFound rather than find a leftover
    // entry.
    QFile::remove(Keychain::path());  // starts without a keychain
    EXPECT_EQ(Keychain::find("svc", "alice"), Keychain::ItemNotFound);
    EXPECT_EQ(Keychain::add("svc", "alice", "svc", "secret"), Keychain::Success);
    // A second add with the same first two arguments is refused and does not replace the stored
    // value, as the find below shows.
    EXPECT_EQ(Keychain::add("svc", "alice", "svc", "other"), Keychain::DuplicateItem);
    QByteArray value;
    EXPECT_EQ(Keychain::find("svc", "alice", &value), Keychain::Success);
    EXPECT_EQ(value, "secret");
    struct stat info {};
    ASSERT_EQ(stat(Keychain::path().toLocal8Bit().constData(), &info), 0);
    // Only the permission bits are compared: 0600 is read and write for the owner and nothing for
    // group or others.
    EXPECT_EQ(info.st_mode & 0777, 0600u);
    EXPECT_EQ(Keychain::update("svc", "alice", "svc", "new"), Keychain::Success);
    // update does not create an item that is missing.
    EXPECT_EQ(Keychain::update("svc", "bob", "svc", "x"), Keychain::ItemNotFound);
    EXPECT_EQ(Keychain::remove("svc", "alice"), Keychain::Success);
    // A second remove of the same item reports it missing.
    EXPECT_EQ(Keychain::remove("svc", "alice"), Keychain::ItemNotFound);
    // Empty first and third arguments are rejected as BadParameter.
    EXPECT_EQ(Keychain::add("", "alice", "", "x"), Keychain::BadParameter);
}

// Returns the file's bytes, or an empty array when the file cannot be opened.
QByteArray bytesOf(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// A settings or keychain file that is no property list of the right kind is kept beside itself
// under a name that says so, told, and a new one starts; the kept bytes are never written over.
TEST(UnreadableFileTest, AnUnreadableSettingsOrKeychainFileIsKeptAsideAndANewOneStarts) {
    using security::Keychain;
    // Each store gives three steps, run in order: read while the file is unreadable, write a
    // change, then read that change back from the new file.
    struct Store {
        const char* name;
        QString path;
        std::function<bool()> readsEmpty;  // what the program reads from it: nothing
        std::function<void()> write;       // and a change it writes next
        std::function<bool()> written;     // found again in the new file
    };
    const QString defaultsPath = foundation::DocumentsFolder::pathFor("unreadable-defaults.plist");
    const Store stores[] = {
        {"defaults", defaultsPath,
         [&] {
             foundation::UserDefaults defaults(defaultsPath);
             return !defaults.objectForKey("AlreadyUse").isValid() &&
                    !defaults.loadError().isEmpty();
         },
         [&] {
             foundation::UserDefaults defaults(defaultsPath);
             defaults.setObject("AlreadyUse", true);
             foundation::MainQueue::drain();
         },
         [&] { return foundation::UserDefaults(defaultsPath).boolForKey("AlreadyUse"); }},
        {"keychain", Keychain::path(),
         [] { return Keychain::find("svc", "alice") == Keychain::ItemNotFound; },
         [] { Keychain::add("svc", "alice", "svc", "secret"); },
         [] {
             QByteArray value;
             return Keychain::find("svc", "alice", &value) == Keychain::Success &&
                    value == "secret";
         }},
    };
    // There are four unreadable contents: plain text, an empty file, XML cut off inside a value,
    // and a well-formed list whose root is an array instead of a dictionary.
    const QByteArray contents[] = {
        "not a property list",
        "",
        "<?xml version=\"1.0\"?><plist version=\"1.0\"><dict><key>AlreadyUse</key><tr",
        "<?xml version=\"1.0\"?><plist version=\"1.0\"><array><string>x</string></array></plist>",
    };
    for (const Store& store : stores) {
        for (const QByteArray& content : contents) {
            // Failures are labelled with the store and up to 20 bytes of the content.
            SCOPED_TRACE(std::string(store.name) + ": " + content.left(20).toStdString());
            // Copies set aside by earlier rounds are deleted (every name starting with the store's
            // file name and a dot), so each round finds only the copy made now.
            for (const QString& kept : QDir(QFileInfo(store.path).path())
                                           .entryList({QFileInfo(store.path).fileName() + ".*"}))
                QFile::remove(QFileInfo(store.path).path() + "/" + kept);
            {
                // The file is closed at the end of this block, before the store reads it.
                QFile file(store.path);
                ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
                file.write(content);
            }
            QVariantMap told;
            // The notice is expected during the read or the write. Its userInfo is kept for the
            // checks, and the observer is removed right after.
            const auto token = NotificationCenter::defaultCenter().addObserver(
                foundation::UnreadableFile::KeptAsideNotification, nullptr,
                [&](const Notification& notice) { told = notice.userInfo; });
            EXPECT_TRUE(store.readsEmpty());
            store.write();
            NotificationCenter::defaultCenter().removeObserver(token);
            // The notice names the original path and the kept copy. The copy's name begins with
            // the path and ".unreadable-", and its bytes match what was written, including the
            // empty file.
            EXPECT_EQ(told.value(foundation::UnreadableFile::PathKey).toString(), store.path);
            const QString kept = told.value(foundation::UnreadableFile::KeptAsKey).toString();
            EXPECT_TRUE(kept.startsWith(store.path + ".unreadable-")) << qPrintable(kept);
            EXPECT_EQ(bytesOf(kept), content);
            // The change written after the file was set aside is found again, so a new, readable
            // file replaced the old one.
            EXPECT_TRUE(store.written());
        }
    }
    // No keychain file is left behind for other tests.
    QFile::remove(Keychain::path());
}

// A file that cannot be opened at all (here a folder in its place) is left as it is: the
// defaults start empty and write nothing, the keychain refuses every operation.
TEST(UnreadableFileTest, AFileThatCannotBeOpenedIsLeftAsItIsAndNotWrittenOver) {
    using security::Keychain;
    const QString defaultsPath = foundation::DocumentsFolder::pathFor("folder-defaults.plist");
    // A folder with a child stands where each file should be, so neither can be opened as a file.
    for (const QString& path : {defaultsPath, Keychain::path()}) {
        QFile::remove(path);
        ASSERT_TRUE(QDir().mkpath(path + "/inside"));
    }
    foundation::UserDefaults defaults(defaultsPath);
    EXPECT_FALSE(defaults.objectForKey("x").isValid());
    EXPECT_FALSE(defaults.loadError().isEmpty());
    defaults.setObject("x", 1);
    // synchronize reports failure and writes nothing over the folder.
    EXPECT_FALSE(defaults.synchronize());
    // Every keychain call reports StorageError rather than ItemNotFound, since the file could not
    // be read at all.
    EXPECT_EQ(Keychain::find("svc", "a"), Keychain::StorageError);
    EXPECT_EQ(Keychain::add("svc", "a", "svc", "x"), Keychain::StorageError);
    for (const QString& path : {defaultsPath, Keychain::path()}) {
        EXPECT_TRUE(QFileInfo(path + "/inside").isDir());
        // No copy was set aside, so the folder was not treated as an unreadable file.
        EXPECT_TRUE(QDir(QFileInfo(path).path())
                        .entryList({QFileInfo(path).fileName() + ".unreadable-*"})
                        .isEmpty());
        // The folders are removed so later tests find the paths free.
        QDir(path).removeRecursively();
    }
    foundation::MainQueue::drain();
}

// One HTTP exchange on loopback: answers the first request with `status` and `body`.
class OneAnswerServer {
  public:
    // The server binds to the loopback address with a zeroed port, so the system picks a free one,
    // which getsockname reads back. If any step fails, the constructor returns with port_ still 0
    // and no thread started.
    OneAnswerServer(std::string status, std::string body) {
        listener_ = socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t length = sizeof address;
        if (listener_ < 0 || bind(listener_, reinterpret_cast<sockaddr*>(&address), length) != 0 ||
            listen(listener_, 1) != 0 ||
            getsockname(listener_, reinterpret_cast<sockaddr*>(&address), &length) != 0)
            return;
        port_ = ntohs(address.sin_port);
        // status and body are copied into the thread, which serves exactly one connection.
        thread_ = std::thread([this, status, body] {
            const int connection = accept(listener_, nullptr, nullptr);
            if (connection < 0)
                return;
            std::string request;
            char buffer[1024];
            // The loop reads until the blank line that ends the headers, or until the peer closes
            // or read fails; any request body is left unread.
            while (request.find("\r\n\r\n") == std::string::npos) {
                const ssize_t got = read(connection, buffer, sizeof buffer);
                if (got <= 0)
                    break;
                request.append(buffer, size_t(got));
            }
            // An HTTP/1.0 answer with Content-Length lets the client find the end of the body. For
            // example, "200 OK" with an 18-byte body gives "HTTP/1.0 200 OK\r\nContent-Length:
            // 18\r\n\r\n" followed by the body.
            const std::string answer = "HTTP/1.0 " + status +
                                       "\r\nContent-Length: " + std::to_string(body.size()) +
                                       "\r\n\r\n" + body;
            (void)!write(connection, answer.data(), answer.size());
            close(connection);
        });
    }
    ~OneAnswerServer() {
        // Shutting down the listening socket wakes an accept still waiting when no client came, so
        // the join below returns.
        shutdown(listener_, SHUT_RDWR);
        if (thread_.joinable())
            thread_.join();
        close(listener_);
    }
    QUrl url(const QString& path) const {
        return QUrl(QStringLiteral("http://127.0.0.1:%1%2").arg(port_).arg(path));
    }

  private:
    // Stays -1 unless socket() succeeds; the destructor uses it either way.
    int listener_ = -1;
    int port_ = 0;
    std::thread thread_;
};

// The network library loads on the first request; the answer comes later on the loop, and a
// failed request says so.
TEST(URLConnectionTest, RequestsAreAnsweredOnTheLoopAndFailuresAreReported) {
    int argc = 0;
    QCoreApplication app(argc, nullptr);
    struct Answer {
        bool told = false;
        bool succeeded = false;
        QByteArray body;
    };
    // ask uses the plain form, with a timeout of 5000 and a callback given only success and body.
    // The Answer is captured by reference and must outlive the wait.
    const auto ask = [](const QUrl& url, QObject* context, Answer& answer) {
        foundation::URLConnection::sendAsynchronousRequest(
            url, 5000, context, [&answer](bool succeeded, const QByteArray& body) {
                answer = {true, succeeded, body};
            });
    };
    const auto waitUntil = [](const std::function<bool()>& done) {
        QTimer wakeUp;  // the loop's wait ends at least this often
        wakeUp.start(100);
        // The wait lasts ten seconds in all, after which done() is returned as it stands.
        const QDeadlineTimer deadline(10000);
        // WaitForMoreEvents blocks until an event arrives; the 100 ms timer guarantees one, so the
        // deadline is checked at least that often.
        while (!done() && !deadline.hasExpired())
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
        return done();
    };
    const auto waitFor = [&waitUntil](const Answer& answer) {
        return waitUntil([&answer] { return answer.told; });
    };

    OneAnswerServer page("200 OK", "{update-ios:1.2.3}");
    QObject context;
    Answer fetched;
    ask(page.url("/page"), &context, fetched);
    // The callback has not run when sendAsynchronousRequest returns; it runs later from the event
    // loop.
    EXPECT_FALSE(fetched.told);
    ASSERT_TRUE(waitFor(fetched));
    EXPECT_TRUE(fetched.succeeded);
    EXPECT_EQ(fetched.body, "{update-ios:1.2.3}");

    OneAnswerServer missing("404 Not Found", "no such page");
    Answer refused;
    ask(missing.url("/gone"), &context, refused);
    ASSERT_TRUE(waitFor(refused));
    // In this form a 404 counts as a failure, and the body the server sent is not passed on.
    EXPECT_FALSE(refused.succeeded);
    EXPECT_TRUE(refused.body.isEmpty());

    // Told in full: a refusal gives its status and its body.
    OneAnswerServer forbidden("403 Forbidden", "not yours");
    // The optional stays empty until the callback fires, which is what the wait checks.
    std::optional<foundation::URLResponse> told;
    foundation::URLRequest request;
    request.url = forbidden.url("/page");
    request.timeoutMilliseconds = 5000;
    foundation::URLConnection::sendAsynchronousRequest(
        request, &context, [&told](const foundation::URLResponse& response) { told = response; });
    ASSERT_TRUE(waitUntil([&] { return told.has_value(); }));
    // The full form reports the kind of failure, the status code and the body.
    EXPECT_EQ(told->failure, foundation::URLResponse::Failure::HttpStatus);
    EXPECT_EQ(told->statusCode, 403);
    EXPECT_EQ(told->body, "not yours");

    QString error;
    // Asking for an entry point in a library that does not exist gives nullptr and a non-empty
    // error.
    EXPECT_EQ(foundation::PluginLibrary::resolve("libmireval_no_such.so", "", "entry", &error),
              nullptr);
    EXPECT_FALSE(error.isEmpty());
}

}  // namespace
