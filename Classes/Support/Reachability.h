#pragma once

#include "platform/systemconfiguration/NetworkReachability.h"

#include <QString>

#include <cstdint>
#include <memory>

// How the network can be reached.
enum ReachabilityStatus { NotReachable = 0, ReachableViaWiFi = 1, ReachableViaWWAN = 2 };

// Watches whether a target can be reached and posts kReachabilityChangedNotification (with
// the watcher as its object) on the default notification centre on every change.
class Reachability {
  public:
    static constexpr const char* kReachabilityChangedNotification =
        "kNetworkReachabilityChangedNotification";

    // Watches the default route (address 0.0.0.0).
    static std::unique_ptr<Reachability> reachabilityForInternetConnection();
    // Watches the link-local network 169.254.0.0.
    static std::unique_ptr<Reachability> reachabilityForLocalWiFi();
    // Watches an IPv4 address (host byte order).
    static std::unique_ptr<Reachability> reachabilityWithAddress(std::uint32_t ipv4);
    // Watches a host name; null for an empty name.
    static std::unique_ptr<Reachability> reachabilityWithHostName(const QString& hostName);

    // Starts watching on the calling thread's event loop.
    bool startNotifier();
    void stopNotifier();
    ReachabilityStatus currentReachabilityStatus() const;
    // True when the flags say a connection must first be established.
    bool connectionRequired() const;
    // The status the flags stand for.
    ReachabilityStatus networkStatusForFlags(std::uint32_t flags) const;

  private:
    Reachability(std::unique_ptr<systemconfiguration::NetworkReachability> target, bool localWiFi);

    std::unique_ptr<systemconfiguration::NetworkReachability> target_;
    bool localWiFi_;
};
