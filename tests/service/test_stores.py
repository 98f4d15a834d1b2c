"""The local service's stores on their own: texts kept for offline users, SMS codes and the
JSON files of its state folder.
Run: PYTHONPATH=service /usr/bin/python3 -m unittest discover -s tests/service"""

import os
import sqlite3
import tempfile
import unittest
from unittest import mock

from mireval import accounts, jsonstore, limits, offline
from mireval.statefiles import open_state
from mireval.store import DB_NAME

PHONE = "13800000001"


class StateFolderTest(unittest.TestCase):
    def setUp(self):
        folder = tempfile.TemporaryDirectory()
        self.addCleanup(folder.cleanup)
        self.state = folder.name
        self.logged = []

    def names(self, folder=""):
        return sorted(os.listdir(os.path.join(self.state, folder)))


def take(store, user):
    """The user's records, which the store then forgets, as at a login the client answered."""
    records, reach = store.pending(user)
    if reach is not None:
        store.acknowledge(user, reach)
    return records


class OfflineStoreTest(StateFolderTest):
    def store(self, clock=None):
        database = open_state(self.state)
        self.addCleanup(database.close)
        return offline.OfflineStore(database, self.logged.append, *(clock,) * bool(clock))

    def test_texts_come_back_once_in_the_order_they_were_kept(self):
        store = self.store()
        for n in range(3):
            store.append(PHONE, {"xml": f"<message id='{n}'/>"})
        self.assertEqual([r["xml"] for r in take(self.store(), PHONE)],
                         [f"<message id='{n}'/>" for n in range(3)])
        self.assertEqual(take(store, PHONE), [])

    def test_a_text_is_kept_for_a_bounded_time(self):
        now = [1_000_000.0]
        store = self.store(lambda: now[0])
        store.append(PHONE, {"xml": "<old/>", "from": "s"})
        now[0] += offline.KEPT_SECONDS - 1
        store.append(PHONE, {"xml": "<newer/>", "from": "s"})
        self.assertEqual([r["xml"] for r in store.pending(PHONE)[0]], ["<old/>", "<newer/>"])
        now[0] += 2
        self.assertEqual([r["xml"] for r in store.pending(PHONE)[0]], ["<newer/>"])
        # The next text kept drops the old one for good, and makes room for itself.
        with mock.patch.object(offline, "SENDER_TEXTS", 2):
            self.assertTrue(store.append(PHONE, {"xml": "<newest/>", "from": "s"}))
        self.assertEqual([r["xml"] for r in take(store, PHONE)], ["<newer/>", "<newest/>"])
        self.assertIn("1 offline texts dropped: kept 30 days without their users coming for "
                      "them", self.logged)

    def test_no_store_for_a_name_that_is_no_account(self):
        store = self.store()
        for user in ("../escape", PHONE + "\n"):
            with self.assertRaises(ValueError):
                store.append(user, {"xml": "<a/>"})
            self.assertEqual(take(store, user), [])


class OfflineDeliveryTest(StateFolderTest):
    def store(self):
        database = open_state(self.state)
        self.addCleanup(database.close)
        return offline.OfflineStore(database, self.logged.append)

    def test_texts_stay_until_acknowledged_and_later_ones_outlive_that(self):
        store = self.store()
        store.append(PHONE, {"xml": "<a/>", "from": "s"})
        records, reach = store.pending(PHONE)
        self.assertEqual(store.pending(PHONE), (records, reach), "handed out again until known")
        store.append(PHONE, {"xml": "<b/>", "from": "s"})
        store.acknowledge(PHONE, reach)
        self.assertEqual([r["xml"] for r in take(store, PHONE)], ["<b/>"])
        self.assertEqual(store.pending(PHONE), ([], None))

    def test_backlog_is_capped_per_recipient_and_per_sender(self):
        # (what is appended: (sender, body bytes) ...), which of them are kept
        cases = (
            ("a sender stops at its share", [("s", 1)] * 4, [True] * 3 + [False]),
            ("others fit beside it until the whole backlog is full",
             [("s", 1)] * 3 + [("t", 1)] * 2 + [("u", 1)], [True] * 5 + [False]),
            ("a sender's bytes", [("s", 300), ("s", 300), ("s", 1)], [True, False, True]),
            ("the whole backlog's bytes", [("s", 300), ("t", 300), ("u", 300)],
             [True, True, False]),
        )
        def record(sender, size):
            return {"xml": "<m>" + "x" * size + "</m>", "from": sender}

        with mock.patch.multiple(offline, SENDER_TEXTS=3, BACKLOG_TEXTS=5, SENDER_BYTES=500,
                                 BACKLOG_BYTES=800):
            for what, appended, kept in cases:
                with self.subTest(what):
                    store = self.store()
                    self.assertEqual([store.append(PHONE, record(*each)) for each in appended],
                                     kept)
                    # The counts hold after a restart, and delivered texts make room again.
                    refused = record(*appended[kept.index(False)])
                    again = self.store()
                    self.assertFalse(again.append(PHONE, refused))
                    self.assertEqual(len(take(again, PHONE)), kept.count(True))
                    self.assertTrue(again.append(PHONE, refused))
                    take(again, PHONE)


def wrong_code(code):
    return "0000" if code != "0000" else "1111"


class SmsCodeTest(StateFolderTest):
    def test_code_survives_fewer_wrong_tries_than_the_limit(self):
        store = accounts.AccountStore(self.state, self.logged.append)
        for wrong, valid in ((accounts.CODE_TRIES - 1, True), (accounts.CODE_TRIES, False)):
            code = store.issue_code(PHONE)
            for _ in range(wrong):
                self.assertFalse(store.take_code(PHONE, wrong_code(code)))
            self.assertEqual(store.take_code(PHONE, code), valid, wrong)
        self.assertEqual(len(self.logged), 1)

    def test_malformed_codes_are_not_counted(self):
        store = accounts.AccountStore(self.state, self.logged.append)
        code = store.issue_code(PHONE)
        for malformed in ("12345", "abcd", "", None) * accounts.CODE_TRIES:
            self.assertFalse(store.take_code(PHONE, malformed))
        self.assertTrue(store.take_code(PHONE, code))

    def test_numbers_without_a_usable_code_a_recent_request_or_wrong_codes_are_forgotten(self):
        store = accounts.AccountStore(self.state, self.logged.append)
        start = 1_000_000.0

        def kept():
            return [phone for phone, in sqlite3.connect(os.path.join(
                self.state, DB_NAME)).execute("SELECT phone FROM codes ORDER BY phone")]

        with mock.patch("time.time", return_value=start):
            used = store.issue_code("13800000002")
            self.assertEqual(store.check_login_code("13800000002", used), accounts.CODE_RIGHT)
            for n in range(3, 6):
                store.request_code(f"1380000000{n}")
            guessed = store.issue_code("13800000007")
            self.assertEqual(store.check_login_code("13800000007", wrong_code(guessed)),
                             accounts.CODE_WRONG)
        with mock.patch("time.time", return_value=start + 1800):
            store.request_code("13800000006")
        with mock.patch("time.time", return_value=start + 3601):
            store.request_code(PHONE)
            # The request of the last hour stays, and so does a number's wrong code until its
            # allowance has made up for it; the code that logged in is used up.
            self.assertEqual(kept(), [PHONE, "13800000006", "13800000007"])
            self.assertEqual(store.check_login_code("13800000002", used), accounts.CODE_VOID)
        with mock.patch("time.time", return_value=start + accounts.CODE_WRONG_REFILL + 1):
            store.request_code(PHONE)
            self.assertEqual(kept(), [PHONE])


    def test_a_full_table_of_new_numbers_makes_room_for_one_more_rather_than_refusing_it(self):
        store = accounts.AccountStore(self.state, self.logged.append)
        store.set_password(PHONE, "chosen")

        def kept():
            return [phone for phone, in sqlite3.connect(os.path.join(
                self.state, DB_NAME)).execute("SELECT phone FROM codes ORDER BY phone")]

        # The records of three numbers without an account are kept; the account's own does not
        # count, and a number that holds a wrong code outlasts those that hold only a code.
        with mock.patch.object(limits, "CODE_NUMBERS_KEPT", 3):
            for phone in (PHONE, "13800000002", "13800000003", "13800000004"):
                self.assertIsNotNone(store.request_code(phone))
            guessed = store.issue_code("13800000003")
            self.assertEqual(store.check_login_code("13800000003", wrong_code(guessed)),
                             accounts.CODE_WRONG)
            for n in range(5, 8):
                self.assertIsNotNone(store.request_code(f"1380000000{n}"))
                self.assertEqual(len(kept()), 4)
            self.assertEqual(kept(), [PHONE, "13800000003", "13800000006", "13800000007"])


class JsonFileTest(StateFolderTest):
    def test_store_that_cannot_be_read_is_kept_aside_never_taken_for_empty(self):
        for content in ('{"cut off', '["a list"]', "\xff\xfe"):
            path = os.path.join(self.state, "rosters.json")
            with open(path, "w", encoding="latin-1") as f:
                f.write(content)
            with self.assertRaises(jsonstore.CorruptStore):
                jsonstore.read_json(path)
            self.assertFalse(os.path.exists(path), content)
        kept = [n for n in self.names() if n.startswith("rosters.json.corrupt-")]
        self.assertEqual(len(kept), 3, "each kept, even within one second")

    def test_written_file_reads_back_and_leaves_no_temporary_file(self):
        path = os.path.join(self.state, "version.json")
        jsonstore.write_atomically(path, {"n": "2.0"})
        self.assertEqual(jsonstore.read_json(path), {"n": "2.0"})
        self.assertEqual(self.names(), ["version.json"])


if __name__ == "__main__":
    unittest.main()
