// A login with texts waiting: the program's hub logs in to the local service while 5,000 texts
// wait for it there, and is timed from its launch until every text is a row in its database
// and the sender holds the receipt of the last one; beside a python3-slixmpp client that logs
// in to the same kind of backlog and answers each text with its receipt.
// Run by hand: login_backlog_bench [text count]   (offscreen unless a display is set)
#include <QApplication>
#include <QElapsedTimer>
#include <QTemporaryDir>
#include <QThread>

#include <sqlite3.h>

#include <cstdio>
#include <cstdlib>
#include <functional>
#include <optional>
#include <string>

#include "Classes/AppCore/DBManager.h"
#include "Classes/AppCore/HandPhoneNumber.h"
#include "Classes/AppCore/KeychainUtils.h"
#include "Classes/AppCore/MirevalAppDelegate.h"
#include "Classes/AppCore/ServerList.h"
#include "Classes/AppCore/UserFolderPath.h"
#include "platform/foundation/Bundle.h"
#include "platform/foundation/DocumentsFolder.h"
#include "platform/foundation/PropertyList.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/uikit/Application.h"
#include "tests/support/ChildProcess.h"
#include "tests/support/LocalService.h"

using mireval::test::ChildProcess;
using mireval::test::LocalService;

namespace {

constexpr const char* kPassword = "bench-secret";
constexpr const char* kHubPhone = "13800000002";
constexpr const char* kSender = "13800000001";
constexpr const char* kReferencePhone = "13800000004";
constexpr const char* kReferenceSender = "13800000003";
constexpr int kTimeoutMs = 600000;

const std::string kScript = std::string(MIREVAL_SOURCE_DIR) + "/bench/slixmpp_backlog.py";

// Runs the event loop until `done` holds; false after the time-out.
bool runUntil(const std::function<bool()>& done) {
    QElapsedTimer timer;
    timer.start();
    while (!done()) {
        if (timer.elapsed() > kTimeoutMs)
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        QThread::msleep(1);
    }
    return true;
}

// The line of a log that starts with `prefix` ("" when none yet).
std::string lineOf(const std::string& log, const std::string& prefix) {
    for (size_t start = 0; start < log.size();) {
        size_t end = log.find('\n', start);
        if (end == std::string::npos)
            end = log.size();
        if (log.compare(start, prefix.size(), prefix) == 0)
            return log.substr(start, end - start);
        start = end + 1;
    }
    return {};
}

// The sender's script: leaves `count` texts for `receiver` and reports.
struct Sender {
    Sender(const LocalService& service, const char* sender, const char* receiver, int count,
           bool reference)
        : folder(mireval::test::makeTempFolder("backlog-sender")), log(folder + "/sender.log") {
        std::vector<std::string> argv{"/usr/bin/python3", kScript,   service.address(),    sender,
                                      receiver,           kPassword, std::to_string(count)};
        if (reference)
            argv.push_back("reference");
        process.start(argv, log);
    }
    ~Sender() {
        process.stop();
        mireval::test::removeFolder(folder);
    }
    std::string said(const std::string& prefix) const {
        return lineOf(mireval::test::readTextFile(log), prefix);
    }
    bool waitFor(const std::string& prefix) {
        return runUntil([&] { return !said(prefix).empty() || !process.running(); }) &&
               !said(prefix).empty();
    }

    std::string folder;
    std::string log;
    ChildProcess process;
};

int storedTexts(const QString& path) {
    sqlite3* db = nullptr;
    int rows = 0;
    if (sqlite3_open_v2(path.toUtf8().constData(), &db, SQLITE_OPEN_READONLY, nullptr) ==
        SQLITE_OK) {
        sqlite3_stmt* statement = nullptr;
        sqlite3_prepare_v2(db, "SELECT count(*) FROM \"MessageTabel\" WHERE \"MessageStatus\" = 5",
                           -1, &statement, nullptr);
        if (sqlite3_step(statement) == SQLITE_ROW)
            rows = sqlite3_column_int(statement, 0);
        sqlite3_finalize(statement);
    }
    sqlite3_close_v2(db);
    return rows;
}

// A documents folder in which the hub logs in by itself at launch, as for a returning user.
void prepareReturningUser(const LocalService& service) {
    foundation::Bundle::mainBundle().setResourcePath(MIREVAL_BINARY_DIR "/resources");
    const QString address = QString::fromStdString(service.address());
    foundation::PropertyList::writeFile(
        foundation::DocumentsFolder::pathFor(ServerList::FileName),
        QVariantList{QDateTime::currentDateTime(), address, address, address});
    auto& defaults = foundation::UserDefaults::standardUserDefaults();
    defaults.setObject("AlreadyUse", true);
    defaults.setObject("CurrentView", QStringLiteral("TabBarController"));
    defaults.setObject("SelfPhoneNumber", QString(kHubPhone));
    foundation::PropertyList::writeFile(
        foundation::DocumentsFolder::pathFor("UserInfo.plist"),
        QVariantMap{{"PhoneNumber", kHubPhone}, {"NickName", "Bench"}});
    std::optional<int> error;
    KeychainUtils::storeUsername(kHubPhone, kPassword, "Mireval", true, error);
}

}  // namespace

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("DISPLAY"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication qt(argc, argv);
    const int count = argc > 1 ? std::atoi(argv[1]) : 5000;
    QTemporaryDir home;
    qputenv("MIREVAL_HOME", home.path().toLocal8Bit());

    LocalService service;
    if (!service.running()) {
        std::fprintf(stderr, "the local service did not start:\n%s\n", service.log().c_str());
        return 1;
    }
    for (const char* phone : {kHubPhone, kSender, kReferencePhone, kReferenceSender})
        service.addAccount(phone, kPassword);
    std::printf("A login with %d texts waiting on the local service\n", count);

    Sender sender(service, kSender, kHubPhone, count, false);
    if (!sender.waitFor("stored")) {
        std::fprintf(stderr, "the backlog was not left:\n%s\n",
                     mireval::test::readTextFile(sender.log).c_str());
        return 1;
    }
    prepareReturningUser(service);
    const QString store =
        foundation::DocumentsFolder::pathFor(HandPhoneNumber::stringMD5(kHubPhone)) +
        "/mireval.sqlite";
    QElapsedTimer timer;
    timer.start();
    MirevalAppDelegate hub;
    uikit::Application application(&hub);
    hub.didFinishLaunching(application);
    double storedMs = -1;
    double ackedMs = -1;
    const bool done = runUntil([&] {
        if (storedMs < 0 && storedTexts(store) >= count)
            storedMs = static_cast<double>(timer.nsecsElapsed()) / 1e6;
        if (ackedMs < 0 && !sender.said("acked").empty())
            ackedMs = static_cast<double>(timer.nsecsElapsed()) / 1e6;
        return storedMs >= 0 && ackedMs >= 0;
    });
    const double hubMs = std::max(storedMs, ackedMs);
    std::printf("  %-56s %9.1f ms\n", "hub: launch to every text stored", storedMs);
    std::printf("  %-56s %9.1f ms\n", "hub: launch to the last receipt at the sender", ackedMs);
    if (!done)
        std::printf("    (gave up: %d rows stored)\n", storedTexts(store));

    Sender reference(service, kReferenceSender, kReferencePhone, count, true);
    if (!reference.waitFor("reference")) {
        std::fprintf(stderr, "the reference did not finish:\n%s\n",
                     mireval::test::readTextFile(reference.log).c_str());
        return 1;
    }
    const double referenceMs = std::atof(reference.said("reference").substr(10).c_str());
    std::printf("  %-56s %9.1f ms\n", "slixmpp: connecting to the last receipt", referenceMs);
    std::printf("    -> hub %.2fx the slixmpp client (goal: within 1.5x)\n", hubMs / referenceMs);
    DBManager::sharedDBManager().resetDBManager();
    return 0;
}
