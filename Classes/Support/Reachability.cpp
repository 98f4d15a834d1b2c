/*
 * Wraps a platform reachability target for an address or host name. Factory functions build it,
 * startNotifier schedules a callback that posts a change notice, and the status queries read the
 * target's current flags and map them through networkStatusForFlags.
 */
#include "Classes/Support/Reachability.h"

#include "platform/foundation/NotificationCenter.h"

using systemconfiguration::NetworkReachability;

namespace {
constexpr std::uint32_t kLinkLocalNetwork = 0xA9FE0000;  // 169.254.0.0
}

Reachability::Reachability(std::unique_ptr<NetworkReachability> target, bool localWiFi)
    : target_(std::move(target)), localWiFi_(localWiFi) {}

std::unique_ptr<Reachability> Reachability::reachabilityWithAddress(std::uint32_t ipv4) {
    return std::unique_ptr<Reachability>(
        new Reachability(NetworkReachability::withAddress(ipv4), false));
}

std::unique_ptr<Reachability> Reachability::reachabilityForInternetConnection() {
    return reachabilityWithAddress(0);
}

std::unique_ptr<Reachability> Reachability::reachabilityForLocalWiFi() {
    return std::unique_ptr<Reachability>(
        new Reachability(NetworkReachability::withAddress(kLinkLocalNetwork), true));
}

std::unique_ptr<Reachability> Reachability::reachabilityWithHostName(const QString& hostName) {
    auto target = NetworkReachability::withName(hostName);
    // Null when the platform gives no target for the name.
    return target == nullptr
               ? nullptr
               : std::unique_ptr<Reachability>(new Reachability(std::move(target), false));
}

bool Reachability::startNotifier() {
    // The callback holds this, so the notifier has to be stopped before the watcher is destroyed.
    // The flags it receives are ignored, and observers query currentReachabilityStatus instead.
    target_->setCallback([this](std::uint32_t) {
        foundation::NotificationCenter::defaultCenter().post(kReachabilityChangedNotification,
                                                             this);
    });
    return target_->schedule();
}

void Reachability::stopNotifier() {
    target_->unschedule();
}

ReachabilityStatus Reachability::networkStatusForFlags(std::uint32_t flags) const {
    // The link-local watcher counts only a reachable, direct route, and reports it as WiFi.
    if (localWiFi_) {
        const bool direct = (flags & NetworkReachability::Reachable) != 0 &&
                            (flags & NetworkReachability::IsDirect) != 0;
        return direct ? ReachableViaWiFi : NotReachable;
    }
    if ((flags & NetworkReachability::Reachable) == 0) {
        return NotReachable;
    }
    ReachabilityStatus status = NotReachable;
    // Later checks override earlier ones. Reachable with ConnectionRequired and
    // ConnectionOnTraffic but no InterventionRequired gives WiFi; adding InterventionRequired
    // gives NotReachable; IsWWAN on a reachable target always ends as WWAN.
    if ((flags & NetworkReachability::ConnectionRequired) == 0) {
        status = ReachableViaWiFi;
    }
    const bool onDemand = (flags & (NetworkReachability::ConnectionOnDemand |
                                    NetworkReachability::ConnectionOnTraffic)) != 0;
    if (onDemand && (flags & NetworkReachability::InterventionRequired) == 0) {
        status = ReachableViaWiFi;
    }
    if ((flags & NetworkReachability::IsWWAN) != 0) {
        status = ReachableViaWWAN;
    }
    return status;
}

ReachabilityStatus Reachability::currentReachabilityStatus() const {
    std::uint32_t flags = 0;
    // Flags that cannot be read count as NotReachable.
    return target_->getFlags(&flags) ? networkStatusForFlags(flags) : NotReachable;
}

bool Reachability::connectionRequired() const {
    std::uint32_t flags = 0;
    // Also false when the flags cannot be read.
    return target_->getFlags(&flags) && (flags & NetworkReachability::ConnectionRequired) != 0;
}
