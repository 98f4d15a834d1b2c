/*
 * Works out reachability flags from the machine's interface list and watches that list for
 * changes. getFlags reads getifaddrs into an InterfaceState and maps the target address onto
 * flags. schedule records the current flags as a baseline, then listens on a netlink route socket,
 * or falls back to a 2-second QTimer when the socket cannot be opened. Both paths end in poll,
 * which calls back only when the flags differ from lastFlags_. unschedule, also run by the
 * destructor, closes the socket and drops the notifier and the timer.
 */
#include "platform/systemconfiguration/NetworkReachability.h"

#include <QSocketNotifier>
#include <QTimer>

#include <optional>

#include <arpa/inet.h>
#include <ifaddrs.h>
#include <linux/netlink.h>
#include <linux/rtnetlink.h>
#include <net/if.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

namespace systemconfiguration {
namespace {

constexpr int kPollIntervalMs = 2000;

bool isLoopback(std::uint32_t ipv4) {
    return (ipv4 >> 24) == 127;
}

bool isLinkLocal(std::uint32_t ipv4) {
    return (ipv4 >> 16) == 0xA9FE;  // 169.254.0.0/16
}

// Summarises the interfaces that are up, running and carry an IPv4 or IPv6 address.
struct InterfaceState {
    bool loopbackUp = false;
    bool externalUp = false;  // any non-loopback interface with an address
    bool externalIPv4Up = false;
};

std::optional<InterfaceState> readInterfaces() {
    ifaddrs* list = nullptr;
    if (getifaddrs(&list) != 0) {
        return std::nullopt;
    }
    InterfaceState state;
    for (ifaddrs* entry = list; entry != nullptr; entry = entry->ifa_next) {
        // An entry counts only if it has an address and is both up and running; an interface that
        // is up but not running is skipped.
        if (entry->ifa_addr == nullptr || (entry->ifa_flags & IFF_UP) == 0 ||
            (entry->ifa_flags & IFF_RUNNING) == 0) {
            continue;
        }
        const int family = entry->ifa_addr->sa_family;
        if (family != AF_INET && family != AF_INET6) {
            continue;
        }
        if ((entry->ifa_flags & IFF_LOOPBACK) != 0) {
            state.loopbackUp = true;
        } else {
            state.externalUp = true;
            // externalIPv4Up needs an IPv4 entry on a non-loopback interface. An interface with
            // only IPv6 addresses sets externalUp alone.
            state.externalIPv4Up = state.externalIPv4Up || family == AF_INET;
        }
    }
    freeifaddrs(list);
    return state;
}

}  // namespace

NetworkReachability::NetworkReachability(std::uint32_t ipv4) : address_(ipv4) {}

NetworkReachability::~NetworkReachability() {
    unschedule();
}

std::unique_ptr<NetworkReachability> NetworkReachability::withAddress(std::uint32_t ipv4) {
    return std::unique_ptr<NetworkReachability>(new NetworkReachability(ipv4));
}

std::unique_ptr<NetworkReachability> NetworkReachability::withName(const QString& hostName) {
    if (hostName.isEmpty()) {
        return nullptr;
    }
    in_addr literal{};
    const bool isAddress = inet_pton(AF_INET, hostName.toUtf8().constData(), &literal) == 1;
    // Only a dotted IPv4 literal is turned into an address. Any other name watches 0, the default
    // route, which getFlags treats like any other external target: Reachable whenever externalUp
    // is set.
    return withAddress(isAddress ? ntohl(literal.s_addr) : 0);
}

bool NetworkReachability::isLoopbackAddress(const QString& host) {
    const QByteArray text = host.trimmed().toUtf8();
    in_addr ipv4{};
    if (inet_pton(AF_INET, text.constData(), &ipv4) == 1)
        return isLoopback(ntohl(ipv4.s_addr));
    in6_addr ipv6{};
    if (inet_pton(AF_INET6, text.constData(), &ipv6) != 1)
        return false;
    if (IN6_IS_ADDR_LOOPBACK(&ipv6))
        return true;
    return IN6_IS_ADDR_V4MAPPED(&ipv6) && ipv6.s6_addr[12] == 127;
}

QString NetworkReachability::firstExternalIPv4Address() {
    ifaddrs* list = nullptr;
    if (getifaddrs(&list) != 0)
        return {};
    QString found;
    // The loop stops at the first interface whose address could be turned into text.
    for (ifaddrs* entry = list; entry != nullptr && found.isEmpty(); entry = entry->ifa_next) {
        const unsigned required = IFF_UP | IFF_RUNNING;
        if (entry->ifa_addr == nullptr || entry->ifa_addr->sa_family != AF_INET ||
            (entry->ifa_flags & required) != required || (entry->ifa_flags & IFF_LOOPBACK) != 0)
            continue;
        char text[INET_ADDRSTRLEN] = {};
        const auto* address = reinterpret_cast<const sockaddr_in*>(entry->ifa_addr);
        if (inet_ntop(AF_INET, &address->sin_addr, text, sizeof text) != nullptr)
            found = QString::fromLatin1(text);
    }
    freeifaddrs(list);
    return found;
}

bool NetworkReachability::getFlags(std::uint32_t* flags) const {
    const auto state = readInterfaces();
    if (!state || flags == nullptr) {
        return false;
    }
    *flags = 0;
    if (isLoopback(address_)) {
        *flags = state->loopbackUp ? (Reachable | IsDirect | IsLocalAddress) : 0;
    } else if (isLinkLocal(address_)) {
        *flags = state->externalIPv4Up ? (Reachable | IsDirect) : 0;
    } else if (state->externalUp) {
        *flags = Reachable;
    }
    return true;
}

bool NetworkReachability::setCallback(Callback callback) {
    callback_ = std::move(callback);
    return true;
}

bool NetworkReachability::schedule() {
    if (!callback_) {
        return false;
    }
    // Calling schedule twice first tears down the earlier watch, so only one socket or timer is
    // live at a time.
    unschedule();
    // Taking the current flags as the baseline means the callback fires only for later changes,
    // not for the state at the start.
    getFlags(&lastFlags_);
    if (listenForChanges()) {
        return true;
    }
    timer_ = std::make_unique<QTimer>();
    QObject::connect(timer_.get(), &QTimer::timeout, [this] { poll(); });
    timer_->start(kPollIntervalMs);
    return true;
}

void NetworkReachability::unschedule() {
    timer_.reset();
    changes_.reset();
    if (changesSocket_ >= 0) {
        ::close(changesSocket_);
        changesSocket_ = -1;
    }
}

bool NetworkReachability::listenForChanges() {
    // The socket is non-blocking so that readAnnouncements can drain it until recv stops returning
    // data; close-on-exec keeps it out of child processes.
    const int socket = ::socket(AF_NETLINK, SOCK_RAW | SOCK_NONBLOCK | SOCK_CLOEXEC, NETLINK_ROUTE);
    if (socket < 0) {
        return false;
    }
    sockaddr_nl address{};
    address.nl_family = AF_NETLINK;
    // Subscribes to link changes and to IPv4 and IPv6 address changes, the events that can alter
    // what readInterfaces sees.
    address.nl_groups = RTMGRP_LINK | RTMGRP_IPV4_IFADDR | RTMGRP_IPV6_IFADDR;
    if (::bind(socket, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) {
        ::close(socket);
        return false;
    }
    changesSocket_ = socket;
    changes_ = std::make_unique<QSocketNotifier>(socket, QSocketNotifier::Read);
    QObject::connect(changes_.get(), &QSocketNotifier::activated, [this] { readAnnouncements(); });
    return true;
}

// What the announcements say is read from the interfaces themselves, once they are all read.
void NetworkReachability::readAnnouncements() {
    char buffer[8192];
    // On the non-blocking socket, recv fails once no message is left, which ends the loop; the
    // message contents themselves are discarded.
    while (::recv(changesSocket_, buffer, sizeof buffer, 0) > 0) {
    }
    poll();
}

void NetworkReachability::poll() {
    std::uint32_t flags = 0;
    // A failed read leaves flags at 0, so when the previous state was not 0 this reports the
    // target as unreachable.
    getFlags(&flags);
    if (flags != lastFlags_) {
        lastFlags_ = flags;
        callback_(flags);
    }
}

}  // namespace systemconfiguration
