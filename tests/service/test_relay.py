"""The service's RTP relay: the relay request of a logged-in user answered with a fresh pair of
ports, each side latched by the first probe that presents the pair's pass, datagrams forwarded
both ways over real UDP sockets on loopback, strangers ignored however they spray the ports,
pairs released at the call's hang-up and when idle, and the bounds on pairs.
Run: PYTHONPATH=service /usr/bin/python3 -m unittest discover -s tests/service"""

import asyncio
import socket
import struct
import tempfile
import unittest

from memory_transport import MemoryTransport
from mireval import relay
from mireval.server import Server
from mireval.session import Session
from mireval.xmlstream import parse_element

DOMAIN = "127.0.0.9"
CALLER, OTHER, THIRD = "13800000001", "13800000002", "13800000003"
WAIT = 10  # seconds: the bound on every wait for a datagram or a change
PROBE, PROBE_ANSWER = 161, 162


def rtp(extension=b"", payload=b"", profile=PROBE):
    """An RTP packet as the clients build them: the extension words little-endian, the extension
    length counting bytes."""
    packet = struct.pack("!BBHII", 0x90 if extension else 0x80, 1, 0, 20, 0)
    if extension:
        packet += struct.pack("<HH", profile, len(extension)) + extension
    return packet + payload


def presentation(password):
    """The probe a side sends first: it presents the pair's pass."""
    return rtp(password.encode())


def relay_request(sid="session1"):
    return (f"<iq type='get' id='cand' to='rtpbridge.{DOMAIN}'>"
            f"<rtpbridge xmlns='{relay.RELAY_NS}' sid='{sid}'><candidate/></rtpbridge></iq>")


class Peer:
    """A UDP socket on loopback standing for one side of a call."""

    def __init__(self):
        self.sock = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)
        self.sock.bind(("127.0.0.1", 0))
        self.sock.setblocking(False)

    async def send(self, data, port):
        await asyncio.get_running_loop().sock_sendto(self.sock, data, (DOMAIN, port))

    async def present(self, password, port):
        await self.send(presentation(password), port)

    async def receive(self):
        """The next datagram and where it came from."""
        loop = asyncio.get_running_loop()
        return await asyncio.wait_for(loop.sock_recvfrom(self.sock, 2048), WAIT)

    def close(self):
        self.sock.close()


async def wait_until(condition):
    loop = asyncio.get_running_loop()
    deadline = loop.time() + WAIT
    while not condition():
        if loop.time() > deadline:
            raise AssertionError("condition not met in time")
        await asyncio.sleep(0.01)


class RelayServiceTest(unittest.IsolatedAsyncioTestCase):
    async def asyncSetUp(self):
        self.folder = tempfile.TemporaryDirectory()
        self.server = Server(DOMAIN, self.folder.name)
        self.server.log = lambda text: None
        for user in (CALLER, OTHER):
            self.server.accounts.create(user)
        self.peers = []

    async def asyncTearDown(self):
        if getattr(self.server, "relay", None) is not None:
            self.server.relay.close()
        for peer in self.peers:
            peer.close()
        self.folder.cleanup()

    def log_in(self, user):
        session = Session(self.server)
        session.connection_made(MemoryTransport())
        session.user = user
        session.bind("mv")
        session.transport.written = b""
        return session

    def use_relay(self, **bounds):
        self.server.relay = relay.RtpRelay(asyncio.get_running_loop(), DOMAIN, **bounds)
        return self.server.relay

    def peer(self):
        self.peers.append(Peer())
        return self.peers[-1]

    @staticmethod
    def ask(session, sid="session1"):
        """The stanzas that answer one relay request."""
        session._on_element(parse_element(relay_request(sid)))
        text = session.transport.written.decode()
        session.transport.written = b""
        return list(parse_element(f"<s>{text}</s>"))

    def ask_pair(self, session):
        """Port A, port B and the pass of a granted request."""
        answer = self.ask(session)
        candidate = answer[0].find("rtpbridge/candidate")
        return int(candidate.get("porta")), int(candidate.get("portb")), candidate.get("pass")

    # -- the request ----------------------------------------------------------------------

    async def test_each_request_gets_a_fresh_pair_of_ports_on_the_service_address(self):
        session = self.log_in(CALLER)
        answers = [self.ask(session, sid) for sid in ("session1", "session2")]
        seen_ports, seen_passes = set(), set()
        for sid, answer in zip(("session1", "session2"), answers):
            with self.subTest(sid=sid):
                self.assertEqual(len(answer), 1)
                iq = answer[0]
                self.assertEqual(
                    (iq.get("type"), iq.get("id"), iq.get("from"), iq.get("to")),
                    ("result", "cand", f"rtpbridge.{DOMAIN}", f"{CALLER}@{DOMAIN}/mv"))
                bridge = iq[0]
                self.assertEqual((bridge.tag, bridge.get("xmlns"), bridge.get("sid")),
                                 ("rtpbridge", relay.RELAY_NS, sid))
                candidate = bridge.find("candidate")
                self.assertEqual(candidate.get("ip"), DOMAIN)
                ports = {int(candidate.get("porta")), int(candidate.get("portb"))}
                self.assertEqual(len(ports), 2)
                self.assertNotIn(0, ports)
                self.assertFalse(ports & seen_ports)
                self.assertTrue(candidate.get("pass"))
                seen_ports |= ports
                seen_passes.add(candidate.get("pass"))
        self.assertEqual(len(seen_passes), 2)
        bound = {pair.a.sock.getsockname() for pair in self.server.relay.pairs}
        self.assertEqual({host for host, _ in bound}, {DOMAIN})

    async def test_a_stream_not_logged_in_gets_no_ports(self):
        for user in (None, CALLER):  # before the login, and logged in but not bound
            with self.subTest(user=user):
                session = Session(self.server)
                session.connection_made(MemoryTransport())
                session.user = user
                session._on_element(parse_element(relay_request()))
                self.assertIn(b"not-authorized", session.transport.written)
                self.assertNotIn(b"porta", session.transport.written)
        self.assertFalse(getattr(self.server, "relay", None) and self.server.relay.pairs)

    async def test_the_bounds_per_user_and_in_all_refuse_more_pairs(self):
        self.use_relay(per_user=2, in_all=3)
        caller, other = self.log_in(CALLER), self.log_in(OTHER)
        granted = [self.ask(caller)[0].get("type") for _ in range(3)]
        self.assertEqual(granted, ["result", "result", "error"])
        refusal = self.ask(caller)[0]
        self.assertEqual(refusal.find("error").get("type"), "wait")
        self.assertEqual(refusal.find("error")[0].tag.split("}")[-1], "resource-constraint")
        self.assertEqual([self.ask(other)[0].get("type") for _ in range(2)], ["result", "error"])

        # A user whose session ends gives its pairs back, and their ports are closed.
        sockets = [pair.a.sock for pair in self.server.relay.pairs
                   if pair.owner.startswith(CALLER)]
        caller.connection_lost(None)
        self.assertTrue(all(sock.fileno() == -1 for sock in sockets))
        self.assertEqual(self.ask(other)[0].get("type"), "result")

    # -- forwarding -----------------------------------------------------------------------

    async def test_datagrams_flow_both_ways_once_both_sides_presented_the_pass(self):
        port_a, port_b, password = self.ask_pair(self.log_in(CALLER))
        asker, peer = self.peer(), self.peer()

        await asker.present(password, port_a)
        await asker.send(b"before the peer latched", port_a)
        await peer.present(password, port_b)
        await peer.send(b"b1", port_b)
        self.assertEqual(await asker.receive(), (b"b1", (DOMAIN, port_a)))
        await asker.send(b"a1", port_a)
        self.assertEqual(await peer.receive(), (b"a1", (DOMAIN, port_b)))
        for round_trip in range(3):
            await peer.present(password, port_b)  # presented again: not for the other side
            await peer.send(b"b%d" % round_trip, port_b)
            self.assertEqual(await asker.receive(), (b"b%d" % round_trip, (DOMAIN, port_a)))
            await asker.send(b"a%d" % round_trip, port_a)
            self.assertEqual(await peer.receive(), (b"a%d" % round_trip, (DOMAIN, port_b)))

    async def test_a_side_is_latched_only_by_the_pairs_pass_however_strangers_spray(self):
        caller = self.log_in(CALLER)
        _, _, other_pass = self.ask_pair(caller)
        port_a, port_b, password = self.ask_pair(caller)
        sprayed = {
            "plain bytes": b"latch me",
            "voice": rtp(payload=b"OggS voice"),
            "a probe with a user name": rtp(b"13800000003"),
            "a probe with a wrong pass": rtp(b"0" * len(password)),
            "the pass of another pair": presentation(other_pass),
            "the pass with a byte more": rtp(password.encode() + b"0"),
            "the pass cut short": rtp(password.encode()[:-1]),
            "the pass as a probe answer": rtp(password.encode(), profile=PROBE_ANSWER),
            "the pass as voice": rtp(payload=password.encode()),
            "a probe whose length runs past the datagram": presentation(password)[:-1],
        }
        strangers = {name: self.peer() for name in sprayed}
        for name, datagram in sprayed.items():
            for port in (port_a, port_b):
                await strangers[name].send(datagram, port)

        # The sides present the pass after the spray: they are the ones latched, and the call
        # goes on between them while the strangers keep spraying.
        asker, peer = self.peer(), self.peer()
        await asker.present(password, port_a)
        await peer.present(password, port_b)
        for n in range(3):
            for name, datagram in sprayed.items():
                await strangers[name].send(datagram, port_a if n % 2 else port_b)
            await peer.send(b"b%d" % n, port_b)
            self.assertEqual(await asker.receive(), (b"b%d" % n, (DOMAIN, port_a)))
            await asker.send(b"a%d" % n, port_a)
            self.assertEqual(await peer.receive(), (b"a%d" % n, (DOMAIN, port_b)))
        for name, stranger in strangers.items():
            with self.subTest(sprayed=name), self.assertRaises(BlockingIOError):
                stranger.sock.recvfrom(2048)

    async def test_a_third_address_is_ignored_after_latching(self):
        port_a, port_b, password = self.ask_pair(self.log_in(CALLER))
        asker, peer, stranger = self.peer(), self.peer(), self.peer()
        await asker.present(password, port_a)
        await peer.present(password, port_b)
        await peer.send(b"b1", port_b)
        self.assertEqual((await asker.receive())[0], b"b1")

        # The stranger's datagrams reach neither side, on either port, and the sides go on.
        for port in (port_a, port_b):
            await stranger.send(b"forged", port)
        await asker.send(b"a1", port_a)
        await peer.send(b"b2", port_b)
        self.assertEqual((await peer.receive())[0], b"a1")
        self.assertEqual((await asker.receive())[0], b"b2")
        await stranger.send(b"forged again", port_a)
        await asker.send(b"a2", port_a)
        self.assertEqual((await peer.receive())[0], b"a2")
        with self.assertRaises(BlockingIOError):
            stranger.sock.recvfrom(2048)

    # -- release --------------------------------------------------------------------------

    @staticmethod
    def signal(sender, to, kind):
        sender._on_element(parse_element(
            f"<iq type='set' id='s' to='{to}@{DOMAIN}/mv'><jingle xmlns='{kind}'/></iq>"))

    @staticmethod
    def hand_pass(sender, to, candidate):
        """The caller tells its peer where its side of the relay is, as the clients do."""
        sender._on_element(parse_element(
            f"<message type='chat' id='p' to='{to}@{DOMAIN}/mv'><rtp ip='{DOMAIN}' "
            f"port='{candidate.get('portb')}' pass='{candidate.get('pass')}'/></message>"))

    async def test_a_pair_is_released_when_its_call_ends_and_by_no_one_else(self):
        sessions = {user: self.log_in(user) for user in (CALLER, OTHER, THIRD)}
        relay_ = self.use_relay()
        # More calls than a user may hold pairs, one after the other: who ends each, how, and
        # whether the caller had handed its peer the pass.
        calls = [(CALLER, "j:h", True), (OTHER, "j:h", True), (OTHER, "j:d", True),
                 (CALLER, "j:d", True), (CALLER, "j:h", False), (OTHER, "j:h", True)]
        for n, (ender, kind, handed) in enumerate(calls):
            with self.subTest(call=n, ender=ender, kind=kind, handed=handed):
                sessions[CALLER].transport.written = b""
                answer = self.ask(sessions[CALLER])[0]
                self.assertEqual(answer.get("type"), "result")
                pair = relay_.pairs[-1]
                if handed:
                    self.hand_pass(sessions[CALLER], OTHER, answer.find("rtpbridge/candidate"))
                    # The caller declining a second caller leaves its call alone.
                    self.signal(sessions[CALLER], THIRD, "j:d")
                # Anyone else's hang-up or decline, to either party, leaves it alone too.
                for to in (CALLER, OTHER):
                    for other_kind in ("j:h", "j:d"):
                        self.signal(sessions[THIRD], to, other_kind)
                self.assertIn(pair, relay_.pairs)

                self.signal(sessions[ender], OTHER if ender == CALLER else CALLER, kind)
                self.assertNotIn(pair, relay_.pairs)
                self.assertEqual((pair.a.sock.fileno(), pair.b.sock.fileno()), (-1, -1))

    # -- expiry ---------------------------------------------------------------------------

    async def test_a_pair_in_use_stays_and_an_idle_one_is_closed(self):
        relay_ = self.use_relay(idle_seconds=1.5)
        port_a, port_b, password = self.ask_pair(self.log_in(CALLER))
        pair = relay_.pairs[0]
        asker, peer = self.peer(), self.peer()
        await asker.present(password, port_a)
        await peer.present(password, port_b)
        loop = asyncio.get_running_loop()
        until = loop.time() + 4  # well past the idle time, with traffic all along
        while loop.time() < until:
            await peer.send(b"voice", port_b)
            self.assertEqual((await asker.receive())[0], b"voice")
            await asyncio.sleep(0.05)  # the pace of a call's voice, not a wait
        self.assertIn(pair, relay_.pairs)

        await wait_until(lambda: not relay_.pairs)
        self.assertEqual(pair.a.sock.fileno(), -1)
        self.assertEqual(pair.b.sock.fileno(), -1)

    async def test_a_pair_nobody_uses_is_closed(self):
        relay_ = self.use_relay(idle_seconds=0.2)
        _, port_b, password = self.ask_pair(self.log_in(CALLER))
        await self.peer().present(password, port_b)  # only one side latched
        await wait_until(lambda: not relay_.pairs)


if __name__ == "__main__":
    unittest.main()
