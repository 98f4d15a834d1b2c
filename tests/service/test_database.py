"""The service's database: a database that cannot be read stops every start and is left as it
is, and the state files of the earlier service are taken in once and kept aside.
Run: PYTHONPATH=service /usr/bin/python3 -m unittest discover -s tests/service"""

import base64
import contextlib
import json
import os
import re
import shutil
import sqlite3
import subprocess
import tempfile
import types
import unittest

from mireval import accounts, jsonstore, offline, people, privacy, roster, statefiles
from mireval.server import Server
from mireval.vcard import store_vcard
from mireval.xmlstream import element, parse_element
from mireval.store import DB_NAME
from servicefixture import PYTHON, SERVICE, WAIT, ServiceProcess, reserve_address

ALICE, BOB, CAROL = "13800000001", "13800000002", "13800000003"


def password_is(store, phone, password):
    """Whether the account's SCRAM keys are those of the password."""
    record = store.get(phone)
    stored, _ = accounts.scram_keys(password, base64.b64decode(record["salt"]),
                                    record["iterations"])
    return base64.b64encode(stored).decode() == record["stored_key"]


def damage_a_page(path):
    """Writes over the second page of the database, as a failing disk might."""
    with open(path, "r+b") as f:
        f.seek(4096)
        f.write(b"\xa5" * 4096)


def write_newer_schema(path):
    with contextlib.closing(sqlite3.connect(path)) as connection:
        connection.execute("PRAGMA user_version = 999")
        connection.commit()


def write_no_database(path):
    with open(path, "wb") as f:
        f.write(b"not a database " * 300)


class UnreadableDatabaseTest(unittest.TestCase):
    CASES = (
        ("not a database", write_no_database),
        ("a damaged page", damage_a_page),
        ("of a newer service", write_newer_schema),
    )

    def test_it_stops_every_start_until_the_operator_acts_and_is_left_as_it_is(self):
        for what, damage in self.CASES:
            with self.subTest(what):
                service = ServiceProcess()
                self.addCleanup(service.close)
                with contextlib.closing(accounts.AccountStore(service.state)) as store:
                    for n in range(40):  # pages enough for one to be damaged
                        store.set_nickname(f"1380000{n:04d}", "x" * 200)
                path = os.path.join(service.state, DB_NAME)
                with contextlib.closing(sqlite3.connect(path)) as connection:
                    connection.execute("PRAGMA wal_checkpoint(TRUNCATE)")
                damage(path)
                with open(path, "rb") as f:
                    damaged = f.read()
                for _ in range(2):
                    with self.assertRaises(RuntimeError) as refused:
                        service.start()
                    self.assertIn(f"{path} cannot be read", str(refused.exception))
                    self.assertIn("does not start", str(refused.exception))
                added = subprocess.run([PYTHON, SERVICE, "--state", service.state,
                                        "--add-account", ALICE], input="secret\n",
                                       capture_output=True, text=True)
                self.assertEqual(added.returncode, 3, added.stderr)
                with open(path, "rb") as f:
                    self.assertEqual(f.read(), damaged)
                # The operator moves it away: the service starts on an empty state.
                os.rename(path, path + ".damaged")
                service.start()
                service.kill()


TEXTS = 5  # texts Alice keeps for Bob in the used state, one commit each
LOG, INDEX = DB_NAME + "-wal", DB_NAME + "-shm"
LOG_HEADER, FRAME_HEADER = 32, 24


def digests(state) -> dict:
    """{name: SHA-1 of its bytes, or None when it is not there} of the database, its log and
    its index."""
    paths = {name: os.path.join(state, name) for name in (DB_NAME, LOG, INDEX)}
    return {name: jsonstore.sha1_of(path) if os.path.exists(path) else None
            for name, path in paths.items()}


def log_frames(state):
    """(page size, whole frames) of the database's log."""
    path = os.path.join(state, LOG)
    with open(path, "rb") as f:
        page_size = int.from_bytes(f.read(LOG_HEADER)[8:12], "big")
    return page_size, (os.path.getsize(path) - LOG_HEADER) // (FRAME_HEADER + page_size)


def frame_at(page_size, n) -> int:
    return LOG_HEADER + n * (FRAME_HEADER + page_size)


def empty_the_database(state):
    os.truncate(os.path.join(state, DB_NAME), 0)


def flip_a_bit_in_the_log(state):
    """One bit of a page a third of the way into the log, as a failing disk might flip it:
    SQLite replays the log up to that frame and drops every commit after it."""
    page_size, count = log_frames(state)
    with open(os.path.join(state, LOG), "r+b") as f:
        f.seek(frame_at(page_size, count // 3) + FRAME_HEADER + 100)
        byte = f.read(1)[0]
        f.seek(-1, os.SEEK_CUR)
        f.write(bytes([byte ^ 0x10]))


def cut_the_log(state):
    page_size, count = log_frames(state)
    os.truncate(os.path.join(state, LOG), frame_at(page_size, count // 2))


def cut_the_database(state):
    """The database file cut to half its pages, its log beside it."""
    page_size, _count = log_frames(state)
    path = os.path.join(state, DB_NAME)
    os.truncate(path, os.path.getsize(path) // page_size // 2 * page_size)


def damage_a_page_beside_the_log(state):
    """Writes over a page of the database file that its log holds no newer copy of."""
    page_size, count = log_frames(state)
    with open(os.path.join(state, LOG), "rb") as f:
        in_log = set()
        for n in range(count):
            f.seek(frame_at(page_size, n))
            in_log.add(int.from_bytes(f.read(4), "big"))
    path = os.path.join(state, DB_NAME)
    page = next(page for page in range(2, os.path.getsize(path) // page_size + 1)
                if page not in in_log)
    with open(path, "r+b") as f:
        f.seek((page - 1) * page_size)
        f.write(b"\xa5" * page_size)


def append_an_unfinished_transaction(state):
    """What a kill while a transaction was written leaves behind the log's last commit: frames
    of its generation, none of them a commit, the last cut short."""
    page_size, count = log_frames(state)
    with open(os.path.join(state, LOG), "r+b") as f:
        f.seek(frame_at(page_size, count - 1))
        last = f.read(FRAME_HEADER)
        frame = last[:4] + bytes(4) + last[8:16] + b"\x12" * 8 + b"\x5a" * page_size
        f.seek(frame_at(page_size, count))
        f.truncate()
        f.write(frame + frame[:FRAME_HEADER + page_size // 2])


def append_an_earlier_generations_commit(state):
    """What an earlier generation of the log leaves behind its end once the log restarted from
    its beginning: frames with salts of their own, commits among them."""
    page_size, count = log_frames(state)
    with open(os.path.join(state, LOG), "r+b") as f:
        f.seek(frame_at(page_size, count - 1))
        last = f.read(FRAME_HEADER + page_size)
        frame = last[:8] + bytes(byte ^ 0x5a for byte in last[8:16]) + last[16:]
        f.seek(frame_at(page_size, count))
        f.truncate()
        f.write(frame)


def kept_texts(state) -> list:
    """The numbers of the texts kept for Bob, in order, read from the database."""
    with contextlib.closing(sqlite3.connect(os.path.join(state, DB_NAME))) as connection:
        return [int(re.search(r"kept (\d+)", xml).group(1)) for xml, in connection.execute(
            "SELECT xml FROM offline ORDER BY id")]


class DamagedDatabaseTest(unittest.TestCase):
    """A used state (accounts, texts kept for a user who is away, a friend request) whose
    service was killed, its log and index beside the database, then damaged or blocked: no
    start takes it for another state or drops what was committed without the operator's word,
    and a refused start leaves the database, its log and its index byte for byte."""

    @classmethod
    def setUpClass(cls):
        cls.used = ServiceProcess()
        for phone in (ALICE, BOB):
            cls.used.add_account(phone)
        cls.used.start()
        alice = cls.used.login(ALICE)
        for n in range(TEXTS):
            alice.send(f"<message type='chat' id='k{n}' to='{cls.used.jid(BOB)}'>"
                       f"<body>kept {n}</body></message>")
            alice.iq("get", None, "<ping xmlns='urn:xmpp:ping'/>")
        alice.close()
        cls.used.admin("--friend-request", ALICE, BOB)
        cls.used.kill()

    @classmethod
    def tearDownClass(cls):
        cls.used.close()

    def used_service(self) -> ServiceProcess:
        """A service on a copy of the used state (not started)."""
        service = ServiceProcess()
        self.addCleanup(service.close)
        shutil.copytree(self.used.state, service.state, dirs_exist_ok=True,
                        ignore=shutil.ignore_patterns("service.log", "admin.sock"))
        return service

    def assert_refused(self, service, *words) -> str:
        """What the refused start said: the start and a command of the operator after it are
        refused, and neither changes a byte of the database's files."""
        before = digests(service.state)
        with self.assertRaises(RuntimeError) as refused:
            service.start()
        said = str(refused.exception)
        for word in words:
            self.assertIn(word, said)
        self.assertNotIn("move it away", said)
        issued = subprocess.run([PYTHON, service.program, "--state", service.state, "--issue-code",
                                 ALICE], capture_output=True, text=True, user=service.user,
                                group=service.user)
        self.assertEqual(issued.returncode, 3, issued.stderr)
        self.assertEqual(digests(service.state), before)
        return said

    def test_damaged_files_refuse_every_start_and_are_left_as_they_are(self):
        # (what, damage, what the refusal says)
        cases = (
            ("empty in a used folder", empty_the_database, ("holds no byte", "tls")),
            ("a bit flipped in the log", flip_a_bit_in_the_log,
             ("cannot be read", "--accept-log-loss")),
            ("the log cut", cut_the_log, ("--accept-log-loss",)),
            ("the database cut, its log beside it", cut_the_database, ("cut short",)),
            ("a damaged page, the log beside it", damage_a_page_beside_the_log,
             ("cannot be read",)),
        )
        for what, damage, words in cases:
            with self.subTest(what):
                service = self.used_service()
                damage(service.state)
                self.assert_refused(service, *words)

    def test_what_a_crash_leaves_in_the_log_is_no_damage(self):
        for what, leave in (("an unfinished transaction", append_an_unfinished_transaction),
                            ("an earlier generation's commit",
                             append_an_earlier_generations_commit)):
            with self.subTest(what):
                service = self.used_service()
                leave(service.state)
                service.start()
                service.kill()
                self.assertEqual(kept_texts(service.state), list(range(TEXTS)))

    def test_what_a_damaged_log_loses_is_dropped_on_the_operators_word_alone(self):
        for what, damage in (("a bit flipped", flip_a_bit_in_the_log), ("cut", cut_the_log)):
            with self.subTest(what):
                service = self.used_service()
                damage(service.state)
                with open(os.path.join(service.state, LOG), "rb") as f:
                    damaged_log = f.read()
                self.assert_refused(service, "--accept-log-loss")
                service.extra_args = ["--accept-log-loss"]
                service.start()
                said = service.log().rpartition("does not start")[2]
                self.assertRegex(said, r"dropped as --accept-log-loss allows")
                kept = re.search(r"The log as it was is kept as (\S+)", said).group(1)
                with open(kept, "rb") as f:
                    self.assertEqual(f.read(), damaged_log)
                service.kill()
                service.extra_args = []
                service.start()  # the loss was taken once: the next start needs no word
                service.kill()
                survived = kept_texts(service.state)
                self.assertEqual(survived, list(range(len(survived))), "the earlier texts")
                self.assertLess(len(survived), TEXTS)

    def test_a_locked_or_read_only_database_is_told_from_a_damaged_one(self):
        service = self.used_service()
        locker = subprocess.Popen(
            [PYTHON, "-c", "import sqlite3, sys; connection = sqlite3.connect(sys.argv[1], "
             "isolation_level=None); connection.execute('BEGIN IMMEDIATE'); print('held', "
             "flush=True); sys.stdin.read()", os.path.join(service.state, DB_NAME)],
            stdin=subprocess.PIPE, stdout=subprocess.PIPE, text=True)
        self.addCleanup(locker.wait)
        self.addCleanup(locker.stdout.close)
        self.addCleanup(locker.stdin.close)
        self.assertEqual(locker.stdout.readline(), "held\n")
        self.assert_refused(service, f"locked by process {locker.pid}")
        locker.stdin.close()
        locker.wait()
        service.start()
        service.kill()

        service = self.used_service()
        os.chmod(os.path.join(service.state, DB_NAME), 0o444)
        if os.geteuid() == 0:  # the superuser writes whatever it likes: run as another user
            service.run_as(65534)
            for folder, _folders, files in os.walk(service.state):
                for path in [folder] + [os.path.join(folder, name) for name in files]:
                    os.chown(path, service.user, service.user)
        self.assert_refused(service, "cannot be written")
        os.chmod(os.path.join(service.state, DB_NAME), 0o600)
        service.start()
        service.kill()

    def test_one_service_at_a_time_holds_a_state_folder(self):
        first = self.used_service()
        first.start()
        address, lock = reserve_address()
        self.addCleanup(lock.close)
        second = subprocess.run([PYTHON, SERVICE, "--address", address, "--state",
                                 first.state], capture_output=True, text=True, timeout=WAIT)
        self.assertEqual(second.returncode, 3, second.stderr)
        self.assertIn(f"held by process {first.process.pid}", second.stderr)
        first.login(ALICE).close()  # the first serves on
        first.kill()  # no stale hold is left behind
        first.start()


def old_account(password=None, **fields):
    """An account as the earlier service kept it in accounts.json."""
    record = {"flags": {}, "nickname": ""}
    if password is not None:
        record.update(accounts.scram_record(password))
    record.update(fields)
    return record


class Searcher:
    """A logged-in user as the people search sees it: what it is answered is kept."""

    def __init__(self, server, user):
        self.server, self.user, self.answers = server, user, []

    def send(self, stanza):
        self.answers.append(stanza)

    @staticmethod
    def iq_result(_iq, children=()):
        return element("iq", {"type": "result"}, children)


def search(server, user, query: dict) -> list:
    """The phone numbers one people search of user finds (the first page of 50)."""
    searcher = Searcher(server, user)
    people.answer_people(searcher, element("iq", {"type": "get"}),
                         element("query", dict(query, index="0", size="50")))
    return [found.get("name") for found in searcher.answers[0].iter("people")]


class TakeInTest(unittest.TestCase):
    def setUp(self):
        folder = tempfile.TemporaryDirectory()
        self.addCleanup(folder.cleanup)
        self.state = folder.name
        self.logged = []

    def write(self, name, data):
        jsonstore.write_atomically(os.path.join(self.state, name), data)

    def open(self):
        return accounts.AccountStore(self.state, self.logged.append)

    def names(self, folder=""):
        return sorted(os.listdir(os.path.join(self.state, folder)))

    def test_files_of_the_earlier_service_are_taken_in_once_and_kept_aside(self):
        code = "4321"
        salt = os.urandom(16)
        self.write("accounts.json", {
            ALICE: old_account("alice-secret"),
            BOB: old_account(nickname="Bob", flags={"silent_ping": True, "refused": False}),
            "bad": ["not a record"]})
        self.write("codes.json", {
            BOB: {"salt": base64.b64encode(salt).decode(),
                  "hash": accounts._code_hash(code, salt), "expires": 4e9, "wrong": 1,
                  "requests": [4e9 - 700]},
            CAROL: {"spent": accounts.CODE_WRONG_ALLOWANCE, "spent_at": 4e9}})
        store = self.open()
        self.assertTrue(password_is(store, ALICE, "alice-secret"))
        self.assertEqual((store.get(BOB)["nickname"], store.get(BOB)["flags"]),
                         ("Bob", {"silent_ping": True}))
        self.assertNotIn("stored_key", store.get(BOB))
        self.assertIsNone(store.get("bad"))
        self.assertTrue(any(line.endswith("accounts.json: the record of 'bad' cannot be read; "
                                          "left out") for line in self.logged), self.logged)
        self.assertEqual(store.check_login_code(CAROL, store.issue_code(CAROL)),
                         accounts.CODE_HELD, "its wrong codes are still counted")
        self.assertEqual(store.check_login_code(BOB, code), accounts.CODE_RIGHT)
        self.assertEqual(self.names(statefiles.KEPT_FOLDER), ["accounts.json", "codes.json"])
        self.assertNotIn("accounts.json", self.names())
        # Taken in once: a later change is not undone by the next opening.
        store.set_nickname(ALICE, "Alice")
        self.assertEqual(self.open().get(ALICE)["nickname"], "Alice")

    def test_friends_requests_and_privacy_lists_of_the_earlier_service_are_taken_in(self):
        deny = {"type": "jid", "value": f"{CAROL}@h", "action": "deny", "order": 1,
                "kinds": ["message"]}
        self.write("rosters.json", {ALICE: {f"{BOB}@h": {"name": "Bob", "subscription": "to"},
                                            f"{CAROL}@h": {"subscription": "bogus"}}})
        self.write("subscription-requests.json", {BOB: {f"{ALICE}@h": "hello"}})
        self.write("privacy.json", {ALICE: {"lists": {"block": [deny, {"action": "maybe"}]},
                                            "default": "block"}})
        server = types.SimpleNamespace(db=statefiles.open_state(self.state, self.logged.append))
        self.addCleanup(server.db.close)
        self.assertEqual(server.db.all("SELECT owner, contact, name, subscription FROM roster"),
                         [(ALICE, f"{BOB}@h", "Bob", "to")])
        self.assertEqual(roster.requests_for(server, BOB), [(f"{ALICE}@h", "hello")])
        self.assertEqual(privacy.items_of(server, ALICE, "block"), [deny])
        self.assertEqual(privacy.default_of(server, ALICE), "block")
        self.assertEqual(self.names(statefiles.KEPT_FOLDER),
                         ["privacy.json", "rosters.json", "subscription-requests.json"])

    def test_offline_texts_in_lines_and_in_the_earlier_list_come_back_in_order(self):
        folder = os.path.join(self.state, "offline")
        os.makedirs(folder)
        line = lambda n: json.dumps({"xml": f"<message id='{n}'/>", "from": CAROL + "@h"})
        with open(os.path.join(folder, f"{ALICE}.jsonl"), "w") as f:
            f.write(f"{line(1)}\n{{\"xml\": cut\n{line(2)}\n{line(3)[:20]}")
        with open(os.path.join(folder, f"{BOB}.json"), "w") as f:
            json.dump(["<message from='x@h/r' id='old'/>"], f)
        with open(os.path.join(folder, f"{BOB}.jsonl"), "w") as f:
            f.write(line(4))  # whole, only its newline never made it
        database = statefiles.open_state(self.state, self.logged.append)
        self.addCleanup(database.close)
        store = offline.OfflineStore(database, self.logged.append)
        self.assertEqual([r["xml"] for r in store.pending(ALICE)[0]],
                         ["<message id='1'/>", "<message id='2'/>"])
        self.assertEqual([(r["xml"], r["from"]) for r in store.pending(BOB)[0]],
                         [("<message from='x@h/r' id='old'/>", "x@h"),
                          ("<message id='4'/>", CAROL + "@h")])
        path = os.path.join(folder, f"{ALICE}.jsonl")
        self.assertEqual([line for line in self.logged if line.startswith(path)],
                         [f"{path}: its last line was cut short; dropped",
                          f"{path}: 1 lines cannot be read; left out"])
        self.assertNotIn("offline", self.names())
        self.assertEqual(self.names(os.path.join(statefiles.KEPT_FOLDER, "offline")),
                         [f"{ALICE}.jsonl", f"{BOB}.json", f"{BOB}.jsonl"])
        # The next text for Alice follows hers, whole.
        store.append(ALICE, {"xml": "<message id='5'/>", "from": BOB})
        self.assertEqual(len(store.pending(ALICE)[0]), 3)

    def test_profiles_and_generated_people_are_searched_from_their_columns(self):
        folder = os.path.join(self.state, "vcards")
        os.makedirs(folder)
        for phone, text in ((ALICE, "<vCard xmlns='vcard-temp'><ADR><LOCALITY>杭州</LOCALITY>"
                                    "</ADR></vCard>"),
                            (BOB, "<vCard xmlns='vcard-temp'><NICKNAME>Zed</NICKNAME><ADR>"
                                  "<LOCALITY>上海</LOCALITY></ADR><AGE>1990</AGE></vCard>"),
                            (CAROL, "<vCard xmlns='vcard-temp'><NICKNAME>Cut sho")):
            with open(os.path.join(folder, f"{phone}.xml"), "w", encoding="utf-8") as f:
                f.write(text)
        self.write("accounts.json", {phone: old_account() for phone in (ALICE, BOB, CAROL)})
        self.write("people.json", {CAROL: {"online": True, "lat": 31.0, "lon": 121.0,
                                           "joined": 7}})
        server = Server("127.0.0.9", self.state)
        server.log = self.logged.append
        for phone in (ALICE, BOB):  # logged in
            server.sessions[f"{phone}@127.0.0.9"] = None
        # (query, who is found): Carol counts as logged in and is nearer to Alice (in 杭州) at
        # her own position than Bob at his city's centre, as the earlier service said.
        cases = (({"f": "zed", "all": "1"}, [BOB]), ({"ct": "上海", "all": "1"}, [BOB]),
                 ({"a": "30", "e": "99", "all": "1"}, [BOB]), ({}, [BOB, CAROL]),
                 ({"r": "2", "all": "1"}, [CAROL, BOB]))
        for query, expected in cases:
            self.assertEqual(search(server, ALICE, query), expected, query)
        self.assertEqual([line for line in self.logged if CAROL in line],
                         [f"{os.path.join(folder, CAROL)}.xml cannot be read (no element found: "
                          "line 1, column 43): its account is found by its number alone until "
                          "it stores its profile again"], "read once")
        # What Bob stores is searched for from then on.
        store_vcard(server, BOB, parse_element("<vCard xmlns='vcard-temp'><NICKNAME>Zoe"
                                               "</NICKNAME></vCard>"))
        self.assertEqual(search(server, ALICE, {"f": "zoe", "all": "1"}), [BOB])
        # One renamed into the folder by other means is read at the next search.
        with open(os.path.join(self.state, "new.xml"), "w") as f:
            f.write("<vCard xmlns='vcard-temp'><NICKNAME>Zoltan</NICKNAME></vCard>")
        os.rename(os.path.join(self.state, "new.xml"), os.path.join(folder, f"{ALICE}.xml"))
        self.assertEqual(search(server, CAROL, {"f": "zo", "all": "1"}), [ALICE, BOB])

    def test_a_store_written_beside_the_database_is_taken_in_over_it(self):
        store = self.open()
        store.set_password(ALICE, "alice-secret")
        store.set_nickname(BOB, "Bob")
        self.write("accounts.json", {BOB: old_account("bob-secret", nickname="Bobby")})
        again = self.open()
        self.assertTrue(password_is(again, BOB, "bob-secret"))
        self.assertEqual(again.get(BOB)["nickname"], "Bobby")
        self.assertTrue(password_is(again, ALICE, "alice-secret"))
        # The same file again (a stop before it was moved) is moved, not taken in again.
        self.write("accounts.json", {BOB: old_account("bob-secret", nickname="Bobby")})
        with open(os.path.join(self.state, statefiles.KEPT_FOLDER, "accounts.json"), "rb") as f:
            kept = f.read()
        with open(os.path.join(self.state, "accounts.json"), "wb") as f:
            f.write(kept)
        again.set_nickname(BOB, "Robert")
        self.assertEqual(self.open().get(BOB)["nickname"], "Robert")
        self.assertEqual(self.names(statefiles.KEPT_FOLDER),
                         ["accounts.json", "accounts.json.1"])

    def test_an_unreadable_store_refuses_every_start_until_the_operator_acts(self):
        # (what the operator does with the kept file, what the database then holds)
        def repair(kept):
            self.write("codes.json", {})
            os.remove(kept)

        for act, name in ((repair, "put back repaired"), (os.remove, "removed")):
            with self.subTest(name):
                self.setUp()
                self.write("accounts.json", {ALICE: old_account("alice-secret")})
                with open(os.path.join(self.state, "codes.json"), "w") as f:
                    f.write('{"cut off')
                with self.assertRaises(jsonstore.CorruptStore):
                    self.open()
                [kept] = [n for n in self.names() if n.startswith("codes.json.corrupt-")]
                for _ in range(2):
                    with self.assertRaises(statefiles.KeptStore) as refused:
                        self.open()
                    self.assertIn(f"Put a repaired copy back as codes.json, or remove {kept}",
                                  str(refused.exception))
                self.assertIn("accounts.json", self.names(), "nothing was taken in")
                act(os.path.join(self.state, kept))
                self.assertTrue(password_is(self.open(), ALICE, "alice-secret"))

    def test_an_unreadable_store_beside_a_database_with_its_state_refuses_one_start(self):
        self.open().set_password(ALICE, "alice-secret")
        with open(os.path.join(self.state, "accounts.json"), "w") as f:
            f.write('{"cut off')
        with self.assertRaises(jsonstore.CorruptStore):
            self.open()
        self.assertTrue(any(n.startswith("accounts.json.corrupt-") for n in self.names()))
        self.assertTrue(password_is(self.open(), ALICE, "alice-secret"))


if __name__ == "__main__":
    unittest.main()
