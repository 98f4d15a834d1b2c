"""The RTP relay for calls whose two sides cannot reach each other directly.

A logged-in user asks with an IQ get to "rtpbridge." + domain holding
<rtpbridge xmlns=RELAY_NS sid=...><candidate/></rtpbridge>. The answer names a fresh pair of
UDP ports on the service's address: `porta` for the asker, `portb` for its peer, and a `pass`
the asker hands on to the peer with the ports.

Each port belongs to one side, which is latched by the first datagram that presents the pair's
pass: an RTP probe (extension profile 161) whose extension data is the pass. The relay then
sends that side's traffic to the address and port the presentation came from, from the port
that side sends to. Datagrams from any other address are dropped, whatever they hold; a
side's later presentations are not forwarded; nothing is forwarded until both sides are
latched. So a stranger spraying the ports neither hears a call nor takes a side of it.

The asker hands the pass on to its peer in a chat message (`rtp` with `pass`); the relay notes
whom, and releases the pair when a hang-up or decline passes between the two. A pair whose
pass was never handed on is released by its owner's next hang-up or decline. A pair that
carried nothing for IDLE_SECONDS is closed, and so are the pairs of a user whose session ends.
A user holds at most PAIRS_PER_USER pairs, the service at most PAIRS_IN_ALL; a request beyond
either is refused ("resource-constraint").
"""

import asyncio
import hmac
import secrets
import socket
import struct

from .handlers import registry
from .roster import user_of
from .xmlstream import element

RELAY_NS = "x:rtp:bridge"  # as the client's core asks
IDLE_SECONDS = 60.0
PAIRS_PER_USER = 4
PAIRS_IN_ALL = 128  # two sockets each, well inside the service's descriptor limit
DATAGRAM_LIMIT = 8192
READS_PER_WAKE = 64  # datagrams taken from one socket per turn of the loop, so no side starves
# The probe that presents the pass: an RTP header with the extension bit, then the extension's
# profile and its length in bytes (little-endian words), then the pass.
RTP_HEADER_SIZE = 12
RTP_EXTENSION_BIT = 0x10
PROBE_PROFILE = 161


def presented_pass(data: bytes):
    """The pass a datagram presents (the extension data of a probe), or None."""
    start = RTP_HEADER_SIZE + 4
    if len(data) < start or not data[0] & RTP_EXTENSION_BIT:
        return None
    profile, length = struct.unpack_from("<HH", data, RTP_HEADER_SIZE)
    if profile != PROBE_PROFILE or len(data) < start + length:
        return None
    return data[start:start + length]


class RelaySide:
    """One port of a pair: its socket, and the address latched from its presentation."""

    def __init__(self, sock):
        self.sock = sock
        self.latched = None

    @property
    def port(self) -> int:
        return self.sock.getsockname()[1]


class RelayPair:
    """Two sides that forward each other's datagrams once both are latched."""

    def __init__(self, relay, owner, sides):
        self.relay = relay
        self.owner = owner
        self.peer = None  # whom the owner handed the pass to
        self.a, self.b = sides
        self.password = secrets.token_hex(8)
        self.last_traffic = relay.loop.time()
        self.closed = False
        self._idle_timer = relay.loop.call_later(relay.idle_seconds, self._check_idle)
        for side, other in ((self.a, self.b), (self.b, self.a)):
            relay.loop.add_reader(side.sock, self._receive, side, other)

    def _receive(self, side, other):
        for _ in range(READS_PER_WAKE):
            try:
                data, sender = side.sock.recvfrom(DATAGRAM_LIMIT)
            except (BlockingIOError, InterruptedError):
                return
            except OSError:  # an ICMP error from an earlier send: the next datagram may do
                continue
            if side.latched is None:
                if self.presents_pass(data):
                    side.latched = sender
                continue
            if sender != side.latched or other.latched is None or self.presents_pass(data):
                continue
            self.last_traffic = self.relay.loop.time()
            try:
                other.sock.sendto(data, other.latched)
            except OSError:  # a full buffer or an unreachable side loses this datagram only
                pass

    def presents_pass(self, data) -> bool:
        presented = presented_pass(data)
        return presented is not None and hmac.compare_digest(presented, self.password.encode())

    def _check_idle(self):
        idle_for = self.relay.loop.time() - self.last_traffic
        if idle_for >= self.relay.idle_seconds:
            self.relay.close_pair(self)
        else:
            self._idle_timer = self.relay.loop.call_later(self.relay.idle_seconds - idle_for,
                                                          self._check_idle)

    def close(self):
        if self.closed:
            return
        self.closed = True
        self._idle_timer.cancel()
        for side in (self.a, self.b):
            self.relay.loop.remove_reader(side.sock)
            side.sock.close()


class RtpRelay:
    """The pairs of ports the service relays between, on one address."""

    def __init__(self, loop, address, idle_seconds=IDLE_SECONDS, per_user=PAIRS_PER_USER,
                 in_all=PAIRS_IN_ALL):
        self.loop = loop
        self.address = address
        self.idle_seconds = idle_seconds
        self.per_user = per_user
        self.in_all = in_all
        self.pairs = []

    def open_pair(self, owner):
        """A new pair for owner (a bare JID), or None when a bound is reached."""
        if len(self.pairs) >= self.in_all or self.count_of(owner) >= self.per_user:
            return None
        side_a = self._side()
        try:
            side_b = self._side()
        except OSError:
            side_a.sock.close()
            raise
        pair = RelayPair(self, owner, (side_a, side_b))
        self.pairs.append(pair)
        return pair

    def count_of(self, owner) -> int:
        return sum(1 for pair in self.pairs if pair.owner == owner)

    def close_pair(self, pair):
        pair.close()
        if pair in self.pairs:
            self.pairs.remove(pair)

    def close_pairs_of(self, owner):
        for pair in [pair for pair in self.pairs if pair.owner == owner]:
            self.close_pair(pair)

    def pass_handed(self, owner, password, peer):
        """The owner handed a pair's pass to peer (a bare JID): the pair belongs to their call."""
        for pair in self.pairs:
            if pair.owner == owner and pair.peer is None and hmac.compare_digest(
                    pair.password.encode(), password.encode()):
                pair.peer = peer

    def call_ended(self, sender, receiver):
        """A hang-up or decline went from sender to receiver (bare JIDs): the pairs of their
        call are released, and the sender's pairs whose pass it never handed on."""
        for pair in list(self.pairs):
            if ((pair.owner == sender and pair.peer in (receiver, None)) or
                    (pair.owner == receiver and pair.peer == sender)):
                self.close_pair(pair)

    def close(self):
        for pair in list(self.pairs):
            self.close_pair(pair)

    def _side(self):
        sock = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)
        try:
            sock.setblocking(False)
            sock.bind((self.address, 0))
        except OSError:
            sock.close()
            raise
        return RelaySide(sock)


def relay_of(server, loop) -> RtpRelay:
    """The server's relay, made on its first use."""
    if getattr(server, "relay", None) is None:
        server.relay = RtpRelay(loop, server.address)
    return server.relay


@registry.iq("rtpbridge", RELAY_NS)
def answer_relay_request(session, iq, child):
    relay = relay_of(session.server, asyncio.get_running_loop())
    pair = relay.open_pair(session.bare_jid)
    if pair is None:
        session.server.log(f"relay refused for {session.bare_jid}: too many pairs")
        session.send(session.iq_error(iq, "resource-constraint", "wait"))
        return
    candidate = element("candidate", {"porta": pair.a.port, "portb": pair.b.port,
                                      "pass": pair.password, "ip": relay.address,
                                      "sid": child.get("sid")})
    bridge = element("rtpbridge", {"xmlns": RELAY_NS, "sid": child.get("sid")}, [candidate])
    session.send(session.iq_result(iq, [bridge]))


def _bare_user(server, jid):
    user = user_of(server, jid)
    return f"{user}@{server.address}" if user is not None else None


def note_handed_pass(session, message):
    """A chat message handing a relay pass on, seen on its way to the peer (never consumed)."""
    relay = getattr(session.server, "relay", None)
    handed = message.find("rtp")
    peer = _bare_user(session.server, message.get("to"))
    if relay is not None and handed is not None and handed.get("pass") and peer is not None:
        relay.pass_handed(session.bare_jid, handed.get("pass"), peer)
    return False


registry.message_handlers.insert(0, note_handed_pass)


def release_call(session, receiver_jid):
    """Called by the call signalling for each hang-up and decline session sends."""
    relay = getattr(session.server, "relay", None)
    receiver = _bare_user(session.server, receiver_jid)
    if relay is not None and receiver is not None:
        relay.call_ended(session.bare_jid, receiver)


@registry.on_closed
def close_pairs_of_session(session):
    relay = getattr(session.server, "relay", None)
    if relay is not None:
        relay.close_pairs_of(session.bare_jid)
