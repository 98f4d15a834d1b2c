"""The local service when one client tries to take more than its share: connections that never
log in, password guessing, the side channel asked about numbers, a client that never reads and
texts piled up for someone away. Each abuse is bounded in count and time, the service holds it
to its limit (lowered here so the limits are reached quickly), and real users still get through.
Run: PYTHONPATH=service /usr/bin/python3 -m unittest discover -s tests/service"""

import asyncio
import base64
import contextlib
import hashlib
import hmac
import os
import select
import socket
import tempfile
import threading
import time
import unittest
from unittest import mock

from mireval import certificate, limits, offline, xmlstream
from mireval.server import Server
from servicefixture import SIDE_CHANNEL_PORT, WAIT, XMPP_PORT, StreamClient, reserve_address

ALICE, BOB, CAROL, MALLORY = "13800000001", "13800000002", "13800000003", "13800000009"
PASSWORD = "right-password"
SASL_NS = "urn:ietf:params:xml:ns:xmpp-sasl"


class ServiceThread:
    """The service in this process, on a loopback address of its own, its loop on a thread, so
    that a test can look at its connections."""

    def __init__(self):
        self.address, self._lock = reserve_address()
        self._folder = tempfile.TemporaryDirectory()
        self.server = Server(self.address, self._folder.name)
        self.logged = []
        self.server.log = self.logged.append
        for phone in (ALICE, BOB, CAROL, MALLORY):
            self.server.accounts.set_password(phone, PASSWORD)
        self.loop = asyncio.new_event_loop()
        self._serving = None
        self._thread = threading.Thread(target=self._run, daemon=True)
        self._thread.start()
        deadline = time.monotonic() + WAIT
        while not getattr(self.server, "update_page", None):
            if time.monotonic() > deadline or not self._thread.is_alive():
                raise RuntimeError(f"the service did not start: {self.logged}")
            time.sleep(0.01)

    def _run(self):
        asyncio.set_event_loop(self.loop)
        self._serving = self.loop.create_task(self.server.serve())
        try:
            self.loop.run_until_complete(self._serving)
        except asyncio.CancelledError:
            pass

    def call(self, fn):
        """fn() run on the service's loop; its result."""
        done = threading.Event()
        result = []
        self.loop.call_soon_threadsafe(lambda: (result.append(fn()), done.set()))
        if not done.wait(WAIT):
            raise TimeoutError("the service's loop does not answer")
        return result[0]

    def close(self):
        def stop():
            for endpoint in (self.server.side_channel, self.server.stun, self.server.update_page):
                endpoint.close()
            for session in list(self.server.sessions.values()):
                session.abort()
            self._serving.cancel()
        self.loop.call_soon_threadsafe(stop)
        self._thread.join(WAIT)
        self.loop.close()
        self._folder.cleanup()
        self._lock.close()

    def login(self, phone):
        return StreamClient(self.address, phone, self.server.accounts.issue_code(phone),
                            certificate.paths(self._folder.name, self.address)[0])


def connect(address, source=""):
    """A TCP connection to the service's XMPP port from source (an address of this machine)."""
    sock = socket.socket(socket.AF_INET, socket.SOCK_STREAM)
    sock.bind((source, 0))
    sock.settimeout(WAIT)
    sock.connect((address, XMPP_PORT))
    return sock


def wait_ended(socks, count, seconds):
    """The connections of socks that the service ended, once count of them are or seconds
    passed (what the service sends on them is read and dropped)."""
    ended, deadline = set(), time.monotonic() + seconds
    while len(ended) < count and time.monotonic() < deadline:
        readable, _, _ = select.select([s for s in socks if s not in ended], [], [], 0.05)
        for sock in readable:
            try:
                if not sock.recv(65536):
                    ended.add(sock)
            except ConnectionError:
                ended.add(sock)
    return ended


def stream_header(address, attrs=""):
    return (f"<?xml version='1.0'?><stream:stream xmlns='jabber:client' "
            f"xmlns:stream='{xmlstream.STREAMS_NS}' to='{address}' version='1.0'{attrs}>")


class PasswordLogin:
    """One connection that tries SCRAM-SHA-1 logins, as a client without an SMS code does."""

    def __init__(self, service):
        self.sock = connect(service.address)
        self.stanzas = []
        self._parser = xmlstream.StreamParser(lambda name, attrs: None, self.stanzas.append,
                                              lambda: None)
        self.sock.sendall(stream_header(service.address).encode())
        self._read_until(lambda: any(s.tag == "stream:features" for s in self.stanzas))

    def _read_until(self, done):
        """False when the stream ended first."""
        deadline = time.monotonic() + WAIT
        while not done():
            self.sock.settimeout(max(deadline - time.monotonic(), 0.01))
            try:
                data = self.sock.recv(65536)
            except ConnectionError:
                return False
            if not data:
                return False
            self._parser.feed(data)
        return True

    def _send(self, text):
        try:
            self.sock.sendall(text.encode())
            return True
        except ConnectionError:
            return False

    def _next(self):
        """The next SASL answer, or None when the stream ended first."""
        self.stanzas.clear()
        found = self._read_until(lambda: any(s.get("xmlns") == SASL_NS for s in self.stanzas))
        return next(s for s in self.stanzas if s.get("xmlns") == SASL_NS) if found else None

    def attempt(self, phone, password):
        """'success', the failure's condition, or None when the stream ended."""
        nonce = base64.b64encode(os.urandom(12)).decode()
        first_bare = f"n={phone},r={nonce}"
        if not self._send(f"<auth xmlns='{SASL_NS}' mechanism='SCRAM-SHA-1'>"
                          f"{base64.b64encode(('n,,' + first_bare).encode()).decode()}</auth>"):
            return None
        answer = self._next()
        if answer is None or answer.tag != "challenge":
            return None if answer is None else answer[0].tag
        server_first = base64.b64decode(answer.text).decode()
        fields = dict(part.split("=", 1) for part in server_first.split(","))
        salted = hashlib.pbkdf2_hmac("sha1", password.encode(), base64.b64decode(fields["s"]),
                                     int(fields["i"]))
        client_key = hmac.new(salted, b"Client Key", hashlib.sha1).digest()
        without_proof = f"c=biws,r={fields['r']}"
        message = ",".join((first_bare, server_first, without_proof)).encode()
        signature = hmac.new(hashlib.sha1(client_key).digest(), message, hashlib.sha1).digest()
        proof = base64.b64encode(bytes(a ^ b for a, b in zip(client_key, signature))).decode()
        final = base64.b64encode(f"{without_proof},p={proof}".encode()).decode()
        if not self._send(f"<response xmlns='{SASL_NS}'>{final}</response>"):
            return None
        answer = self._next()
        if answer is None:
            return None
        return "success" if answer.tag == "success" else answer[0].tag

    def close(self):
        self.sock.close()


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

    def idle_connections(self, service):
        # From an address of their own, so that the real users' address stays free.
        idle = [connect(service.address, source=service.address) for _ in range(40)]
        self.addCleanup(lambda: [sock.close() for sock in idle])
        refused = wait_ended(idle, 40 - limits.UNAUTHENTICATED_PER_ADDRESS, 5)
        self.assertEqual(len(refused), 40 - limits.UNAUTHENTICATED_PER_ADDRESS)
        self.assert_real_users_chat(service)
        kept = [sock for sock in idle if sock not in refused]
        self.assertEqual(len(wait_ended(kept, len(kept), limits.LOGIN_DEADLINE + 5)), len(kept))
        # Once they are gone the address may log in again.
        again = connect(service.address, source=service.address)
        self.addCleanup(again.close)
        code = service.server.accounts.issue_code(CAROL)
        again.sendall(stream_header(service.address, f" p='{CAROL}' c=' ' pd='{code}'").encode())
        again.settimeout(WAIT)
        self.assertIn(b" a='1'", again.recv(65536))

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

        def probe(sock, phone):
            sock.sendto(bytes([11, len(phone)]) + phone.encode(), (service.address,
                                                                   SIDE_CHANNEL_PORT))

        def answers(sock, seconds):
            got = []
            sock.settimeout(seconds)
            try:
                while True:
                    got.append(sock.recv(16))
            except socket.timeout:
                return got

        stranger = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)
        self.addCleanup(stranger.close)
        stranger.bind((service.address, 0))
        started = time.monotonic()
        for n in range(2000):
            probe(stranger, (ALICE, BOB, f"138{n:08d}")[n % 3])
            if time.monotonic() - started > 5:
                break
        self.assertEqual(answers(stranger, 0.5), [])

        own = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)
        self.addCleanup(own.close)
        probe(own, BOB)  # registered, but never logged in from here
        probe(own, ALICE)
        self.assertEqual(answers(own, 0.5), [bytes([11])])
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
        self.assertNotIn(f"13900000002@{domain}", service.call(
            lambda: dict(service.server._json_stores["subscription-requests.json"].data)))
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
        ("connections that never log in", limits,
         {"UNAUTHENTICATED_PER_ADDRESS": 5, "LOGIN_DEADLINE": 2.0}, idle_connections),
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
                service = ServiceThread()
                try:
                    abuse(self, service)
                finally:
                    service.close()


if __name__ == "__main__":
    unittest.main()
