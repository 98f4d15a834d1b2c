#pragma once

#include <QString>

#include <cstdint>
#include <functional>
#include <memory>

class QSocketNotifier;
class QTimer;

namespace systemconfiguration {

// Whether a target can be reached over the machine's network interfaces, read from
// getifaddrs. A watcher reads them again on the main event loop whenever the kernel announces a
// change of a link or an address (a routing socket), or every 2 s where no such socket can be
// opened, and calls back when the flags change.
class NetworkReachability {
  public:
    enum Flag : std::uint32_t {
        TransientConnection = 1u << 0,
        Reachable = 1u << 1,
        ConnectionRequired = 1u << 2,
        ConnectionOnTraffic = 1u << 3,
        InterventionRequired = 1u << 4,
        ConnectionOnDemand = 1u << 5,
        IsLocalAddress = 1u << 16,
        IsDirect = 1u << 17,
        IsWWAN = 1u << 18,
    };
    using Callback = std::function<void(std::uint32_t flags)>;

    // Watches an IPv4 address given in host byte order (0 is the default route).
    static std::unique_ptr<NetworkReachability> withAddress(std::uint32_t ipv4);
    // Watches a host name (reachable when any non-loopback interface is up).
    static std::unique_ptr<NetworkReachability> withName(const QString& hostName);
    ~NetworkReachability();

    // Whether `host` is a loopback address written out: 127.0.0.0/8, ::1 or an IPv4-mapped
    // 127 address (a name such as "localhost" is not).
    static bool isLoopbackAddress(const QString& host);
    // The IPv4 address of the first interface that is up and running and no loopback, in
    // dotted form; empty when there is none.
    static QString firstExternalIPv4Address();

    // The current flags; false when the interfaces cannot be read.
    bool getFlags(std::uint32_t* flags) const;
    // Sets the function called on every change of the flags.
    bool setCallback(Callback callback);
    // Starts watching on the calling thread's event loop; false without a callback.
    bool schedule();
    // Stops watching.
    void unschedule();
    // Whether the watch waits for the kernel's announcements (else it polls).
    bool hearsChanges() const { return changes_ != nullptr; }

  private:
    explicit NetworkReachability(std::uint32_t ipv4);
    bool listenForChanges();
    void readAnnouncements();
    void poll();

    std::uint32_t address_;
    Callback callback_;
    std::unique_ptr<QTimer> timer_;
    int changesSocket_ = -1;
    std::unique_ptr<QSocketNotifier> changes_;
    std::uint32_t lastFlags_ = 0;
};

}  // namespace systemconfiguration
