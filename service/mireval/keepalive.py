"""Keep-alive: answers to XMPP pings, and the UDP side channel.

Side channel datagram from the client: [11][length of the user part][user part]. It proves
nothing of who sent it, so its answer tells nothing about the number it names: every
well-formed one is answered [11], whether the number is an account or not, logged in or not,
from this address or another. (A client reads [12] as a refusal; the service refuses no one.)"""

import asyncio

from .accounts import flag
from .handlers import registry
from .xmlstream import element

UDP_PORT = 33558
HEARTBEAT = 11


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
        self.transport.sendto(bytes([HEARTBEAT]), addr)
