"""The service's database: a database that cannot be read stops every start and is left as it
is, and the state files of the earlier service are taken in once and kept aside.
Run: PYTHONPATH=service /usr/bin/python3 -m unittest discover -s tests/service"""

import base64
import contextlib
import json
import os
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
from servicefixture import PYTHON, SERVICE, ServiceProcess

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
        self.assertIsNone(store.issue_code(CAROL), "its wrong codes are still counted")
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
