"""The local service when one client tries to take more than its share: connections that never
log in, password guessing, the side channel asked about numbers, a client that never reads and
texts piled up for someone away. Each abuse is bounded in count and time, the service holds it
to its limit (lowered here so the limits are reached quickly), and real users still get through.
Run: PYTHONPATH=service /usr/bin/python3 -m unittest discover -s tests/service"""

import asyncio
import contextlib
import gc
import os
import resource
import select
import socket
import ssl
import tempfile
import time
import unittest
from unittest import mock

from memory_transport import MemoryTransport
from mireval import limits, offline
from mireval.accounts import AccountStore
from mireval.server import Server
from mireval.session import Session
from servicefixture import (SIDE_CHANNEL_PORT, TLS_NS, WAIT, PasswordLogin, ServiceProcess,
                            ServiceThread, StreamClient, connect, read_until, stream_header,
                            wait_ended)

ALICE, BOB, CAROL, MALLORY = "13800000001", "13800000002", "13800000003", "13800000009"
PASSWORD = "right-password"


class ServiceLimitsTest(unittest.TestCase):
    def assert_real_users_chat(self, service):
        """Two users log in and a text reaches the one from the other."""
        alice, bob = service.login(ALICE), service.login(BOB)
        try:
            alice.send(f"<message type='chat' id='real' to='{BOB}@{service.address}'>"
                       "<body>still here</body></message>")
            text, _ = bob.take(lambda s: s.tag == "message")
            self.assertEqual(text.findtext("body"), "still here")
        finally:
            alice.close()
            bob.close()

    # -- the abuses --------------------------------------------------------------------------

    def password_guessing(self, service):
        # On one connection: a few tries, then the stream ends.
        guesses = PasswordLogin(service)
        answers = []
        started = time.monotonic()
        while len(answers) < 100 and time.monotonic() - started < 5:
            answers.append(guesses.attempt(MALLORY, f"guess{len(answers)}"))
            if answers[-1] is None:
                break
        guesses.close()
        self.assertEqual(answers, ["not-authorized"] * limits.STREAM_FAILURES + [None])
        # On fresh connections: only a few more passwords are checked before the account is
        # locked, and then even the right one is refused.
        checked, locked = limits.STREAM_FAILURES, False
        started = time.monotonic()
        while not locked and time.monotonic() - started < 10:
            guesses = PasswordLogin(service)
            answer = guesses.attempt(MALLORY, "another guess")
            guesses.close()
            checked += answer == "not-authorized"
            locked = checked >= limits.LOCKOUT_FAILURES and answer == "temporary-auth-failure"
        self.assertTrue(locked)
        self.assertEqual(checked, limits.LOCKOUT_FAILURES)
        right = PasswordLogin(service)
        self.assertEqual(right.attempt(MALLORY, PASSWORD), "temporary-auth-failure")
        right.close()
        other = PasswordLogin(service)
        self.assertEqual(other.attempt(CAROL, PASSWORD), "success")
        other.close()
        self.assert_real_users_chat(service)

    def side_channel_probes(self, service):
        alice = service.login(ALICE)  # from this machine's usual address
        self.addCleanup(alice.close)
        carol = service.login(CAROL)
        carol.close()  # logged in lately, and out again

        def answer(sock, phone):
            sock.sendto(bytes([11, len(phone)]) + phone.encode(), (service.address,
                                                                   SIDE_CHANNEL_PORT))
            sock.settimeout(WAIT)
            return sock.recv(16)

        # From the address the users logged in from, and from another: whatever the number
        # names (logged in now, lately, never, or no account), the answer is the same.
        for source in ("", service.address):
            with socket.socket(socket.AF_INET, socket.SOCK_DGRAM) as probe:
                probe.bind((source, 0))
                answers = {phone: answer(probe, phone)
                           for phone in (ALICE, BOB, CAROL, "13899999999")}
                self.assertEqual(set(answers.values()), {bytes([11])}, source)
                for n in range(200):
                    self.assertEqual(answer(probe, f"138{n:08d}"), bytes([11]))
        self.assert_real_users_chat(service)

    def never_reads(self, service):
        reader = service.login(ALICE)
        self.addCleanup(reader.close)
        reader.iq("set", None, f"<vCard xmlns='vcard-temp'><DESC>{'d' * 60000}</DESC></vCard>")
        session = service.call(lambda: service.server.sessions[f"{ALICE}@{service.address}"])
        peak = []

        def sample():
            if not session.transport.is_closing():
                peak.append(session.transport.get_write_buffer_size())
                service.loop.call_later(0.005, sample)
        service.call(sample)
        reader.sock.setsockopt(socket.SOL_SOCKET, socket.SO_RCVBUF, 4096)
        requests = b"".join(f"<iq type='get' id='g{n}'><vCard xmlns='vcard-temp'/></iq>".encode()
                            for n in range(1000))  # 60 MB of answers
        reader.sock.settimeout(5)
        try:
            reader.sock.sendall(requests)
        except (socket.timeout, ConnectionError):
            pass  # the service stopped reading, or cut the stream off already
        started = time.monotonic()
        while not service.call(session.transport.is_closing):
            self.assertLess(time.monotonic() - started, limits.STALL_SECONDS * 2 + 5)
            time.sleep(0.05)
        self.assertLess(max(peak), 4 * 1024 * 1024)
        self.assertNotIn(f"{ALICE}@{service.address}", service.call(lambda: service.server.sessions))
        self.assert_real_users_chat(service)

    def backlog(self, service):
        away = f"{CAROL}@{service.address}"
        senders = {ALICE: service.login(ALICE), BOB: service.login(BOB)}
        bounced = {}
        for phone, count in ((ALICE, 5), (BOB, 3)):
            client = senders[phone]
            for n in range(count):
                client.send(f"<message type='chat' id='{phone}-{n}' to='{away}'>"
                            f"<body>{phone} {n}</body></message>")
            # The service handles a stream in order: this answer comes after every bounce.
            client.iq("get", service.address, "<ping xmlns='urn:xmpp:ping'/>")
            bounced[phone] = [s.get("id") for s, _ in client.inbox
                              if s.tag == "message" and s.get("type") == "error" and
                              s.find("error/resource-constraint") is not None]
            client.close()
        # Alice fills her share; Bob still fits until the whole backlog is full.
        self.assertEqual(bounced, {ALICE: [f"{ALICE}-3", f"{ALICE}-4"], BOB: [f"{BOB}-2"]})
        carol = service.login(CAROL)
        self.addCleanup(carol.close)
        carol.take(lambda s: s.tag == "iq" and s.find("ping") is not None)
        self.assertEqual([s.findtext("body") for s, _ in carol.inbox if s.tag == "message"],
                         [f"{ALICE} 0", f"{ALICE} 1", f"{ALICE} 2", f"{BOB} 0", f"{BOB} 1"])
        self.assert_real_users_chat(service)

    def contacts(self, service):
        alice = service.login(ALICE)
        self.addCleanup(alice.close)
        domain = service.address
        long_part = "x" * (limits.ROSTER_TEXT_BYTES + 1)

        def added(jid, name=""):
            answer, _ = alice.iq("set", None, "<query xmlns='jabber:iq:roster'>"
                                 f"<item jid='{jid}' name='{name}'/></query>")
            return answer.get("type") if answer.find("error") is None else \
                answer.find("error")[0].tag.split("}")[-1]

        for jid, name, answer in ((f"{BOB}@{domain}", "Bob", "result"),
                                  (f"{long_part}@{domain}", "", "bad-request"),
                                  (f"{CAROL}@{long_part}", "", "bad-request"),
                                  (f"{CAROL}@{domain}", long_part, "bad-request"),
                                  (f"{CAROL}@{domain}", "Carol", "result"),
                                  (f"{MALLORY}@{domain}", "", "result"),
                                  ("13900000001@" + domain, "", "resource-constraint"),
                                  (f"{BOB}@{domain}", "Bobby", "result")):
            self.assertEqual(added(jid, name), answer, (jid[:20], name[:20]))
        # A subscription to a new contact adds none either.
        alice.send(f"<presence type='subscribe' to='13900000002@{domain}'/>")
        roster, _ = alice.iq("get", None, "<query xmlns='jabber:iq:roster'/>")
        self.assertEqual(sorted(item.get("jid") for item in roster.iter("item")),
                         [f"{phone}@{domain}" for phone in (BOB, CAROL, MALLORY)])
        self.assertEqual(service.call(lambda: service.server.db.all(
            "SELECT receiver FROM requests")), [])
        self.assert_real_users_chat(service)

    def privacy_lists(self, service):
        alice = service.login(ALICE)
        self.addCleanup(alice.close)
        deny = f"<item type='jid' value='{MALLORY}@{service.address}' action='deny' order='1'/>"
        answers = []
        for name in ("a", "b", "c", "a"):
            answer, _ = alice.iq("set", None, "<query xmlns='jabber:iq:privacy'>"
                                 f"<list name='{name}'>{deny}</list></query>")
            answers.append(answer.get("type") if answer.find("error") is None else
                           answer.find("error")[0].tag.split("}")[-1])
        # The third new list is refused; the first may still be changed.
        self.assertEqual(answers, ["result", "result", "resource-constraint", "result"])
        listed, _ = alice.iq("get", None, "<query xmlns='jabber:iq:privacy'/>")
        self.assertEqual([e.get("name") for e in listed.iter("list")], ["a", "b"])
        self.assert_real_users_chat(service)

    # (what is abused, the limits lowered for it, the abuse and what must hold)
    LIMITS = (
        ("wrong passwords", limits, {"BACKOFF_FIRST": 0.01}, password_guessing),
        ("the side channel asked about numbers", limits, {}, side_channel_probes),
        ("a client that never reads", limits, {"STALL_SECONDS": 0.5}, never_reads),
        ("texts for someone away", offline, {"SENDER_TEXTS": 3, "BACKLOG_TEXTS": 5}, backlog),
        ("contacts in one roster", limits, {"ROSTER_ITEMS": 3}, contacts),
        ("privacy lists of one account", limits, {"PRIVACY_LISTS": 2}, privacy_lists),
    )

    def test_each_abuse_is_held_to_its_limit_and_real_users_get_through(self):
        for what, module, lowered, abuse in self.LIMITS:
            with self.subTest(what), contextlib.ExitStack() as patches:
                for name, value in lowered.items():
                    patches.enter_context(mock.patch.object(module, name, value))
                service = ServiceThread((ALICE, BOB, CAROL, MALLORY), PASSWORD)
                try:
                    abuse(self, service)
                finally:
                    service.close()


def flood_source(n):
    """The n-th loopback address idle connections come from (none that a test service uses)."""
    return f"127.1.{n // 250}.{n % 250 + 1}"


def still_open(socks):
    """The connections of socks the service has not ended (nothing waits to be read on them)."""
    readable, _, _ = select.select(socks, [], [], 0)
    return [sock for sock in socks if sock not in readable]


class ConnectionLimitsTest(unittest.TestCase):
    """Connections that do not log in, opened as a stranger on this machine would; each row on
    a service of its own, after which real users still log in, are answered and chat."""

    # (what, the service's descriptor limit (None: as this process), its login deadline, the
    # idle connections opened in turn as (source, count), the indexes of those it must have
    # closed once they are all open (None: any))
    CONNECTIONS = (
        ("over the cap of one address, its oldest waiting connections are closed", None, 60,
         [(0, limits.UNAUTHENTICATED_PER_ADDRESS + 5)], set(range(5))),
        ("over the cap in all, the address holding the most loses its oldest", None, 60,
         [(n, limits.UNAUTHENTICATED_PER_ADDRESS) for n in range(13)],
         {n * limits.UNAUTHENTICATED_PER_ADDRESS for n in range(
             13 * limits.UNAUTHENTICATED_PER_ADDRESS - limits.UNAUTHENTICATED_IN_ALL)}),
        ("a connection not logged in by the deadline is closed", None, 1, [(0, 3)],
         {0, 1, 2}),
        ("1,200 idle connections from 60 addresses at a limit of 1,024 descriptors", 1024, 60,
         [(n, 20) for n in range(60)], None),
    )

    @classmethod
    def setUpClass(cls):
        soft, hard = resource.getrlimit(resource.RLIMIT_NOFILE)
        wanted = 1500
        if soft < wanted <= hard or hard == resource.RLIM_INFINITY:
            resource.setrlimit(resource.RLIMIT_NOFILE, (wanted, hard))
        elif soft < wanted:
            raise unittest.SkipTest(f"this process may open only {hard} descriptors")

    def open_idle(self, service, flood):
        idle = [connect(service.address, source=flood_source(source))
                for source, count in flood for _ in range(count)]
        self.addCleanup(lambda: [sock.close() for sock in idle])
        return idle

    def assert_real_users_get_through(self, service):
        """A user stores its profile, keeps a text for one who is away, and chats with another;
        the one away gets the text at its login."""
        store = AccountStore(service.state)

        def login(phone):
            return StreamClient(service.address, phone, store.issue_code(phone),
                                service.certificate)

        alice = login(ALICE)
        self.addCleanup(alice.close)
        answer, _ = alice.iq("set", None, "<vCard xmlns='vcard-temp'><NICKNAME>a</NICKNAME>"
                             "</vCard>")
        self.assertEqual(answer.get("type"), "result")
        alice.send(f"<message type='chat' id='kept' to='{service.jid(CAROL)}'>"
                   "<body>while you were away</body></message>")
        bob = login(BOB)
        self.addCleanup(bob.close)
        alice.send(f"<message type='chat' id='now' to='{service.jid(BOB)}'>"
                   "<body>still here</body></message>")
        text, _ = bob.take(lambda s: s.tag == "message")
        self.assertEqual(text.findtext("body"), "still here")
        carol = login(CAROL)
        self.addCleanup(carol.close)
        kept, _ = carol.take(lambda s: s.tag == "message")
        self.assertEqual(kept.findtext("body"), "while you were away")
        self.assertEqual([s for s, _ in alice.inbox if s.get("type") == "error"], [])

    def test_idle_connections_keep_no_real_user_out(self):
        for what, descriptors, deadline, flood, closed in self.CONNECTIONS:
            with self.subTest(what):
                service = ServiceProcess("--login-deadline", str(deadline),
                                         descriptors=descriptors,
                                         lowered={"limits.FIRST_BYTES_SECONDS": 0.0})
                self.addCleanup(service.close)
                for phone in (ALICE, BOB, CAROL):
                    AccountStore(service.state).set_password(phone, PASSWORD)
                service.start()
                idle = self.open_idle(service, flood)
                if closed is not None:
                    ended = wait_ended(idle, len(closed), deadline + WAIT)
                    self.assertEqual({idle.index(sock) for sock in ended}, closed)
                    self.assertEqual(len(still_open(idle)), len(idle) - len(closed))
                self.assert_real_users_get_through(service)
                service.close()


class SteppedLogin:
    """A client's way to an SMS-code login over TLS, taken a step at a time from source."""

    STEPS = ("opened", "TLS asked", "secured")

    def __init__(self, service, source):
        self.service = service
        self.sock = connect(service.address, source)
        self.taken = 0

    def step(self):
        address, sock = self.service.address, self.sock
        if self.taken == 0:
            sock.sendall(stream_header(address).encode())
            read_until(sock, b"</stream:features>")
        elif self.taken == 1:
            sock.sendall(f"<starttls xmlns='{TLS_NS}'/>".encode())
            read_until(sock, b"<proceed")
        else:
            context = ssl.create_default_context(cafile=self.service.certificate)
            self.sock = context.wrap_socket(sock, server_hostname=address)
        self.taken += 1

    def log_in(self, phone):
        """The attributes of the service's answer to the login."""
        while self.taken < len(self.STEPS):
            self.step()
        code = self.service.server.accounts.issue_code(phone)
        self.sock.sendall(stream_header(self.service.address, f" p='{phone}' c='0000' "
                                        f"pd='{code}'").encode())
        return read_until(self.sock, b">")

    def close(self):
        self.sock.close()


class HandshakeFloodTest(unittest.TestCase):
    def flood(self, service, source, count):
        socks = [connect(service.address, source) for _ in range(count)]
        self.addCleanup(lambda: [sock.close() for sock in socks])
        return socks

    def test_a_flood_of_new_connections_does_not_push_out_one_on_its_way_to_a_login(self):
        service = ServiceThread((ALICE,), PASSWORD)
        self.addCleanup(service.close)
        flood_size = limits.UNAUTHENTICATED_PER_ADDRESS + 5
        # (where the user's connection is when the flood comes, how long a new connection is
        # spared by its address's bound): the flood's oldest go, the user logs in.
        for n, (steps, spared) in enumerate(((0, WAIT), (1, 0.0), (2, 0.0), (3, 0.0))):
            where = ("just opened", *SteppedLogin.STEPS)[steps]
            with self.subTest(where), mock.patch.object(limits, "FIRST_BYTES_SECONDS", spared):
                user = SteppedLogin(service, flood_source(n))
                self.addCleanup(user.close)
                for _ in range(steps):
                    user.step()
                flood = self.flood(service, flood_source(n), flood_size)
                closing = 0 if spared else flood_size - limits.UNAUTHENTICATED_PER_ADDRESS + 1
                ended = wait_ended(flood, closing, WAIT if closing else 0.5)
                self.assertEqual(sorted(flood.index(sock) for sock in ended),
                                 list(range(closing)))
                self.assertIn(b"a='1'", user.log_in(ALICE))
        # One that stalled longer than a step may take counts as one that took none.
        with mock.patch.object(limits, "STALLED_SECONDS", 0.0), \
                mock.patch.object(limits, "FIRST_BYTES_SECONDS", 0.0):
            stalled = SteppedLogin(service, flood_source(n + 1))
            self.addCleanup(stalled.close)
            stalled.step()
            self.flood(service, flood_source(n + 1), limits.UNAUTHENTICATED_PER_ADDRESS)
            self.assertEqual(wait_ended([stalled.sock], 1, WAIT), {stalled.sock})


    def test_connections_ended_in_their_handshakes_leave_no_handshake_behind(self):
        # Connections that ask for TLS at once, some held (the bound of their address closes
        # the oldest in their handshakes), some closed by the client.
        service = ServiceThread()
        self.addCleanup(service.close)
        spare = mock.patch.object(limits, "FIRST_BYTES_SECONDS", 0.0)
        spare.start()
        self.addCleanup(spare.stop)
        complaints = []
        service.loop.set_exception_handler(lambda _loop, context: complaints.append(context))
        held = []
        self.addCleanup(lambda: [sock.close() for sock in held])
        for n in range(3 * limits.UNAUTHENTICATED_PER_ADDRESS):
            sock = connect(service.address)
            sock.sendall(stream_header(service.address).encode() +
                         f"<starttls xmlns='{TLS_NS}'/>".encode())
            if n % 3:
                held.append(sock)
            else:
                sock.close()
        # (Those the client closed may count at first, while their handshakes wait.)
        ended = wait_ended(held, len(held) - limits.UNAUTHENTICATED_PER_ADDRESS, WAIT)
        self.assertGreaterEqual(len(ended), len(held) - limits.UNAUTHENTICATED_PER_ADDRESS)
        service.call(gc.collect)
        self.assertEqual([context["message"] for context in complaints], [])


@contextlib.contextmanager
def descriptors_used_up():
    """Every descriptor this process may open is taken, for as long as the block runs."""
    soft, hard = resource.getrlimit(resource.RLIMIT_NOFILE)
    taken = []
    resource.setrlimit(resource.RLIMIT_NOFILE, (min(soft, 512), hard))
    try:
        with contextlib.suppress(OSError):
            while True:
                taken.append(os.open(os.devnull, os.O_RDONLY))
        yield
    finally:
        for fd in taken:
            os.close(fd)
        resource.setrlimit(resource.RLIMIT_NOFILE, (soft, hard))


@contextlib.contextmanager
def database_full(database):
    """The database takes no page more, as on a full disk, for as long as the block runs."""
    pages = database.value("PRAGMA page_count")
    database.one(f"PRAGMA max_page_count = {pages}")
    try:
        yield
    finally:
        database.one(f"PRAGMA max_page_count = {1 << 30}")


class ResourcesShortTest(unittest.IsolatedAsyncioTestCase):
    async def test_a_text_that_cannot_be_kept_bounces_to_its_sender(self):
        folder = tempfile.TemporaryDirectory()
        self.addCleanup(folder.cleanup)
        server = Server("127.0.0.9", folder.name)
        server.log = lambda text: None
        for phone in (ALICE, CAROL):
            server.accounts.set_password(phone, PASSWORD)
        server.read_stores()
        alice = Session(server)
        alice.connection_made(MemoryTransport())
        alice.data_received(
            f"<?xml version='1.0'?><stream:stream to='127.0.0.9' xmlns='jabber:client' "
            f"xmlns:stream='http://etherx.jabber.org/streams' version='1.0' p='{ALICE}' "
            f"c='0000' pd='{server.accounts.issue_code(ALICE)}'>".encode())
        await asyncio.sleep(0)
        self.assertTrue(alice.bound)
        # (what is short, whether the text bounces): the database is open already, so a
        # process out of descriptors still keeps texts.
        cases = (("the disk", lambda: database_full(server.db), True),
                 ("descriptors", descriptors_used_up, False),
                 ("nothing", contextlib.nullcontext, False))
        for n, (short, shortage, bounces) in enumerate(cases):
            alice.transport.written = b""
            text = (f"<message type='chat' id='t{n}' to='{CAROL}@127.0.0.9'>"
                    f"<body>for later {'x' * 10000}</body></message>").encode()
            # The text is handled whole in this turn, however slow the machine.
            with shortage(), mock.patch.object(limits, "INPUT_TURN_SECONDS", WAIT):
                alice.data_received(text)
            bounced = alice.transport.written.decode()
            self.assertEqual(("type='error'" in bounced, "resource-constraint" in bounced,
                              f"id='t{n}'" in bounced), (bounces,) * 3, short)
        records, _ = server.offline_store.pending(CAROL)
        self.assertEqual(len(records), 2)


if __name__ == "__main__":
    unittest.main()
