// What a stranger's huge texts, nickname and picture cost the logged-in window: the whole
// program's hub logged in to the local service with its conversation list on screen, and a
// stranger as a bare core of its own in this process. Each arrival is timed from the moment the
// stranger's stanza has left until the window shows it: the longest time the window's event loop
// did not answer (a 1 ms timer's longest gap) and the main thread's CPU time.
// - texts of 85,000 emoji and of 85,000 Chinese characters (255 KB each, through the service,
//   which takes no larger stanza), and of 1 MB of emoji and of Chinese (handed over as the
//   core's bridge hands them), one each (goal: under 100 ms each);
// - short texts from the stranger once its nickname of 60,000 emoji is known (goal: under
//   100 ms each);
// - opening the chat that holds those texts until its first page is drawn (goal: under 1 s);
// - pictures of 5,700 x 5,700 pixels in small files (a PNG and a JPEG): the process's resident
//   memory and its peak while the list and then the open chat show each.
// - with --hostile, twenty hostile items from a stranger, five of each: a text with 12,000 empty
//   children (48 KB: the service passes no stanza of more elements on), a voice clip of 599 s of
//   48 kHz stereo (about 250 KB), a zip card of 20,000 one-byte entries (1.7 MB) and a PNG of
//   5,700 x 5,700 pixels (42 KB): the longest stall while each arrives (goal: under 100 ms),
//   then the process's memory and the disk that the documents folder takes.
// Run by hand: stranger_texts_bench [short texts, default 10 | --pictures: the pictures alone |
// --hostile: the hostile items alone]
// (offscreen unless a display is set)
#include <QApplication>
#include <QDirIterator>
#include <QProcess>
#include <QElapsedTimer>
#include <QFile>
#include <QImage>
#include <QTemporaryDir>
#include <QTimer>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include <sys/stat.h>

#include <gloox/tag.h>

#include "Classes/App/MirevalAppDelegate.h"
#include "Classes/Bridges/NotificationNames.h"
#include "Classes/Chat/DialogueViewController.h"
#include "Classes/Chat/SingleChatViewController.h"
#include "Classes/Store/DBManager.h"
#include "Classes/Support/ZipArchive.h"
#include "bench/FrameClock.h"
#include "bench/LoggedInHub.h"
#include "core/UserInfoRecord.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/uikit/Animation.h"
#include "platform/uikit/Font.h"
#include "platform/uikit/NavigationController.h"
#include "platform/uikit/Window.h"
#include "tests/support/LocalService.h"
#include "tests/support/TestPeer.h"

using mireval::test::LocalService;

namespace {

constexpr const char* kPassword = "bench-secret";
constexpr const char* kPhone = "13800000051";
constexpr const char* kStrangerPhone = "13800000052";
constexpr const char* kNamedStrangerPhone = "13800000053";
constexpr int kStepMs = 120000;

// The longest time the event loop did not answer while `work` ran it, the main thread's CPU
// time spent meanwhile and the time it took. The CPU time includes the bench's own wake-ups
// (a 1 ms ticker, the strangers' cores and the checks of runUntil), for as long as it runs.
struct Stall {
    double longestMs = 0;
    double cpuMs = 0;
    double wallMs = 0;
};

Stall stallOf(const std::function<void()>& work) {
    QElapsedTimer sinceLast;
    double longest = 0;
    QTimer ticker;
    ticker.setInterval(1);
    QObject::connect(&ticker, &QTimer::timeout, [&] {
        longest = std::max(longest, double(sinceLast.nsecsElapsed()) / 1e6);
        sinceLast.restart();
    });
    const double cpuBefore = benchclock::threadCpuMilliseconds();
    QElapsedTimer wall;
    wall.start();
    sinceLast.start();
    ticker.start();
    work();
    ticker.stop();
    longest = std::max(longest, double(sinceLast.nsecsElapsed()) / 1e6);
    return {longest, benchclock::threadCpuMilliseconds() - cpuBefore, double(wall.elapsed())};
}

void printStall(const char* what, const Stall& stall, double goalMs) {
    std::printf(
        "  %-44s longest stall %8.1f ms  main-thread CPU %8.1f ms of %8.0f ms  %s %.0f ms)\n", what,
        stall.longestMs, stall.cpuMs, stall.wallMs, stall.longestMs < goalMs ? "(under" : "(OVER",
        goalMs);
}

// Kilobytes of this process's memory from /proc/self/status: "VmRSS" now, "VmHWM" its peak.
long statusKb(const std::string& field) {
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line))
        if (line.rfind(field + ":", 0) == 0)
            return std::atol(line.c_str() + field.size() + 1);
    return -1;
}

// Makes the peak of resident memory start again from what is resident now.
void resetPeakMemory() {
    std::ofstream("/proc/self/clear_refs") << "5";
}

QString repeated(const QString& unit, qsizetype utf8Bytes) {
    return unit.repeated(utf8Bytes / unit.toUtf8().size());
}

// The strangers' cores, run in every wait of the bench: the service cuts off a client that
// reads nothing of what it is sent for a minute.
std::vector<TestPeer*> strangers;

void runStrangers() {
    for (TestPeer* stranger : strangers) {
        stranger->client.OnTimer();
        stranger->client.PumpOutgoing();
    }
}

// Runs the window and the strangers until `done` holds; false after kStepMs.
bool runUntil(const std::function<bool()>& done) {
    return LoggedInHub::runUntil(
        [&] {
            runStrangers();
            return done();
        },
        kStepMs, 1);
}

// A second for what the window still has to do.
void settle() {
    LoggedInHub::runUntil(
        [] {
            runStrangers();
            return false;
        },
        1000, 1);
}

class Bench {
  public:
    Bench(LocalService& service, LoggedInHub& window, const char* strangerPhone)
        : window_(window),
          own_(QString::fromStdString(service.jid(kPhone))),
          stranger_(QString::fromStdString(service.jid(strangerPhone))) {
        strangers.push_back(&peer_);
    }
    ~Bench() { strangers.erase(std::find(strangers.begin(), strangers.end(), &peer_)); }

    bool logInStranger() { return peer_.LogIn(stranger_.toStdString(), kPassword); }
    // Runs the stranger's core until what it sent has left.
    void flushStranger() {
        for (int i = 0; i < 50; ++i) {
            peer_.client.OnTimer();
            peer_.client.PumpOutgoing();
        }
    }
    // The stranger sends `text`; timed until the list's row shows it.
    Stall receive(const QString& text) {
        const QByteArray bytes = text.toUtf8();
        const int sent = peer_.client.SendChatText(own_.toUtf8().constData(), bytes.constData());
        flushStranger();
        return stallOf([&] {
            // The stranger's core keeps running: what it sent may not all have left yet.
            if (!runUntil([&] { return listShows(text); }))
                std::fprintf(stderr,
                             "the list did not show a text of %lld bytes (the stranger's core: %s;"
                             " sending: %d)\n",
                             static_cast<long long>(bytes.size()),
                             peer_.connection.Describe().c_str(), sent);
            if (!listShows(text))
                std::fprintf(stderr, "the list's rows: %s\n", describeRows().c_str());
            window_.hub().window()->repaint();
        });
    }
    // `text` from the stranger as the core's bridge hands it to the window; timed until the
    // list's row shows it.
    Stall handOver(const QString& text) {
        return stallOf([&] {
            foundation::NotificationCenter::defaultCenter().post(HandleMessageNotification, nullptr,
                                                                 {{NoteKey::UserJid, stranger_},
                                                                  {NoteKey::MessageText, text},
                                                                  {NoteKey::MessageType, 0}});
            if (!runUntil([&] { return listShows(text); }))
                std::fprintf(stderr, "the list did not show a text of %lld units\n",
                             static_cast<long long>(text.size()));
            window_.hub().window()->repaint();
        });
    }
    bool publishNickname(const QString& nickname) {
        const QByteArray bytes = nickname.toUtf8();
        UserInfoRecord profile;
        profile.nickname = bytes.constData();
        if (peer_.client.SetOwnUserInfo(&profile) != 0)
            return false;
        flushStranger();
        return true;
    }
    // Waits until the stranger's row names it by `nickname`.
    bool waitForNickname(const QString& nickname) {
        return runUntil([&] {
            const coredata::ConstObjectList& rows = window_.hub().dialogueList()->rows();
            return std::any_of(rows.begin(), rows.end(), [&](const auto& row) {
                return row->value("NickName").toString() == nickname;
            });
        });
    }
    SingleChatViewController* openChat() {
        SingleChatViewController* chat =
            window_.hub().navigator().openSingleChat(stranger_, "Stranger");
        window_.hub().window()->repaint();
        return chat;
    }
    void closeChat() {
        window_.hub().dialogueList()->navigationController()->popViewControllerAnimated(false);
        settle();
    }
    // The stranger sends the picture file at `path`; runs until the list's row shows a picture.
    bool receivePicture(const QString& path) {
        const QByteArray bytes = path.toUtf8();
        if (peer_.client.SendFile(own_.toUtf8().constData(), bytes.constData(), 1, nullptr) != 0)
            return false;
        const QString before = lastMessage();
        return runUntil([&] { return lastMessage() != before && !lastMessage().isEmpty(); });
    }

    // The stranger sends the file at `path` as `kind`; timed until the list's row changes.
    Stall receiveFile(const QString& path, int kind) {
        const QByteArray bytes = path.toUtf8();
        const QString before = lastMessage();
        if (peer_.client.SendFile(own_.toUtf8().constData(), bytes.constData(), kind, nullptr) != 0)
            std::fprintf(stderr, "the stranger could not send %s\n", bytes.constData());
        return stallOf([&] {
            if (!runUntil([&] { return lastMessage() != before && !lastMessage().isEmpty(); }))
                std::fprintf(stderr, "the file of kind %d never reached the list\n", kind);
        });
    }
    // The stranger sends `stanza` and then `marker` as a plain text; timed until the list shows
    // the marker.
    Stall receiveStanza(gloox::Tag* stanza, const QString& marker) {
        peer_.client.Session()->send(stanza);
        return receive(marker);
    }
    QString strangerJid() const { return stranger_; }
    QString ownJid() const { return own_; }

  private:
    // Each row of the list: whose it is, the length of its last text and its unread count.
    std::string describeRows() {
        std::string rows;
        for (const auto& row : window_.hub().dialogueList()->rows())
            rows += (row->value("UserJid").toString() + " " +
                     QString::number(row->value("LastMessage").toString().size()) + " units, " +
                     row->value("NewMessageCount").toString() + " unread; ")
                        .toStdString();
        return rows;
    }
    QString lastMessage() {
        const coredata::ConstObjectList& rows = window_.hub().dialogueList()->rows();
        for (const auto& row : rows)
            if (row->value("UserJid").toString() == stranger_)
                return row->value("LastMessage").toString() + "#" +
                       row->value("NewMessageCount").toString();
        return {};
    }
    // Whether the stranger's row shows `text` (the head of it that the row keeps): the list keeps
    // its rows where they are when a text arrives, so that row need not be the first.
    bool listShows(const QString& text) {
        const coredata::ConstObjectList& rows = window_.hub().dialogueList()->rows();
        return std::any_of(rows.begin(), rows.end(), [&](const auto& row) {
            return row->value("UserJid").toString() == stranger_ &&
                   row->value("LastMessage").toString() == DBManager::listPreviewOf(text);
        });
    }

    LoggedInHub& window_;
    QString own_;
    QString stranger_;
    TestPeer peer_;
};

// Texts from the first stranger, short texts under the second one's huge nickname, and the
// first one's chat opened.
void timeTexts(Bench& bench, Bench& named, int shortTexts) {
    // Emoji as the board and the phones write them (three bytes of UTF-8 each).
    const QString emoji(QChar(0xE415));
    const QString chinese = QStringLiteral("汉");
    std::printf("Texts from a stranger, the conversation list on screen\n");
    bench.receive(QStringLiteral("hello"));  // the stranger's row, made once
    settle();
    // The service takes stanzas of up to 256 KB; a larger text is handed over as the core's
    // bridge hands over what a server that takes it delivers.
    printStall("85,000 emoji (255 KB)", bench.receive(emoji.repeated(85000)), 100);
    printStall("85,000 Chinese characters (255 KB)", bench.receive(chinese.repeated(85000)), 100);
    printStall("1 MB of emoji, from the bridge", bench.handOver(repeated(emoji, 1 << 20)), 100);
    printStall("1 MB of Chinese, from the bridge", bench.handOver(repeated(chinese, 1 << 20)), 100);

    // A second stranger, known by a nickname of 60,000 emoji from its first text on.
    const QString nickname = emoji.repeated(60000);
    if (!named.publishNickname(nickname)) {
        std::fprintf(stderr, "the second stranger could not publish its nickname\n");
        return;
    }
    printStall("a first text under a nickname of 60,000 emoji",
               named.receive(QStringLiteral("who am i")), 100);
    if (!named.waitForNickname(nickname)) {
        std::fprintf(stderr, "the stranger's nickname of 60,000 emoji never reached the list\n");
    } else {
        settle();
        std::vector<double> stalls;
        std::vector<double> cpu;
        for (int i = 0; i < shortTexts; ++i) {
            const Stall stall = named.receive(QStringLiteral("short text %1").arg(i));
            stalls.push_back(stall.longestMs);
            cpu.push_back(stall.cpuMs);
        }
        const auto summary = benchclock::summarize(stalls);
        std::printf(
            "  %d short texts under that nickname: longest stall mean %.1f ms, worst"
            " %.1f ms; main-thread CPU mean %.1f ms  %s 100 ms)\n",
            shortTexts, summary.mean, summary.worst, benchclock::summarize(cpu).mean,
            summary.worst < 100 ? "(under" : "(OVER");
    }

    // The first stranger's chat: its huge texts and a few more.
    for (int i = 0; i < 4; ++i)
        bench.receive(emoji.repeated(85000 - i));
    settle();
    printStall("opening the chat, first page drawn", stallOf([&] { bench.openChat(); }), 1000);
    bench.closeChat();
}

// Pictures of 5,700 x 5,700 pixels from the first stranger, one PNG and one JPEG, small files
// both: the memory the window holds once its list and then the open chat show each.
bool measurePictures(Bench& bench, const LocalService& service) {
    QTemporaryDir pictures;
    for (const char* name : {"huge.png", "huge.jpg"}) {
        const QString picture = pictures.filePath(QString::fromLatin1(name));
        QImage pixels(5700, 5700, QImage::Format_Grayscale8);
        pixels.fill(200);
        pixels.save(picture, nullptr, name[5] == 'p' ? 0 : 10);
        std::printf("A picture of 5,700 x 5,700 pixels, %s of %lld KB\n", name,
                    static_cast<long long>(QFile(picture).size() / 1024));
        pixels = QImage();
        bench.closeChat();
        const long before = statusKb("VmRSS");
        resetPeakMemory();
        if (!bench.receivePicture(picture)) {
            std::fprintf(stderr, "the picture never reached the list:\n%s\n",
                         service.log().c_str());
            return false;
        }
        settle();
        std::printf(
            "  resident memory before %ld MB; with the list showing it %ld MB (peak %ld MB)\n",
            before / 1024, statusKb("VmRSS") / 1024, statusKb("VmHWM") / 1024);
        resetPeakMemory();
        bench.openChat();
        settle();
        std::printf("  with the open chat showing it %ld MB (peak %ld MB)\n",
                    statusKb("VmRSS") / 1024, statusKb("VmHWM") / 1024);
    }
    return true;
}

// Bytes of the disk that the files under `folder` take (their blocks).
qint64 diskBytes(const QString& folder) {
    qint64 total = 0;
    QDirIterator files(folder, QDir::Files | QDir::Hidden | QDir::NoDotAndDotDot,
                       QDirIterator::Subdirectories);
    while (files.hasNext()) {
        struct stat status {};
        if (::lstat(QFile::encodeName(files.next()).constData(), &status) == 0)
            total += qint64(status.st_blocks) * 512;
    }
    return total;
}

// A clip of `seconds` of silence at 48 kHz stereo made by Debian's speexenc; empty on failure.
QString silentClip(const QString& folder, int seconds) {
    const QString wav = folder + "/silence.wav";
    const QString clip = folder + "/silence.ogg";
    const QByteArray samples(qsizetype(seconds) * 48000 * 2 * 2, '\0');
    QFile file(wav);
    if (!file.open(QIODevice::WriteOnly))
        return {};
    const auto le32 = [](quint32 value) {
        return QByteArray(reinterpret_cast<const char*>(&value), 4);
    };
    QByteArray header = "RIFF" + le32(quint32(samples.size() + 36)) + "WAVEfmt " + le32(16);
    header += QByteArray("\x01\x00\x02\x00", 4) + le32(48000) + le32(48000 * 4);
    header += QByteArray("\x04\x00\x10\x00", 4) + "data" + le32(quint32(samples.size()));
    file.write(header);
    file.write(samples);
    file.close();
    const int made = QProcess::execute("speexenc", {"--vbr", "--dtx", "--quiet", wav, clip});
    QFile::remove(wav);
    return made == 0 ? clip : QString();
}

// A zip card of `entries` one-byte files.
QString tinyEntriesCard(const QString& folder, int entries) {
    const QString card = folder + "/card.zip";
    const QString source = folder + "/one-byte";
    QFile file(source);
    if (!file.open(QIODevice::WriteOnly))
        return {};
    file.write("x");
    file.close();
    ZipArchive zip;
    if (!zip.CreateZipFile2(card))
        return {};
    zip.addFileToZip(source, "index.html");
    for (int i = 1; i < entries; ++i)
        zip.addFileToZip(source, QStringLiteral("e%1").arg(i));
    zip.CloseZipFile2();
    return card;
}

// Twenty hostile items from the first stranger, five of each kind.
bool measureHostile(Bench& bench, const QString& home) {
    QTemporaryDir made;
    const QString clip = silentClip(made.path(), 599);
    const QString card = tinyEntriesCard(made.path(), 20000);
    const QString picture = made.filePath("huge.png");
    {
        QImage pixels(5700, 5700, QImage::Format_Grayscale8);
        pixels.fill(200);
        pixels.save(picture, nullptr, 0);
    }
    if (clip.isEmpty() || card.isEmpty()) {
        std::fprintf(stderr, "the hostile clip or card could not be made\n");
        return false;
    }
    std::printf(
        "Twenty hostile items from a stranger: a clip of %lld KB, a card of %lld KB, a"
        " picture of %lld KB, a text of 12,000 children\n",
        static_cast<long long>(QFile(clip).size() / 1024),
        static_cast<long long>(QFile(card).size() / 1024),
        static_cast<long long>(QFile(picture).size() / 1024));
    bench.receive(QStringLiteral("hello"));
    settle();
    const long before = statusKb("VmRSS");
    const qint64 diskBefore = diskBytes(home);
    resetPeakMemory();
    double worst = 0;
    for (int round = 0; round < 5; ++round) {
        auto* stanza = new gloox::Tag("message");
        stanza->addAttribute("type", "chat");
        stanza->addAttribute("to", bench.ownJid().toStdString());
        new gloox::Tag(stanza, "body", "children");
        for (int i = 0; i < 12000; ++i)
            new gloox::Tag(stanza, "r");
        const Stall stalls[] = {
            bench.receiveStanza(stanza, QStringLiteral("after the children %1").arg(round)),
            bench.receiveFile(clip, 2), bench.receiveFile(card, 5), bench.receiveFile(picture, 1)};
        const char* names[] = {"text of 12,000 children", "clip of 599 s", "card of 20,000",
                               "picture of 5,700 x 5,700"};
        for (int i = 0; i < 4; ++i) {
            printStall(names[i], stalls[i], 100);
            worst = std::max(worst, stalls[i].longestMs);
        }
    }
    settle();
    std::printf("  longest stall of the twenty: %.1f ms %s\n", worst,
                worst < 100 ? "(under 100 ms)" : "(OVER 100 ms)");
    std::printf("  resident memory before %ld MB, after %ld MB (peak %ld MB)\n", before / 1024,
                statusKb("VmRSS") / 1024, statusKb("VmHWM") / 1024);
    std::printf("  documents folder on disk: before %lld KB, after %lld KB\n",
                static_cast<long long>(diskBefore / 1024),
                static_cast<long long>(diskBytes(home) / 1024));
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    // Each line as soon as it is measured: a slow step may outlast the caller's patience.
    std::setvbuf(stdout, nullptr, _IOLBF, 0);
    if (qEnvironmentVariableIsEmpty("DISPLAY"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    uikit::Font::useProgramFonts();
    QApplication qt(argc, argv);
    uikit::Animation::setInstant(true);
    const bool picturesOnly = argc > 1 && std::strcmp(argv[1], "--pictures") == 0;
    const bool hostileOnly = argc > 1 && std::strcmp(argv[1], "--hostile") == 0;
    const int shortTexts =
        argc > 1 && !picturesOnly && !hostileOnly ? std::max(1, std::atoi(argv[1])) : 10;
    QTemporaryDir home;
    qputenv("MIREVAL_HOME", home.path().toLocal8Bit());

    LocalService service;
    if (!service.running() || !service.addAccount(kPhone, kPassword) ||
        !service.addAccount(kStrangerPhone, kPassword) ||
        !service.addAccount(kNamedStrangerPhone, kPassword)) {
        std::fprintf(stderr, "the local service did not start:\n%s\n", service.log().c_str());
        return 1;
    }
    LoggedInHub window(QString::fromStdString(service.address()),
                       QString::fromStdString(service.certificatePath()), kPhone, kPassword);
    Bench bench(service, window, kStrangerPhone);
    Bench named(service, window, kNamedStrangerPhone);
    if (!window.launchAndWaitOnline() || !bench.logInStranger() || !named.logInStranger()) {
        std::fprintf(stderr, "the window or the stranger did not log in:\n%s\n",
                     service.log().c_str());
        return 1;
    }
    settle();

    if (hostileOnly) {
        const bool measured = measureHostile(bench, home.path());
        window.quit();
        return measured ? 0 : 1;
    }
    if (!picturesOnly)
        timeTexts(bench, named, shortTexts);
    if (!measurePictures(bench, service))
        return 1;
    window.quit();
    return 0;
}
