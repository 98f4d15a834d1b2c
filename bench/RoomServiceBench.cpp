// A room of 200 members through the local service, every member a logged-in core of this
// process. Two figures:
// - one text reaching every member: the time from the owner's sending until the last of the
//   other 199 has received it, beside the same text in a room of two (owner and one member).
//   Once with every core read in a busy loop (the service's fan-out and loopback alone), once
//   paced as the program's hub runs its client: a tick every 0.05 s, the members' ticks spread
//   evenly over the tick (at another phase each round), so that the last member reads it up to
//   a tick after its arrival.
// - the service's CPU time per text (the time on the CPU of its threads, from /proc), the same
//   texts into the same 200 members, in a room whose history holds 10,000 texts beside a room
//   whose history is nearly empty: the service appends each text to the room's history file,
//   so the two must be alike. First with the owner alone in both rooms, where the history's
//   cost is not hidden among 199 deliveries.
// Run by hand: room_service_bench [members, default 200] [history, default 10000]
//                                  [texts per measure, default 300]
#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "core/CXmppClient.h"
#include "tests/support/LocalService.h"
#include "tests/support/RecordingConnectionHandler.h"
#include "tests/support/RecordingRoomHandler.h"

using mireval::test::LocalService;
using SteadyClock = std::chrono::steady_clock;

namespace {

constexpr const char* kPassword = "bench-secret";
constexpr auto kTick = std::chrono::milliseconds(50);
constexpr int kFanOutRounds = 20;
constexpr int kCostRounds = 5;

double millisecondsBetween(SteadyClock::time_point from, SteadyClock::time_point to) {
    return std::chrono::duration<double, std::milli>(to - from).count();
}

// Counts room texts and joins instead of recording them: 200 members times thousands of texts
// would fill memory with event lines.
class CountingRoomHandler : public RecordingRoomHandler {
  public:
    void OnRoomMessage(const char*, const char*, const char*, const char*, int, int) override {
        ++texts;
        lastTextAt = SteadyClock::now();
    }
    void OnMemberStatus(const char* room, const char* nick, int status) override {
        if (status == 0) {
            ++joins;
        }
        RecordingRoomHandler::OnMemberStatus(room, nick, status);
    }
    long texts = 0;
    long joins = 0;
    SteadyClock::time_point lastTextAt;
};

struct Member {
    std::string phone;
    RecordingConnectionHandler connection;
    CountingRoomHandler rooms;
    CXmppClient client;
};

// The CPU time of the service process in milliseconds: the time on the CPU of each of its
// threads, in nanoseconds (/proc/PID/task/TID/schedstat).
double serviceCpuMilliseconds(int pid) {
    double nanoseconds = 0;
    std::error_code error;
    for (const auto& task :
         std::filesystem::directory_iterator("/proc/" + std::to_string(pid) + "/task", error)) {
        std::ifstream schedstat(task.path() / "schedstat");
        double onCpu = 0;
        if (schedstat >> onCpu) {
            nanoseconds += onCpu;
        }
    }
    return nanoseconds / 1e6;
}

class Bench {
  public:
    Bench(LocalService& service, int memberCount) : service_(service) {
        for (int i = 0; i < memberCount; ++i) {
            auto member = std::make_unique<Member>();
            member->phone = std::to_string(15600000000LL + i);
            member->client.SetConnectionHandler(&member->connection);
            member->client.SetMUCRoomHandler(&member->rooms);
            member->rooms.acceptingFor = &member->client;
            member->client.SetTrustedCertificate(service.certificatePath());
            members_.push_back(std::move(member));
        }
    }

    Member& owner() { return *members_.front(); }
    int size() const { return int(members_.size()); }

    bool logInAll() {
        for (auto& member : members_) {
            if (!service_.addAccount(member->phone, kPassword) ||
                member->client.Login(service_.jid(member->phone).c_str(), kPassword, 2, "bench",
                                     "2.3", 1) != 0 ||
                !member->connection.PumpUntil(member->client, "logged-in")) {
                return false;
            }
        }
        return true;
    }

    // Reads every client, as fast as the loop goes round, until done() or 120 s.
    bool pumpUntil(const std::function<bool()>& done) {
        const auto deadline = SteadyClock::now() + std::chrono::seconds(120);
        while (!done()) {
            if (SteadyClock::now() > deadline) {
                return false;
            }
            for (auto& member : members_) {
                read(*member);
            }
        }
        return true;
    }

    // Runs a client's tick; the time of a tick that received a text counts to reading_.
    void read(Member& member) {
        const long before = member.rooms.texts;
        const auto start = SteadyClock::now();
        member.client.OnTimer();
        if (member.rooms.texts != before) {
            reading_ += millisecondsBetween(start, SteadyClock::now());
        }
    }

    // A new private room of the owner; its name ("" when it is not made).
    std::string createRoom() {
        char name[64] = {};
        if (owner().client.CreateRoom(name, sizeof name) != 0 ||
            !pumpUntil([&] { return owner().rooms.Has(std::string("created ") + name); })) {
            return "";
        }
        return name;
    }

    // The owner invites members 1 to count - 1, whose cores accept: they join the room.
    bool invite(const std::string& room, int count) {
        const long joinsBefore = owner().rooms.joins;
        for (int i = 1; i < count; ++i) {
            owner().client.InviteToRoom(room.c_str(),
                                        service_.jid(members_[size_t(i)]->phone).c_str());
        }
        return pumpUntil([&] { return owner().rooms.joins - joinsBefore >= count - 1; });
    }

    // Waits until the service has handled everything the owner sent so far: it handles a
    // stream in order, so a member-list answer comes after it.
    bool ownerHandled(const std::string& room) {
        owner().rooms.events.clear();
        owner().client.QueryRoomMembers(room.c_str());
        return pumpUntil(
            [&] { return !owner().rooms.Starting(std::string("members ") + room).empty(); });
    }

    // The owner says `count` texts into room while no one else has joined it, `batch` at a
    // time, each batch waited for.
    bool fillHistory(const std::string& room, int count) {
        for (int done = 0; done < count;) {
            for (int i = 0; i < 200 && done < count; ++i, ++done) {
                owner().client.SendRoomText(room.c_str(),
                                            ("history text " + std::to_string(done)).c_str());
            }
            if (!ownerHandled(room)) {
                return false;
            }
        }
        return true;
    }

    long textsReceived() const {
        long total = 0;
        for (const auto& member : members_) {
            total += member->rooms.texts;
        }
        return total;
    }

    // The time from sending one text into room until the last of its `receivers` has it, and
    // of it the time the receiving cores of this process spent reading it one after another
    // (in use, each on a machine of its own).
    // `paced`: every client ticks at the hub's 0.05 s, member i at (i/n + phase) of the tick
    // (phase from 0 to 1).
    std::pair<double, double> oneText(const std::string& room, int receivers, bool paced,
                                      double phase) {
        reading_ = 0;
        const long expected = textsReceived() + receivers;
        const auto start = SteadyClock::now();
        owner().client.SendRoomText(room.c_str(), "to everyone");
        if (!paced) {
            if (!pumpUntil([&] { return textsReceived() >= expected; })) {
                return {-1, 0};
            }
        } else {
            std::vector<SteadyClock::time_point> due(members_.size());
            for (size_t i = 0; i < members_.size(); ++i) {
                const double at = std::fmod(double(i) / double(members_.size()) + phase, 1.0);
                due[i] = start + std::chrono::duration_cast<SteadyClock::duration>(kTick * at);
            }
            const auto deadline = start + std::chrono::seconds(30);
            while (textsReceived() < expected) {
                const size_t next = size_t(std::min_element(due.begin(), due.end()) - due.begin());
                std::this_thread::sleep_until(due[next]);
                read(*members_[next]);
                members_[next]->client.PumpOutgoing();
                due[next] += kTick;
                if (SteadyClock::now() > deadline) {
                    return {-1, 0};
                }
            }
        }
        SteadyClock::time_point last = start;
        for (const auto& member : members_) {
            last = std::max(last, member->rooms.lastTextAt);
        }
        return {millisecondsBetween(start, last), reading_};
    }

    // The service's CPU milliseconds per text for `count` texts into room until all
    // `receivers` have each of them.
    double serviceCpuPerText(const std::string& room, int receivers, int count) {
        const long expected = textsReceived() + long(receivers) * count;
        const double before = serviceCpuMilliseconds(service_.pid());
        for (int i = 0; i < count; ++i) {
            owner().client.SendRoomText(room.c_str(),
                                        ("measured text " + std::to_string(i)).c_str());
            for (auto& member : members_) {
                member->client.OnTimer();
            }
        }
        if (!pumpUntil([&] { return textsReceived() >= expected; }) || !ownerHandled(room)) {
            return -1;
        }
        return (serviceCpuMilliseconds(service_.pid()) - before) / count;
    }

  private:
    LocalService& service_;
    std::vector<std::unique_ptr<Member>> members_;
    double reading_ = 0;
};

struct Spread {
    double median = 0;
    double worst = 0;
    explicit Spread(std::vector<double> times) {
        std::sort(times.begin(), times.end());
        median = times[times.size() / 2];
        worst = times.back();
    }
};

}  // namespace

int main(int argc, char** argv) {
    const int memberCount = argc > 1 ? std::max(3, std::atoi(argv[1])) : 200;
    const int historyCount = argc > 2 ? std::max(0, std::atoi(argv[2])) : 10000;
    const int texts = argc > 3 ? std::max(10, std::atoi(argv[3])) : 300;

    LocalService service;
    if (!service.running() || service.pid() <= 0) {
        std::fprintf(stderr, "the local service did not start\n%s", service.log().c_str());
        return 1;
    }
    Bench bench(service, memberCount);
    const auto loginStart = SteadyClock::now();
    if (!bench.logInAll()) {
        std::fprintf(stderr, "login failed\n%s", service.log().c_str());
        return 1;
    }
    std::printf("%d members logged in (%.1f s)\n", memberCount,
                millisecondsBetween(loginStart, SteadyClock::now()) / 1000);

    // The long history is said before the members are invited, so that filling it does not
    // cost 200 deliveries a text.
    const std::string full = bench.createRoom();
    const auto fillStart = SteadyClock::now();
    if (full.empty() || !bench.fillHistory(full, historyCount)) {
        std::fprintf(stderr, "cannot fill the room's history\n%s", service.log().c_str());
        return 1;
    }
    std::printf("a room with %d texts of history (said in %.1f s)\n", historyCount,
                millisecondsBetween(fillStart, SteadyClock::now()) / 1000);
    // The history's own cost, undiluted by deliveries: texts to the owner alone, in the room of
    // the long history and in a new one.
    const std::string solo = bench.createRoom();
    if (solo.empty()) {
        std::fprintf(stderr, "cannot make the rooms\n%s", service.log().c_str());
        return 1;
    }
    std::printf("service CPU per text to the owner alone, %d texts a measure\n", texts);
    std::vector<double> soloShort;
    std::vector<double> soloLong;
    for (int round = 0; round < kCostRounds; ++round) {
        soloShort.push_back(bench.serviceCpuPerText(solo, 0, texts));
        soloLong.push_back(bench.serviceCpuPerText(full, 0, texts));
        if (soloShort.back() < 0 || soloLong.back() < 0) {
            std::fprintf(stderr, "the service did not take the texts\n");
            return 1;
        }
    }
    const double soloShortCost = Spread(soloShort).median;
    const double soloLongCost = Spread(soloLong).median;
    std::printf("  median: history of under %d %.3f ms, of %d or more %.3f ms: %+.0f%% %s\n",
                kCostRounds * texts, soloShortCost, historyCount, soloLongCost,
                (soloLongCost / soloShortCost - 1) * 100,
                soloLongCost < soloShortCost * 1.2 ? "(flat: within 20%)" : "(NOT flat: over 20%)");
    const std::string empty = bench.createRoom();
    const std::string pair = bench.createRoom();
    if (empty.empty() || pair.empty() || !bench.invite(full, memberCount) ||
        !bench.invite(empty, memberCount) || !bench.invite(pair, 2)) {
        std::fprintf(stderr, "cannot make the rooms\n%s", service.log().c_str());
        return 1;
    }

    struct Room {
        const char* what;
        const std::string& name;
        int receivers;
    };
    const Room rooms[] = {{"room of 2", pair, 1},
                          {"room of all, short history", empty, memberCount - 1},
                          {"room of all, long history", full, memberCount - 1}};
    std::printf("one text until the last member has it (%d times each)\n", kFanOutRounds);
    for (const bool paced : {false, true}) {
        std::printf("  %s\n", paced ? "paced as the hub: each core reads at its 0.05 s tick"
                                    : "every core read in a busy loop");
        for (const Room& room : rooms) {
            std::vector<double> times;
            std::vector<double> readings;
            for (int round = 0; round < kFanOutRounds; ++round) {
                // Paced, the ticks fall at another phase each round.
                const auto [time, reading] =
                    bench.oneText(room.name, room.receivers, paced, double(round) / kFanOutRounds);
                if (time < 0) {
                    std::fprintf(stderr, "a text did not reach every member\n");
                    return 1;
                }
                times.push_back(time);
                readings.push_back(reading);
            }
            const Spread spread(times);
            std::printf(
                "    %-30s %3d receivers: median %7.2f ms  worst %7.2f ms"
                "  (this process reading: median %.2f ms)\n",
                room.what, room.receivers, spread.median, spread.worst, Spread(readings).median);
        }
    }

    // Alternated, so that a change in the machine's load falls on both; after a round
    // unmeasured, and the median of the rounds.
    std::printf("service CPU per text to %d receivers, %d texts a measure\n", memberCount - 1,
                texts);
    if (bench.serviceCpuPerText(empty, memberCount - 1, texts) < 0) {
        std::fprintf(stderr, "the texts did not reach every member\n");
        return 1;
    }
    std::vector<double> shortCosts;
    std::vector<double> longCosts;
    for (int round = 0; round < kCostRounds; ++round) {
        const double shortOnce = bench.serviceCpuPerText(empty, memberCount - 1, texts);
        const double longOnce = bench.serviceCpuPerText(full, memberCount - 1, texts);
        if (shortOnce < 0 || longOnce < 0) {
            std::fprintf(stderr, "the texts did not reach every member\n");
            return 1;
        }
        const int said = 2 * kFanOutRounds + (round + 1) * texts;
        std::printf("  history of %5d: %6.3f ms   history of %5d: %6.3f ms\n", said, shortOnce,
                    historyCount + said + texts, longOnce);
        shortCosts.push_back(shortOnce);
        longCosts.push_back(longOnce);
    }
    const double shortCost = Spread(shortCosts).median;
    const double longCost = Spread(longCosts).median;
    std::printf("  median: short %.3f ms, long %.3f ms: the long history costs %+.0f%% %s\n",
                shortCost, longCost, (longCost / shortCost - 1) * 100,
                longCost < shortCost * 1.2 ? "(flat: within 20%)" : "(NOT flat: over 20%)");
    return 0;
}
