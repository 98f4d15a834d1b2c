"""Keep-alive: answers to XMPP pings, and the UDP side channel.

Side channel datagram from the client: [11][length of the user part][user part]. We answer
[11] for a known account and [12] (refused) for an unknown or refused one, and only to an
address from which that account logged in lately: anyone else learns nothing."""

import asyncio

from .accounts import flag
from .handlers import registry
from .xmlstream import element

UDP_PORT = 33558
HEARTBEAT = 11
REFUSED = 12


@registry.iq("ping", "urn:xmpp:ping")
def answer_ping(session, iq, _child):
    record = session.server.accounts.get(session.user)
    if flag(record, "silent_ping"):
        return
    hint = session.server.version_hint()
    children = [element("v", hint)] if hint else []
    session.send(session.iq_result(iq, children))


@registry.iq("session", "xmpp:logout")
def logout(session, iq, _child):
    """The client ends its session; it closes the connection itself."""
    session.server.log(f"{session.bare_jid} logged out")
    session.close()


class SideChannel(asyncio.DatagramProtocol):
    def __init__(self, server):
        self.server = server
        self.transport = None

    def connection_made(self, transport):
        self.transport = transport

    def datagram_received(self, data, addr):
        if len(data) < 2 or data[0] != HEARTBEAT or data[1] != len(data) - 2 or data[1] == 0:
            return
        user = data[2:].decode("utf-8", errors="replace")
        if not self.server.side_channel_peers.knows(user, addr[0]):
            return
        record = self.server.accounts.get(user)
        refused = record is None or flag(record, "udp_refused")
        self.transport.sendto(bytes([REFUSED if refused else HEARTBEAT]), addr)
