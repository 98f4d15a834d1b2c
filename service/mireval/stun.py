"""STUN for calls: the server list a client asks for after login ("google:jingleinfo"), naming
this service's own responder, and that responder: classic STUN Binding (RFC 3489 layout) on
the service's address, answering each Binding Request with the address and port it came from.

Request: type 0x0001, length, 16-byte transaction id, attributes (ignored). Response: type
0x0101, the request's transaction id, MAPPED-ADDRESS (the sender) and SOURCE-ADDRESS (us).
Datagrams that are no well-formed Binding Request get no answer."""

import asyncio
import ipaddress
import struct

from .handlers import registry
from .xmlstream import element

STUN_PORT = 3478
JINGLE_INFO_NS = "google:jingleinfo"
HEADER_SIZE = 20
BINDING_REQUEST = 0x0001
BINDING_RESPONSE = 0x0101
MAPPED_ADDRESS = 0x0001
SOURCE_ADDRESS = 0x0004
FAMILY_IPV4 = 1


@registry.iq("q", JINGLE_INFO_NS)
def answer_stun_list(session, iq, _child):
    server = element("server", {"host": session.server.address, "udp": STUN_PORT})
    query = element("q", {"xmlns": JINGLE_INFO_NS}, [element("stun", children=[server])])
    session.send(session.iq_result(iq, [query]))


def address_attribute(kind: int, address) -> bytes:
    host, port = address[0], address[1]
    value = struct.pack("!BBH4s", 0, FAMILY_IPV4, port, ipaddress.IPv4Address(host).packed)
    return struct.pack("!HH", kind, len(value)) + value


def binding_response(request: bytes, sender, own):
    """The response to a Binding Request from sender (host, port) to own, or None when the
    datagram is no well-formed Binding Request over IPv4."""
    if len(request) < HEADER_SIZE:
        return None
    kind, length = struct.unpack("!HH", request[:4])
    if kind != BINDING_REQUEST or length != len(request) - HEADER_SIZE:
        return None
    try:
        attributes = (address_attribute(MAPPED_ADDRESS, sender) +
                      address_attribute(SOURCE_ADDRESS, own))
    except ValueError:  # not IPv4
        return None
    transaction = request[4:HEADER_SIZE]
    return struct.pack("!HH", BINDING_RESPONSE, len(attributes)) + transaction + attributes


class StunResponder(asyncio.DatagramProtocol):
    def __init__(self):
        self.transport = None

    def connection_made(self, transport):
        self.transport = transport

    def datagram_received(self, data, addr):
        response = binding_response(data, addr, self.transport.get_extra_info("sockname"))
        if response is not None:
            self.transport.sendto(response, addr)


async def start(address: str, port: int = STUN_PORT):
    """The responder listening on address; returns its transport."""
    transport, _ = await asyncio.get_running_loop().create_datagram_endpoint(
        StunResponder, local_addr=(address, port))
    return transport
