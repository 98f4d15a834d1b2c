#include "core/UdpHeartbeat.h"

#include <arpa/inet.h>
#include <unistd.h>

namespace {
constexpr int kDefaultPort = 33558;
}

UdpHeartbeat::UdpHeartbeat() {
    m_address.sin_family = AF_INET;
    m_address.sin_port = htons(kDefaultPort);
}

UdpHeartbeat::~UdpHeartbeat() {
    if (m_socket >= 0) {
        close(m_socket);
    }
}

void UdpHeartbeat::SetServerPort(int port) {
    m_address.sin_port = htons(static_cast<uint16_t>(port));
}

int UdpHeartbeat::ServerPort() const {
    return ntohs(m_address.sin_port);
}

int UdpHeartbeat::Tick() {
    return 0;
}
