// A login with texts waiting: the program's hub logs in to the local service while 1,000 texts
// wait for it there, and is timed from its login request (the connection it opens; the launch
// and the window before it are not counted) until every text is a committed row of its
// database, each receipt having gone out before its row; beside a python3-slixmpp client that
// logs in to the same kind of backlog on the same service, over STARTTLS like the hub, and for
// each text sends its receipt and writes a row to SQLite, on the hub's own schema (its tables
// and indexes) and committed in the hub's batches (every 100 texts, and at the end of each read),
// timed from its connect to its last committed row. The sender's own times to the last receipt
// are printed for both.
// Run by hand: login_backlog_bench [text count, at most 1,000]   (offscreen unless a display is
// set)
#include <QApplication>
#include <QElapsedTimer>
#include <QTemporaryDir>
#include <QEventLoop>
#include <QTimer>

#include <sqlite3.h>

#include <cstdio>
#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <unistd.h>
#include <ctime>
#include <functional>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "Classes/Store/DBManager.h"
#include "Classes/App/MirevalAppDelegate.h"
#include "Classes/Store/MessageTabel.h"
#include "Classes/Bridges/NotificationNames.h"
#include "platform/coredata/ManagedObjectContext.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/uikit/Application.h"
#include "platform/uikit/Font.h"
#include "bench/LoggedInHub.h"
#include "tests/support/ChildProcess.h"
#include "tests/support/LocalService.h"

using mireval::test::ChildProcess;
using mireval::test::LocalService;

namespace {

constexpr const char* kPassword = "bench-secret";
constexpr const char* kHubPhone = "13800000002";
constexpr const char* kReferencePhone = "13800000004";
// The service keeps at most 1,000 texts for one user, 200 of them from one sender: a backlog is
// left by as many senders as it takes, numbered from these.
constexpr long long kFirstSender = 13800001001;
constexpr long long kFirstReferenceSender = 13800002001;
constexpr int kMostTexts = 1000;
constexpr int kSenderTexts = 200;
constexpr int kTimeoutMs = 600000;

const std::string kScript = std::string(MIREVAL_SOURCE_DIR) + "/bench/slixmpp_backlog.py";

// Runs the event loop until `done` holds (asked every few milliseconds and whenever `wake`
// is called); false after the time-out. Nothing sleeps: the hub's timers run as in the program.
bool runUntil(const std::function<bool()>& done, std::function<void()>* wake = nullptr) {
    QEventLoop loop;
    QTimer poll;
    const auto check = [&] {
        if (done())
            loop.quit();
    };
    QObject::connect(&poll, &QTimer::timeout, &loop, check);
    QTimer::singleShot(kTimeoutMs, &loop, [&] { loop.exit(1); });
    if (wake != nullptr)
        *wake = check;
    poll.start(10);
    const bool finished = done() || loop.exec() == 0;
    if (wake != nullptr)
        *wake = {};
    return finished;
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

// One run of the python script (`mode` "leave" or "take"), its output in a log of its own.
struct Script {
    explicit Script(std::vector<std::string> arguments)
        : folder(mireval::test::makeTempFolder("backlog-script")), log(folder + "/script.log") {
        arguments.insert(arguments.begin(), {"/usr/bin/python3", kScript});
        process.start(arguments, log);
    }
    ~Script() {
        process.stop();
        mireval::test::removeFolder(folder);
    }
    std::string said(const std::string& prefix) const {
        return lineOf(mireval::test::readTextFile(log), prefix);
    }
    // The `index`th number after the first word of the line starting with `word` (negative
    // when there is none).
    double figure(const std::string& word, int index = 0) const {
        std::istringstream line(said(word + " "));
        std::string first;
        line >> first;
        double value = -1;
        for (int i = 0; i <= index; ++i)
            if (!(line >> value))
                return -1;
        return value;
    }
    bool waitFor(const std::string& prefix) {
        return runUntil([&] { return !said(prefix).empty() || !process.running(); }) &&
               !said(prefix).empty();
    }
    std::string output() const { return mireval::test::readTextFile(log); }

    std::string folder;
    std::string log;
    ChildProcess process;
};

// The senders that leave `count` texts for `receiver`, each at most as many as the service
// keeps from one sender, and report their receipts.
struct Backlog {
    Backlog(LocalService& service, long long firstSender, const char* receiver, int count) {
        for (int left = 0, index = 0; left < count; left += kSenderTexts, ++index) {
            const std::string sender = std::to_string(firstSender + index);
            service.addAccount(sender, kPassword);
            const int texts = std::min(kSenderTexts, count - left);
            senders.push_back(std::make_unique<Script>(
                std::vector<std::string>{"leave", service.address(), sender, receiver, kPassword,
                                         std::to_string(texts), service.certificatePath()}));
        }
    }
    bool waitFor(const std::string& prefix) {
        return std::all_of(senders.begin(), senders.end(),
                           [&](const auto& sender) { return sender->waitFor(prefix); });
    }
    // The latest of the senders' times from ready to their last receipt back.
    double ackedMs() const {
        double latest = -1;
        for (const auto& sender : senders)
            latest = std::max(latest, sender->figure("acked"));
        return latest;
    }
    std::string output() const {
        std::string all;
        for (const auto& sender : senders)
            all += sender->output();
        return all;
    }

    std::vector<std::unique_ptr<Script>> senders;
};

// The CPU time so far of this process's child running the service on `address` (negative when
// none is found), read from /proc.
double serviceCpuMs(const std::string& address) {
    for (const auto& entry : std::filesystem::directory_iterator("/proc")) {
        const std::string folder = entry.path().string();
        std::string command = mireval::test::readTextFile(folder + "/cmdline");
        std::replace(command.begin(), command.end(), '\0', ' ');
        if (command.find("mireval_service.py --address " + address + " ") == std::string::npos)
            continue;
        // Fields after the command's name: state, parent, ... utime (12th) and stime (13th).
        const std::string stat = mireval::test::readTextFile(folder + "/stat");
        std::istringstream fields(stat.substr(stat.rfind(')') + 2));
        std::string field;
        long parent = 0;
        double ticks = 0;
        for (int i = 1; i <= 13 && fields >> field; ++i) {
            if (i == 2)
                parent = std::atol(field.c_str());
            if (i >= 12)
                ticks += std::atof(field.c_str());
        }
        if (parent == getpid())
            return ticks * 1000.0 / static_cast<double>(sysconf(_SC_CLK_TCK));
    }
    return -1;
}

double processCpuMs() {
    timespec now{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
    return static_cast<double>(now.tv_sec) * 1e3 + static_cast<double>(now.tv_nsec) / 1e6;
}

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

}  // namespace

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("DISPLAY"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    uikit::Font::useProgramFonts();
    QApplication qt(argc, argv);
    const int count = std::clamp(argc > 1 ? std::atoi(argv[1]) : kMostTexts, 1, kMostTexts);
    QTemporaryDir home;
    qputenv("MIREVAL_HOME", home.path().toLocal8Bit());

    LocalService service;
    if (!service.running()) {
        std::fprintf(stderr, "the local service did not start:\n%s\n", service.log().c_str());
        return 1;
    }
    for (const char* phone : {kHubPhone, kReferencePhone})
        service.addAccount(phone, kPassword);
    std::printf("A login with %d texts waiting on the local service\n", count);

    Backlog sender(service, kFirstSender, kHubPhone, count);
    if (!sender.waitFor("stored")) {
        std::fprintf(stderr, "the backlog was not left:\n%s\n", sender.output().c_str());
        return 1;
    }
    // The hub below is launched by hand, so that the time from its launch can be told apart.
    const LoggedInHub returningUser(QString::fromStdString(service.address()),
                                    QString::fromStdString(service.certificatePath()), kHubPhone,
                                    kPassword);
    const QString store = returningUser.storePath();

    // The login request opens the connection (the "connecting" notice comes from inside it);
    // each commit's notice counts the rows it inserted.
    QElapsedTimer timer;
    std::optional<qint64> requestNs;
    std::optional<qint64> storedNs;
    double requestCpuMs = 0;
    double storedCpuMs = 0;
    double serviceAtRequestMs = 0;
    double serviceAtStoredMs = 0;
    int committed = 0;
    std::function<void()> wake;
    auto& center = foundation::NotificationCenter::defaultCenter();
    center.addObserver(
        ConnectServerNotification, nullptr,
        [&](const foundation::Notification& note) {
            if (!requestNs && note.userInfo.value("NotificationType").toInt() == 9) {
                requestNs = timer.nsecsElapsed();
                requestCpuMs = processCpuMs();
                serviceAtRequestMs = serviceCpuMs(service.address());
            }
        },
        &timer);
    center.addObserver(
        coredata::ManagedObjectContext::DidSaveNotification, nullptr,
        [&](const foundation::Notification& note) {
            for (const QVariant& object :
                 note.userInfo.value(coredata::ManagedObjectContext::InsertedObjectsKey).toList())
                if (object.value<coredata::ConstObjectPtr>()->entityName() ==
                    MessageTabel::EntityName)
                    ++committed;
            if (!storedNs && committed >= count) {
                storedNs = timer.nsecsElapsed();
                storedCpuMs = processCpuMs();
                serviceAtStoredMs = serviceCpuMs(service.address());
                if (wake)
                    wake();
            }
        },
        &timer);
    timer.start();
    MirevalAppDelegate hub;
    uikit::Application application(&hub);
    hub.didFinishLaunching(application);
    const bool done =
        runUntil([&] { return storedNs.has_value(); }, &wake) && sender.waitFor("acked");
    center.removeObserversOf(&timer);
    if (!done || !requestNs) {
        std::printf("  gave up: %d of %d rows stored, senders:\n%s\n", storedTexts(store), count,
                    sender.output().c_str());
        return 1;
    }
    const double hubMs = static_cast<double>(*storedNs - *requestNs) / 1e6;
    std::printf("  %-58s %9.1f ms\n", "hub: launch to its login request",
                static_cast<double>(*requestNs) / 1e6);
    std::printf("  %-58s %9.1f ms\n", "hub: login request to the last text committed", hubMs);
    std::printf("  %-58s %9.1f ms\n", "    its CPU time", storedCpuMs - requestCpuMs);
    std::printf("  %-58s %9.1f ms\n", "    the service's CPU time meanwhile",
                serviceAtStoredMs - serviceAtRequestMs);
    std::printf("  %-58s %9.1f ms\n", "    (the sender's clock: ready to the last receipt back)",
                sender.ackedMs());
    std::printf("    %d rows stored\n", storedTexts(store));

    Backlog referenceSender(service, kFirstReferenceSender, kReferencePhone, count);
    if (!referenceSender.waitFor("stored")) {
        std::fprintf(stderr, "the reference's backlog was not left:\n%s\n",
                     referenceSender.output().c_str());
        return 1;
    }
    const std::string referenceStore =
        referenceSender.senders.front()->folder + "/reference.sqlite";
    const double serviceBeforeReferenceMs = serviceCpuMs(service.address());
    Script reference({"take", service.address(), kReferencePhone, kPassword, std::to_string(count),
                      store.toStdString(), referenceStore, service.certificatePath()});
    const bool taken = reference.waitFor("taken");
    const double serviceAfterReferenceMs = serviceCpuMs(service.address());
    if (!taken || !referenceSender.waitFor("acked")) {
        std::fprintf(stderr, "the reference did not finish:\n%s\n%s\n", reference.output().c_str(),
                     referenceSender.output().c_str());
        return 1;
    }
    const double referenceMs = reference.figure("taken");
    std::printf("  %-58s %9.1f ms\n", "slixmpp: connect to the last text committed", referenceMs);
    std::printf("  %-58s %9.1f ms\n", "    its CPU time", reference.figure("taken", 1));
    std::printf("  %-58s %9.1f ms\n", "    the service's CPU time meanwhile (up to 10 ms late)",
                serviceAfterReferenceMs - serviceBeforeReferenceMs);
    std::printf("  %-58s %9.1f ms\n", "    (the sender's clock: ready to the last receipt back)",
                referenceSender.ackedMs());
    std::printf("    -> hub %.2fx the slixmpp client (goal: within 1.5x)\n", hubMs / referenceMs);
    DBManager::sharedDBManager().resetDBManager();
    return 0;
}
