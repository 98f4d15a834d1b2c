"""What one user may make the service keep or do, each held to its bound (lowered here so
that it is reached quickly), while another user's pings are answered within 100 ms during the
attack and after it. The service runs as a process of its own, as it does for its users.
Run: PYTHONPATH=service /usr/bin/python3 -m unittest discover -s tests/service"""

import contextlib
import os
import socket
import sqlite3
import threading
import time
import unittest

from mireval import xmlstream
from mireval.accounts import AccountStore
from mireval.store import DB_NAME
from servicefixture import WAIT, ServiceProcess, connect, start_tls, stream_header

ATTACKER, PINGER, AWAY, FLOODER = "13800000001", "13800000002", "13800000003", "13800000004"
INVITEES = [f"1394{n:07d}" for n in range(8)]
MUC = "http://jabber.org/protocol/muc"
PING_WITHIN = 0.1
NEW_NUMBER_CODES = "SELECT COUNT(*) FROM codes WHERE phone NOT IN (SELECT phone FROM accounts)"
PINGS_AFTER = 5

LOWERED = {
    "limits.ROOMS_OWNED": 4, "limits.ROOM_FORM_VALUES": 4, "limits.ROOM_FORM_VALUE_BYTES": 100,
    "limits.ROOM_SUBJECT_BYTES": 100, "limits.PRIVACY_LISTS": 3, "limits.PRIVACY_ITEMS": 40,
    "limits.ROOM_HISTORY_BYTES": 20000, "limits.SEARCHES_AT_ONCE": 5,
    "limits.SEARCH_EVERY": 3600.0, "limits.NEW_NUMBER_CODES_AT_ONCE": 3,
    "limits.NEW_NUMBER_CODE_EVERY": 3600.0, "limits.CODE_NUMBERS_KEPT": 5,
    "limits.STATUS_TEXT_BYTES": 100, "offline.SENDER_TEXTS": 3,
    "limits.ROOM_INVITATIONS_OUT": 5,
}


def condition(stanza):
    error = stanza.find("error")
    return None if error is None else next((c.tag.split("}")[-1] for c in error), None)


def waits_for_processor(pid) -> dict:
    """{thread: nanoseconds it spent ready to run while the machine ran others} of process
    pid's threads."""
    waits = {}
    for task in os.listdir(f"/proc/{pid}/task"):
        try:
            with open(f"/proc/{pid}/task/{task}/schedstat") as f:
                waits[(pid, task)] = int(f.read().split()[1])
        except FileNotFoundError:  # a thread that just ended
            pass
    return waits


def waited_between(before: dict, after: dict) -> float:
    """Seconds the threads seen both times waited in between (a thread that ended meanwhile,
    such as a pinger just joined, would take its whole wait away from a plain sum)."""
    return sum(after[thread] - before[thread] for thread in before.keys() & after.keys()) / 1e9


class Pinger(threading.Thread):
    """Another user pinging the service, one ping after the other, until stopped; the time
    each answer took, less the time the service's threads and this process's waited for a
    processor meanwhile: on a loaded machine that is the scheduler's, while the time the
    service's loop works or waits on anything else holds the answer up."""

    def __init__(self, client, address, service_pid):
        super().__init__(daemon=True)
        self.client, self.address, self.service_pid = client, address, service_pid
        self.took = []
        self.stop = threading.Event()

    def ping(self):
        waits = self.waits()
        started = time.monotonic()
        self.client.iq("get", self.address, "<ping xmlns='urn:xmpp:ping'/>")
        took = time.monotonic() - started
        self.took.append(took - waited_between(waits, self.waits()))

    def waits(self):
        return waits_for_processor(self.service_pid) | waits_for_processor(os.getpid())

    def run(self):
        while not self.stop.is_set():
            self.ping()
            time.sleep(0.005)  # pacing only: each ping waits for its answer


class GrowthTest(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.service = ServiceProcess(lowered=LOWERED)
        for phone in (ATTACKER, PINGER, AWAY, FLOODER):
            cls.service.add_account(phone)
        with contextlib.closing(AccountStore(cls.service.state)) as store:
            for phone in INVITEES:
                store.set_password(phone, "secret")
        cls.service.start()
        cls.domain = cls.service.address
        cls.host = "conference." + cls.domain
        cls.attacker = cls.service.login(ATTACKER)
        cls.pinger = cls.service.login(PINGER)

    @classmethod
    def tearDownClass(cls):
        cls.attacker.close()
        cls.pinger.close()
        cls.service.close()

    def db(self):
        return contextlib.closing(sqlite3.connect(os.path.join(self.service.state, DB_NAME)))

    def value(self, sql, parameters=()):
        with self.db() as db:
            return db.execute(sql, parameters).fetchone()[0]

    def answers(self, stanzas, match):
        """Sends the stanzas in one go, then a ping behind them (a stream is handled in
        order); the stanzas received that match, in order."""
        self.attacker.send("".join(stanzas))
        ping = self.attacker.next_id("after")
        self.attacker.send(f"<iq type='get' id='{ping}'><ping xmlns='urn:xmpp:ping'/></iq>")
        self.attacker.answer(ping)
        found = [s for s, _ in self.attacker.inbox if match(s)]
        self.attacker.inbox.clear()
        return found

    def iq_answers(self, payloads, to=None):
        """Each IQ's answer: 'result' or its error condition."""
        ids = [self.attacker.next_id("g") for _ in payloads]
        to_attr = f" to='{to}'" if to else ""
        got = {s.get("id"): s for s in self.answers(
            [f"<iq type='set' id='{i}'{to_attr}>{p}</iq>" for i, p in zip(ids, payloads)],
            lambda s: s.tag == "iq" and s.get("id") in ids)}
        return [condition(got[i]) or "result" for i in ids]

    # -- the attacks: each returns what it kept, to be compared with its bound ------------------

    def rooms_and_owner_forms(self):
        names = [f"{ATTACKER}_r{n}" for n in range(6)]
        joined = self.answers([f"<presence to='{name}@{self.host}/{ATTACKER}'><x xmlns='{MUC}'/>"
                               "</presence>" for name in names],
                              lambda s: s.tag == "presence" and "/" + ATTACKER in s.get("from"))
        self.assertEqual([condition(s) for s in joined], [None] * 4 + ["resource-constraint"] * 2)

        def form(values):
            return (f"<query xmlns='{MUC}#owner'><x xmlns='jabber:x:data' type='submit'>"
                    "<field var='muc#roomconfig_roomdesc'>" +
                    "".join(f"<value>{v}</value>" for v in values) + "</field></x></query>")
        for values, answer in ((["v"] * 4000, "not-acceptable"), (["v" * 101], "not-acceptable"),
                               (["v" * 100] * 4, "result")):
            self.assertEqual(self.iq_answers([form(values)], f"{names[0]}@{self.host}"), [answer])
        subjects = [f"<message type='groupchat' to='{names[n % 4]}@{self.host}'>"
                    f"<subject>{'s' * (100 + n % 2)}</subject></message>" for n in range(300)]
        refused = self.answers(subjects, lambda s: s.tag == "message" and s.get("type") == "error")
        self.assertEqual(len(refused), 150)
        return {"rooms": (self.value("SELECT COUNT(*) FROM rooms WHERE owner = ?", (ATTACKER,)), 4),
                "bytes of a room's settings and subject": (self.value(
                    "SELECT MAX(LENGTH(config) + LENGTH(subject)) FROM rooms"), 4 * 100 + 200)}

    def privacy_lists(self):
        def privacy(name, count):
            items = "".join(f"<item type='jid' value='1390000{n:04d}@{self.domain}' "
                            f"action='deny' order='{n}'/>" for n in range(count))
            return f"<query xmlns='jabber:iq:privacy'><list name='{name}'>{items}</list></query>"
        answers = self.iq_answers([privacy(f"l{n}", 41 if n % 2 else 40) for n in range(8)])
        self.assertEqual(answers.count("result"), 3)
        defaults = [f"<query xmlns='jabber:iq:privacy'><default name='l{n % 3 * 2}'/></query>"
                    for n in range(300)]
        self.assertEqual(set(self.iq_answers(defaults)), {"result"})
        return {"privacy items": (self.value("SELECT COUNT(*) FROM privacy_items"), 3 * 40)}

    def room_histories(self):
        texts = [f"<message type='groupchat' to='{ATTACKER}_r{n % 4}@{self.host}'>"
                 f"<body>{n} {'x' * 1000}</body></message>" for n in range(200)]
        self.answers(texts, lambda s: False)
        return {"history bytes of a room": (self.value(
            "SELECT MAX(history_bytes) FROM rooms"), 20000),
            "history rows of a room": (self.value(
                "SELECT MAX(n) FROM (SELECT COUNT(*) AS n FROM room_history GROUP BY room)"), 20)}

    def people_searches(self):
        search = "<query xmlns='xmpp:online:people' index='0' size='20' all='1'/>"
        ids = [self.attacker.next_id("s") for _ in range(100)]
        got = self.answers([f"<iq type='get' id='{i}'>{search}</iq>" for i in ids],
                           lambda s: s.tag == "iq" and s.get("id") in ids)
        refused = [s for s in got if condition(s) == "resource-constraint"]
        return {"searches answered": (len(got) - len(refused), 5)}

    def codes_for_made_up_numbers(self):
        def ask(phone, source):
            secured = start_tls(connect(self.domain, source), self.domain,
                                self.service.certificate)
            with contextlib.closing(secured) as sock:
                sock.sendall(stream_header(self.domain, f" p='{phone}' i='d' v='2.1.0'").encode())
                opened = []
                parser = xmlstream.StreamParser(lambda _n, attrs: opened.append(attrs),
                                                lambda _s: None, lambda: None)
                deadline = time.monotonic() + WAIT
                while not opened and time.monotonic() < deadline:
                    parser.feed(sock.recv(65536))
        for n in range(30):
            ask(f"1391{n:07d}", "127.0.0.1")
        self.assertEqual(self.value(NEW_NUMBER_CODES), 3)
        for n in range(30):
            ask(f"1392{n:07d}", f"127.2.{n // 250}.{n % 250 + 1}")
        return {"code records of numbers without an account": (self.value(NEW_NUMBER_CODES), 5)}

    def texts_for_someone_away(self):
        texts = [f"<message type='chat' to='{AWAY}@{self.domain}' id='a{n}'>"
                 f"<body>{'x' * 1000}</body></message>" for n in range(300)]
        bounced = self.answers(texts, lambda s: s.tag == "message" and s.get("type") == "error")
        self.assertEqual(len(bounced), 297)
        return {"texts kept from one sender": (self.value(
            "SELECT COUNT(*) FROM offline WHERE recipient = ?", (AWAY,)), 3)}

    def friend_request_texts(self):
        for n in range(20):
            self.attacker.send(f"<presence type='subscribe' to='1393{n:07d}@{self.domain}'>"
                               f"<status>{'x' * 100_000}</status></presence>")
        self.answers([], lambda s: False)
        return {"bytes of a request's text": (self.value(
            "SELECT COALESCE(MAX(LENGTH(status)), 0) FROM requests"), 100)}

    def invitations(self):
        room = f"{ATTACKER}_r0"
        self.answers([f"<presence to='{room}@{self.host}/{ATTACKER}'><x xmlns='{MUC}'/>"
                      "</presence>"], lambda s: False)
        invites = "".join(f"<invite to='{phone}@{self.domain}'/>" for phone in INVITEES)
        refused = self.answers([f"<message to='{room}@{self.host}'><x xmlns='{MUC}#user'>"
                                f"{invites}</x></message>"] * 20,
                               lambda s: s.tag == "message" and s.get("type") == "error")
        self.assertEqual(len(refused), 20)
        return {"invitations waiting": (self.value("SELECT COUNT(*) FROM room_invitations"), 5)}

    def element_floods(self):
        """Stanzas of more elements than a stanza may hold, into a room of the flooder's own:
        its stream ends at the first."""
        flooder = self.service.login(FLOODER)
        with contextlib.closing(flooder):
            room = f"{FLOODER}_flood@{self.host}"
            flooder.send(f"<presence to='{room}/{FLOODER}'><x xmlns='{MUC}'/></presence>")
            flooder.take(lambda s: s.tag == "presence")
            flood = (f"<message type='groupchat' to='{room}'>" + "<a/>" * 60000 +
                     "</message>").encode()
            echoed, ended = b"", False
            with contextlib.suppress(OSError):
                for _ in range(10):
                    flooder.sock.sendall(flood)
                while data := flooder.sock.recv(65536):
                    echoed += data
                ended = True
        self.assertTrue(ended)
        return {"floods the room passed on": (echoed.count(b"<a/>") // 60000, 0)}

    ATTACKS = (rooms_and_owner_forms, privacy_lists, room_histories, people_searches,
               codes_for_made_up_numbers, texts_for_someone_away, friend_request_texts,
               invitations, element_floods)

    def test_each_growth_is_bounded_and_another_user_is_answered_within_100_ms(self):
        for attack in self.ATTACKS:
            with self.subTest(attack.__name__):
                pinger = Pinger(self.pinger, self.domain, self.service.process.pid)
                pinger.start()
                try:
                    kept = attack(self)
                finally:
                    pinger.stop.set()
                    pinger.join(WAIT)
                during = list(pinger.took)
                for _ in range(PINGS_AFTER):
                    pinger.ping()
                for what, (found, bound) in kept.items():
                    self.assertLessEqual(found, bound, what)
                self.assertTrue(during)
                self.assertLess(max(pinger.took), PING_WITHIN,
                                f"pings {len(during)} during, slowest "
                                f"{max(during) * 1000:.0f} ms")


if __name__ == "__main__":
    unittest.main()
