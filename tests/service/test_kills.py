"""The service killed (SIGKILL) at random moments while clients make changes: after each kill
it starts again and everything it acknowledged is there, and what belongs together is there
whole or not at all. A change counts as acknowledged once the service answered it, or answered
a request the client sent behind it (it handles a stream in order).
Run: PYTHONPATH=service /usr/bin/python3 -m unittest discover -s tests/service"""

import contextlib
import json
import random
import threading
import time
import types
import unittest

from mireval import roster, xmlstream
from mireval.accounts import AccountStore
from mireval.statefiles import open_state
from servicefixture import (WAIT, ServiceProcess, StreamClient, connect, read_until, start_tls,
                            stream_header)
from test_database import password_is
from test_file_service import CHUNK, OFFLINE, Transfers, payload_of, sha1

ROUNDS = 4
# Changes a client keeps in flight: the kill meets some of them half handled.
WINDOW = 8
ALICE, BOB = "13800000001", "13800000002"
MUC = "http://jabber.org/protocol/muc"


class Pinged:
    """Pipelines changes on one stream, each followed by a ping, and records a change as
    acknowledged once the ping behind it is answered."""

    def __init__(self, client, acknowledged):
        self.client = client
        self.acknowledged = acknowledged
        self._waiting = []

    def send(self, stanza, change):
        ping_id = self.client.next_id("ping")
        self.client.send(stanza + f"<iq type='get' id='{ping_id}'><ping xmlns='urn:xmpp:ping'/>"
                                  "</iq>")
        self._waiting.append((ping_id, change))
        if len(self._waiting) >= WINDOW:
            ping_id, change = self._waiting.pop(0)
            self.client.answer(ping_id)
            self.acknowledged.append(change)


def header_of(sock) -> str:
    """The service's opening stream element, read from sock."""
    received = read_until(sock, b"<stream:stream")
    while b">" not in received.partition(b"<stream:stream")[2]:
        received += read_until(sock, b">")
    return received.decode()


class KillTest(unittest.TestCase):
    def setUp(self):
        self.service = ServiceProcess()
        self.addCleanup(self.service.close)
        self.rng = random.Random()

    def state(self):
        """What the service keeps, read from its database by this process."""
        database = open_state(self.service.state)
        self.addCleanup(database.close)
        return types.SimpleNamespace(db=database)

    def kill_rounds(self, work, check):
        """Runs work(acknowledged, round) on a thread and kills the service once a random
        number of changes were acknowledged; then starts it and runs check(acknowledged)."""
        for round_number in range(ROUNDS):
            acknowledged = []
            target = self.rng.randint(1, 3 * WINDOW)
            worker = threading.Thread(target=self._work, args=(work, acknowledged, round_number))
            worker.start()
            deadline = time.monotonic() + WAIT
            while (len(acknowledged) < target and worker.is_alive() and
                   time.monotonic() < deadline):
                time.sleep(0.001)
            self.service.kill()
            worker.join(WAIT)
            self.assertGreater(len(acknowledged), 0, self.service.log())
            self.service.start()
            check(list(acknowledged))

    @staticmethod
    def _work(work, acknowledged, round_number):
        with contextlib.suppress(OSError, ConnectionError):
            work(acknowledged, round_number)

    def test_accounts_made_by_code_logins(self):
        self.service.start()
        store = AccountStore(self.service.state)
        self.addCleanup(store.close)

        def work(acknowledged, round_number):
            for n in range(10000):
                phone = f"139{round_number:02d}{n:06d}"
                code = store.issue_code(phone)
                with contextlib.closing(start_tls(connect(self.service.address),
                                                  self.service.address,
                                                  self.service.certificate)) as sock:
                    sock.sendall(stream_header(
                        self.service.address,
                        f" p='{phone}' c='0000' t='ios' m='device' v='2.1.0' pd='{code}'")
                        .encode())
                    answer = header_of(sock)
                pwd = answer.partition(" pwd='")[2].partition("'")[0]
                if " a='1'" in answer and pwd:
                    acknowledged.append((phone, pwd))

        def check(acknowledged):
            for phone, pwd in acknowledged:
                self.assertTrue(password_is(store, phone, pwd), phone)

        self.kill_rounds(work, check)

    def test_texts_for_a_user_who_is_away(self):
        for phone in (ALICE, BOB):
            self.service.add_account(phone)
        self.service.start()
        store = AccountStore(self.service.state)
        self.addCleanup(store.close)

        def login(phone):
            return StreamClient(self.service.address, phone, store.issue_code(phone),
                                self.service.certificate)

        def work(acknowledged, round_number):
            with contextlib.closing(login(ALICE)) as alice:
                pinged = Pinged(alice, acknowledged)
                for n in range(10000):
                    body = f"round {round_number} text {n}"
                    pinged.send(f"<message type='chat' id='t{n}' to='{self.service.jid(BOB)}'>"
                                f"<body>{body}</body></message>", body)

        def check(acknowledged):
            with contextlib.closing(login(BOB)) as bob:
                marker, _ = bob.take(lambda s: s.tag == "iq" and s.find("ping") is not None)
                bodies = [s.findtext("body") for s, _ in bob.inbox if s.tag == "message"]
                bob.send(f"<iq type='result' id='{marker.get('id')}'/>")
                bob.iq("get", None, "<ping xmlns='urn:xmpp:ping'/>")
            self.assertEqual(len(bodies), len(set(bodies)), "each text once")
            self.assertEqual(bodies[:len(acknowledged)], acknowledged, "in order, every one")

        self.kill_rounds(work, check)

    def test_room_texts_invitations_and_subjects(self):
        self.service.add_account(ALICE)
        self.service.start()
        store = AccountStore(self.service.state)
        self.addCleanup(store.close)
        invitees = [f"13900{n:06d}" for n in range(20)]
        for phone in invitees:
            store.set_password(phone, "secret")
        room = f"{ALICE}_kills@conference.{self.service.address}"
        sent_subjects = []

        def work(acknowledged, round_number):
            with contextlib.closing(StreamClient(self.service.address, ALICE,
                                                 store.issue_code(ALICE),
                                                 self.service.certificate)) as alice:
                alice.send(f"<presence to='{room}/{ALICE}'><x xmlns='{MUC}'/></presence>")
                alice.take(lambda s: s.tag == "presence")
                pinged = Pinged(alice, acknowledged)
                for n in range(10000):
                    said = f"{round_number}-{n}"
                    if n % 3 == 0:
                        pinged.send(f"<message type='groupchat' to='{room}'><body>{said}</body>"
                                    "</message>", ("text", said))
                    elif n % 3 == 1:
                        invitee = invitees[(n // 3 + round_number) % len(invitees)]
                        pinged.send(f"<message to='{room}'><x xmlns='{MUC}#user'><invite "
                                    f"to='{invitee}@{self.service.address}'/></x></message>",
                                    ("invitation", invitee))
                    else:
                        sent_subjects.append(said)
                        pinged.send(f"<message type='groupchat' to='{room}'><subject>{said}"
                                    "</subject></message>", ("subject", said))

        def check(acknowledged):
            db = self.state().db
            texts = [json.loads(children)[0][2] for children, in db.all(
                "SELECT children FROM room_history ORDER BY id")]
            invited = {invitee for invitee, in db.all("SELECT invitee FROM room_invitations")}
            subject = db.value("SELECT subject FROM rooms WHERE name = ?", (f"{ALICE}_kills",))
            kept_texts = [said for kind, said in acknowledged if kind == "text"]
            if kept_texts:
                first = texts.index(kept_texts[0])
                self.assertEqual(texts[first:first + len(kept_texts)], kept_texts)
            self.assertLessEqual({said for kind, said in acknowledged if kind == "invitation"},
                                 invited)
            last = [said for kind, said in acknowledged if kind == "subject"]
            if last:
                self.assertIn(subject, sent_subjects[sent_subjects.index(last[-1]):])

        self.kill_rounds(work, check)

    def test_uploads(self):
        for phone in (ALICE, BOB):
            self.service.add_account(phone)
        self.service.start()
        store = AccountStore(self.service.state)
        self.addCleanup(store.close)
        files = {}  # hash -> content
        transfers = Transfers()
        transfers.assertEqual = lambda first, second, why=None: None  # checked by the ack

        def login():
            return StreamClient(self.service.address, ALICE, store.issue_code(ALICE),
                                self.service.certificate)

        def work(acknowledged, round_number):
            with contextlib.closing(login()) as alice:
                for n in range(10000):
                    content = self.rng.randbytes(self.rng.randint(1, 6) * CHUNK + n)
                    files[sha1(content)] = content
                    answer = transfers.request(alice, self.service.jid(BOB), content)
                    offset = int(payload_of(answer, OFFLINE, "file").get("offset"))
                    while offset < len(content):
                        ack = transfers.chunk(alice, self.service.jid(BOB), content, offset)
                        if ack.get("type") != "result":
                            raise AssertionError(f"chunk refused: {xmlstream.serialize(ack)}")
                        offset = min(offset + CHUNK, len(content))
                        acknowledged.append((sha1(content), offset))

        def check(acknowledged):
            reached = {}
            for file_hash, offset in acknowledged:
                reached[file_hash] = offset
            with contextlib.closing(login()) as alice:
                for file_hash, offset in reached.items():
                    content = files[file_hash]
                    answer = transfers.request(alice, self.service.jid(BOB), content)
                    resumed = payload_of(answer, OFFLINE, "file")
                    if resumed.get("exist") == "1":
                        continue  # stored whole, and Alice holds it
                    self.assertLess(offset, len(content), "an acknowledged last chunk")
                    self.assertGreaterEqual(int(resumed.get("offset")), offset)

        self.kill_rounds(work, check)

    def test_friend_requests(self):
        self.service.add_account(ALICE)
        self.service.start()
        store = AccountStore(self.service.state)
        self.addCleanup(store.close)

        def work(acknowledged, round_number):
            client = StreamClient(self.service.address, ALICE, store.issue_code(ALICE),
                                  self.service.certificate)
            with contextlib.closing(client):
                pinged = Pinged(client, acknowledged)
                for n in range(10000):
                    contact = self.service.jid(f"139{round_number:02d}{n:06d}")
                    pinged.send(f"<presence type='subscribe' to='{contact}'>"
                                f"<status>hello {n}</status></presence>", contact)

        def check(acknowledged):
            state, alice = self.state(), self.service.jid(ALICE)
            asked = {contact for contact, item in roster.items_of(state, alice)
                     if item.get("ask") == "subscribe"}
            waiting = {receiver for receiver, in state.db.all(
                "SELECT receiver FROM requests WHERE requester = ?", (alice,))}
            self.assertLessEqual(set(acknowledged), asked)
            self.assertEqual(asked, waiting, "both sides of a request, or neither")

        self.kill_rounds(work, check)


if __name__ == "__main__":
    unittest.main()
