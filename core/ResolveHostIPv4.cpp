/*
 * Turns host names into dotted IPv4 text through getaddrinfo, limited to IPv4. The string overload
 * and OwnHostAddress both go through the buffer version.
 */
#include "core/ResolveHostIPv4.h"

#include <arpa/inet.h>
#include <netdb.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

const char* ResolveHostIPv4(const char* host, char* buffer) {
    if (host == nullptr || buffer == nullptr) {
        return nullptr;
    }
    addrinfo hints{};
    hints.ai_family = AF_INET;
    hints.ai_socktype = SOCK_DGRAM;
    addrinfo* found = nullptr;
    if (getaddrinfo(host, nullptr, &hints, &found) != 0 || found == nullptr) {
        return nullptr;
    }
    const bool written =
        inet_ntop(AF_INET, &reinterpret_cast<sockaddr_in*>(found->ai_addr)->sin_addr, buffer,
                  INET_ADDRSTRLEN) != nullptr;
    // The list is freed only after inet_ntop has copied the first address out of it.
    freeaddrinfo(found);
    return written ? buffer : nullptr;
}

std::string ResolveHostIPv4(const std::string& host) {
    char buffer[INET_ADDRSTRLEN] = {};
    const char* found = ResolveHostIPv4(host.c_str(), buffer);
    return found != nullptr ? found : "";
}

std::string OwnHostAddress() {
    char name[256] = {};
    // One byte is held back so the name stays terminated even if gethostname truncates it.
    if (gethostname(name, sizeof name - 1) != 0) {
        return "";
    }
    return ResolveHostIPv4(std::string(name));
}
