// A large file (20 MB unless a size in MB is given) from one core to another through the local
// service: the upload, then the recipient's download, driven as the program drives its cores (a
// fixed-rate timer every 0.05 s that runs OnTimer and then PumpOutgoing on each core). Reports
// each half's throughput beside the bound the transfer window sets at that tick and beside a
// plain loopback TCP copy of the same bytes, the CPU time per MB of the cores (this process) and
// of the service, and the machine's load.
#include <netinet/in.h>
#include <stdlib.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <functional>
#include <sstream>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "core/CXmppClient.h"
#include "core/OfflineFileInfo.h"
#include "core/ReceivedFileInfo.h"
#include "tests/support/LocalService.h"
#include "tests/support/RecordingConnectionHandler.h"
#include "tests/support/RecordingMessageHandler.h"

using mireval::test::LocalService;
using SteadyClock = std::chrono::steady_clock;

namespace {

constexpr const char* kPassword = "bench-secret";
constexpr double kTickSeconds = 0.05;  // the program's receive-and-send timer
// Bounds the upload: the window bound below is these bytes per round trip counted in whole ticks,
// so a 1-tick trip gives 4096 / 0.05 = 81920 B/s.
constexpr double kWindowBytes = 4096;  // unacknowledged upload bytes, outstanding requests
// Gives the pump bound of 2048 / 0.05 = 40960 B/s, which is below the 1-tick window bound, so on a
// fast service the pump is the limit.
constexpr double kChunkBytes = 2048;   // one chunk per object per pump call
constexpr int kZipCard = 5;
constexpr double kMegabyte = 1024 * 1024;

// A null pointer becomes an empty string, because building a std::string from a null pointer is
// undefined; the callbacks below pass C strings straight from the core.
std::string Text(const char* text) {
    return text != nullptr ? text : "";
}

// What one core reports of its file transfers.
class FileEvents : public RecordingMessageHandler {
  public:
    // Only the last offer of a batch is kept, and offered stays true once set, since nothing in
    // this class clears it.
    void OnFileOffers(const OfflineFileInfo* files, int count) override {
        for (int i = 0; i < count; ++i) {
            offer = {Text(files[i].from), Text(files[i].hash), Text(files[i].name),
                     Text(files[i].time), files[i].kind,       files[i].size,
                     files[i].groupId,    files[i].groupCount, files[i].groupIndex};
            offered = true;
        }
    }
    void OnFileReceived(const ReceivedFileInfo* file) override {
        receivedPath = Text(file->downloadedPath);
        received = true;
    }
    // True only on the call where the sent bytes equal the size, so a later partial report would
    // set it back to false.
    void OnFileSendProgress(const char*, const char*, const char*, int sentBytes,
                            int size) override {
        uploaded = sentBytes == size;
    }
    // Any non-empty failure makes TickUntil stop and return false after that core's pump.
    void OnFileTransferFailed(const char* hash, const char*) override {
        failure = "download failed " + Text(hash);
    }
    void OnFileTransferCancelled(const char* path, const char*, const char*) override {
        failure = "upload cancelled " + Text(path);
    }

    // Owns copies of the offer's strings, because the pointers in OfflineFileInfo may not outlive
    // the callback; main rebuilds an OfflineFileInfo from these for DownloadFile.
    struct Offer {
        std::string from, hash, name, time;
        int kind = 0, size = 0, groupId = 0, groupCount = 0, groupIndex = 0;
    } offer;
    bool offered = false, uploaded = false, received = false;
    std::string receivedPath, failure;
};

// The client is declared last, so it is destroyed before the two handlers it was given pointers
// to.
struct Core {
    RecordingConnectionHandler connection;
    FileEvents files;
    CXmppClient client;
};

// The certificate is chosen by the part after the last '@', e.g. "15600000001@host" gives "host".
// Success needs both a zero from Login and the connection handler seeing "logged-in" while
// pumping.
bool LogIn(Core& core, const std::string& jid, const std::string& folder) {
    core.client.SetTrustedCertificate(LocalService::certificateOf(jid.substr(jid.rfind('@') + 1)));
    core.client.SetConnectionHandler(&core.connection);
    core.client.SetMessageHandler(&core.files);
    core.client.SetFileFolder(folder.c_str());
    return core.client.Login(jid.c_str(), kPassword, 2, "bench", "2.3", 1) == 0 &&
           core.connection.PumpUntil(core.client, "logged-in");
}

double CpuSeconds(clockid_t clock) {
    timespec now{};
    clock_gettime(clock, &now);
    return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) / 1e9;
}

// The service is this process's only long-lived child.
pid_t ServicePid() {
    // Reads the first pid listed as a child of the main thread, or -1 if the list is empty or
    // unreadable.
    std::ifstream children("/proc/self/task/" + std::to_string(getpid()) + "/children");
    pid_t pid = -1;
    children >> pid;
    return pid;
}

// Sums user and system time from /proc/<pid>/stat in clock ticks and converts to seconds, e.g. 250
// ticks at 100 per second gives 2.5 s; an unreadable file gives 0.
double ProcessCpuSeconds(pid_t pid) {
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    std::string line;
    std::getline(stat, line);
    // The command name sits in parentheses and may hold spaces, so fields are split only after the
    // last ')'.
    const size_t afterName = line.rfind(')');
    if (afterName == std::string::npos) {
        return 0;
    }
    // Skipping ") " leaves the state as the first field, which is field 3 of the stat line; fields
    // 14 and 15 are user and system time.
    std::istringstream fields(line.substr(afterName + 2));
    std::string field;
    double user = 0, system = 0;
    for (int index = 3; fields >> field; ++index) {
        if (index == 14) {
            user = std::stod(field);
        } else if (index == 15) {
            system = std::stod(field);
            break;
        }
    }
    return (user + system) / static_cast<double>(sysconf(_SC_CLK_TCK));
}

std::string LoadAverage() {
    std::ifstream load("/proc/loadavg");
    std::string one, five, fifteen;
    load >> one >> five >> fifteen;
    return one + " " + five + " " + fifteen;
}

struct Phase {
    double seconds = 0, clientCpu = 0, serviceCpu = 0;
};

// Runs the program's timer (OnTimer then PumpOutgoing on each core every tick) until done() or
// the time limit. Like a repeating Qt timer, a late tick is not made up with a burst: the next
// one comes a whole tick after it.
bool TickUntil(const std::vector<Core*>& cores, pid_t service, const std::function<bool()>& done,
               double limitSeconds, Phase* phase) {
    // Converts the 0.05 s tick to the steady clock's own duration so it can be added to time
    // points.
    const auto tick = std::chrono::duration_cast<SteadyClock::duration>(
        std::chrono::duration<double>(kTickSeconds));
    const auto start = SteadyClock::now();
    const double clientStart = CpuSeconds(CLOCK_PROCESS_CPUTIME_ID);
    const double serviceStart = ProcessCpuSeconds(service);
    auto next = start;
    while (!done()) {
        for (Core* core : cores) {
            core->client.OnTimer();
            core->client.PumpOutgoing();
            // Checked after each core, so a failure returns before the other core runs in that
            // tick.
            if (!core->files.failure.empty()) {
                std::fprintf(stderr, "%s\n", core->files.failure.c_str());
                return false;
            }
        }
        next += tick;
        const auto now = SteadyClock::now();
        // Example: if the work took 0.12 s, start + 0.05 is already past, so the next tick is set
        // to now + 0.05 rather than firing at once to catch up.
        if (next < now) {
            next = now + tick;
        }
        std::this_thread::sleep_until(next);
        // The limit is checked only after the sleep, and a timeout returns false with phase left
        // unchanged.
        if (std::chrono::duration<double>(SteadyClock::now() - start).count() > limitSeconds) {
            return false;
        }
    }
    // Wall time and both CPU times are recorded only when done() became true.
    phase->seconds = std::chrono::duration<double>(SteadyClock::now() - start).count();
    phase->clientCpu = CpuSeconds(CLOCK_PROCESS_CPUTIME_ID) - clientStart;
    phase->serviceCpu = ProcessCpuSeconds(service) - serviceStart;
    return true;
}

// Median time from sending a chat text to the service's acknowledgement, with both cores
// receiving as fast as they can: the round trip of a small stanza through the service.
double MedianRoundTrip(Core& sender, Core& receiver, const std::string& to) {
    std::vector<double> trips;
    for (int i = 0; i < 50; ++i) {
        const std::string text = "round trip " + std::to_string(i);
        const auto sent = SteadyClock::now();
        sender.client.SendChatText(to.c_str(), text.c_str());
        const auto deadline = sent + std::chrono::seconds(5);
        // Spins on OnTimer without sleeping, so this measures the service's round trip, not the
        // tick; a trip that misses the 5 s deadline is recorded as about 5 s.
        while (!sender.files.Has("acked " + to + " " + text) && SteadyClock::now() < deadline) {
            sender.client.OnTimer();
            receiver.client.OnTimer();
        }
        trips.push_back(std::chrono::duration<double>(SteadyClock::now() - sent).count());
    }
    std::sort(trips.begin(), trips.end());
    // With 50 trips this is the 26th smallest, the upper of the two middle values.
    return trips[trips.size() / 2];
}

std::vector<char> RandomBytes(size_t size) {
    std::vector<char> bytes(size);
    // A fixed seed makes every run send the same bytes.
    std::mt19937 random(13);
    std::generate(bytes.begin(), bytes.end(), [&] { return static_cast<char>(random()); });
    return bytes;
}

// Seconds to copy bytes over a plain loopback TCP connection, writer and reader in two threads.
double LoopbackCopySeconds(const std::vector<char>& bytes) {
    // The address is zeroed, so binding asks the kernel for a free loopback port, which
    // getsockname then reads back for connect.
    const int listener = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address);
    listen(listener, 1);
    getsockname(listener, reinterpret_cast<sockaddr*>(&address), &length);
    const int writer = socket(AF_INET, SOCK_STREAM, 0);
    connect(writer, reinterpret_cast<sockaddr*>(&address), sizeof address);
    // connect succeeds before accept because the listener was already listening with a backlog of
    // 1; timing starts only after this setup.
    const int reader = accept(listener, nullptr, nullptr);
    const auto start = SteadyClock::now();
    std::thread sending([&] {
        for (size_t done = 0; done < bytes.size();) {
            const ssize_t sent = write(writer, bytes.data() + done, bytes.size() - done);
            if (sent <= 0) {
                break;
            }
            done += static_cast<size_t>(sent);
        }
        close(writer);
    });
    std::vector<char> buffer(65536);
    // Reads until the writer thread closes its end and read returns 0.
    while (read(reader, buffer.data(), buffer.size()) > 0) {
    }
    sending.join();
    const double seconds = std::chrono::duration<double>(SteadyClock::now() - start).count();
    close(reader);
    close(listener);
    return seconds;
}

std::string Sha1(IXmppClient& client, const std::string& path) {
    // 41 bytes holds 40 hex digits and the terminating NUL; a nonzero result from HashFile yields
    // an empty string.
    char hash[41] = {};
    return client.HashFile(path.c_str(), hash, sizeof hash) == 0 ? hash : "";
}

void PrintHalf(const char* name, const Phase& phase, double bytes, double windowBound,
               double pumpBound, double tcpRate) {
    // Each percentage is the measured rate over a bound; CPU per MB example: 20 MB with 0.5 s of
    // core CPU prints 25.0 ms.
    const double rate = bytes / phase.seconds;
    std::printf(
        "%-9s %8.1f s %9.1f KB/s  %5.1f %% of window bound  %5.1f %% of pump bound  "
        "%7.4f %% of TCP  cpu/MB: cores %6.1f ms, service %6.1f ms\n",
        name, phase.seconds, rate / 1024, 100 * rate / windowBound, 100 * rate / pumpBound,
        100 * rate / tcpRate, 1000 * phase.clientCpu / (bytes / kMegabyte),
        1000 * phase.serviceCpu / (bytes / kMegabyte));
}

}  // namespace

int main(int argc, char** argv) {
    const double megabytes = argc > 1 ? std::atof(argv[1]) : 20;
    // The default 20 MB gives 20971520 bytes.
    const auto size = static_cast<size_t>(megabytes * kMegabyte);
    std::printf("load before: %s\n", LoadAverage().c_str());
    LocalService service;
    if (!service.running()) {
        std::fprintf(stderr, "the local service did not start\n%s", service.log().c_str());
        return 1;
    }
    // Taken once the service is running, so its process is already this process's child.
    const pid_t servicePid = ServicePid();
    for (const char* phone : {"15600000001", "15600000002"}) {
        service.addAccount(phone, kPassword);
    }
    // mkdtemp replaces the XXXXXX in place, so the array must be writable.
    char folderTemplate[] = "/tmp/file-bench-XXXXXX";
    const std::string folder = mkdtemp(folderTemplate);
    const std::string senderFolder = folder + "/sender/", receiverFolder = folder + "/receiver/";
    mkdir(senderFolder.c_str(), 0700);
    mkdir(receiverFolder.c_str(), 0700);
    Core sender, receiver;
    const std::string receiverJid = service.jid("15600000002");
    if (!LogIn(sender, service.jid("15600000001"), senderFolder) ||
        !LogIn(receiver, receiverJid, receiverFolder)) {
        std::fprintf(stderr, "login failed\n%s", service.log().c_str());
        return 1;
    }
    const std::vector<char> bytes = RandomBytes(size);
    const std::string path = senderFolder + "card.zip";
    std::ofstream(path, std::ios::binary).write(bytes.data(), static_cast<std::streamsize>(size));
    // The sender's own hash of the file is kept to compare against the received copy.
    const std::string hash = Sha1(sender.client, path);

    // Measured before the transfer so the bounds printed below use an unloaded service.
    const double roundTrip = MedianRoundTrip(sender, receiver, receiverJid);
    // Acknowledgements are read only at a tick, so a window's round trip lasts whole ticks.
    const double ticksPerTrip = std::max(1.0, std::ceil(roundTrip / kTickSeconds));
    const double windowBound = kWindowBytes / (ticksPerTrip * kTickSeconds);
    const double pumpBound = std::min(windowBound, kChunkBytes / kTickSeconds);
    const double tcpSeconds = LoopbackCopySeconds(bytes);
    const double tcpRate = static_cast<double>(size) / tcpSeconds;

    Phase upload, download;
    // Ten times the duration at the pump bound plus a minute, e.g. 20 MB at 40960 B/s is 512 s,
    // giving a limit of 5180 s.
    const double limit = 10 * static_cast<double>(size) / pumpBound + 60;
    sender.client.SendFile(receiverJid.c_str(), path.c_str(), kZipCard, nullptr);
    // Both cores keep ticking, and the upload counts as done only once the sender saw full
    // progress and the receiver got the offer.
    if (!TickUntil(
            {&sender, &receiver}, servicePid,
            [&] { return sender.files.uploaded && receiver.files.offered; }, limit, &upload)) {
        std::fprintf(stderr, "the upload did not finish\n%s", service.log().c_str());
        return 1;
    }
    const FileEvents::Offer& offer = receiver.files.offer;
    // The pointers point into receiver.files.offer, which must stay unchanged until DownloadFile
    // has used them.
    const OfflineFileInfo info{offer.from.c_str(), offer.hash.c_str(), offer.name.c_str(),
                               offer.time.c_str(), offer.kind,         offer.size,
                               offer.groupId,      offer.groupCount,   offer.groupIndex};
    receiver.client.DownloadFile(&info, 0);
    if (!TickUntil(
            {&sender, &receiver}, servicePid, [&] { return receiver.files.received; }, limit,
            &download)) {
        std::fprintf(stderr, "the download did not finish\n%s", service.log().c_str());
        return 1;
    }
    // The received path reported by the receiving core is hashed with that core's own client.
    const bool whole = Sha1(receiver.client, receiver.files.receivedPath) == hash;

    std::printf("%.1f MB, tick %.0f ms, round trip through the service %.3f ms (median of 50)\n",
                megabytes, 1000 * kTickSeconds, 1000 * roundTrip);
    std::printf(
        "window bound %.1f KB/s (4096 B per round trip of %.0f tick(s)); "
        "pump bound %.1f KB/s (one 2048-byte chunk per tick)\n",
        windowBound / 1024, ticksPerTrip, pumpBound / 1024);
    std::printf("loopback TCP copy: %.3f s, %.1f MB/s\n", tcpSeconds, tcpRate / kMegabyte);
    PrintHalf("upload", upload, static_cast<double>(size), windowBound, pumpBound, tcpRate);
    PrintHalf("download", download, static_cast<double>(size), windowBound, pumpBound, tcpRate);
    std::printf("received file %s\n", whole ? "matches (SHA-1)" : "DIFFERS");
    std::printf("load after: %s\n", LoadAverage().c_str());
    std::system(("rm -rf " + folder).c_str());
    // The exit status is 1 when the hashes differ, as it is for every earlier failure.
    return whole ? 0 : 1;
}
