"""A room's history in the database: a row per message, bounded, read back after a restart;
the room list and histories of an earlier service taken in."""

import hashlib
import json
import os
import tempfile
import unittest
import xml.etree.ElementTree as ET
from unittest import mock

from mireval import limits, rooms, statefiles


class FakeServer:
    def __init__(self, state_dir):
        self.state_dir = state_dir
        self.db = statefiles.open_state(state_dir)
        self.sessions = {}

    def log(self, _text):
        pass


def entry(n, text=""):
    return {"nick": "13800000001", "time": f"2026-01-01 00:00:{n:02d}",
            "children": [["body", {}, f"text {n}{text}"]]}


def texts(service, name="r1"):
    """The room's history, oldest first, as the texts of its messages."""
    page, oldest = service.history(name, "", 0, 10 ** 6)
    assert oldest
    return [e["children"][0][2].split(" x")[0] for e in reversed(page)]


class RoomHistoryTest(unittest.TestCase):
    def setUp(self):
        self.folder = tempfile.TemporaryDirectory()
        self.addCleanup(self.folder.cleanup)

    def service(self):
        return rooms.RoomService(FakeServer(self.folder.name))

    def test_texts_are_kept_a_row_each_and_read_back_after_a_restart(self):
        service = self.service()
        room = service.create("r1", "13800000001")
        for n in range(3):
            service.append_history(room, entry(n))
        self.assertEqual(["text 0", "text 1", "text 2"], texts(self.service()))
        self.assertEqual([], [name for name in os.listdir(self.folder.name)
                              if name.startswith("room")])

    def test_history_keeps_the_newest_within_its_bounds_in_messages_and_in_bytes(self):
        for bound, value, text in (("ROOM_HISTORY_KEPT", 3, ""),
                                   ("ROOM_HISTORY_BYTES", 4000, " " + "x" * 1000)):
            with self.subTest(bound), mock.patch.object(limits, bound, value):
                service = self.service()
                room = service.create(bound, "13800000001")
                for n in range(30):
                    service.append_history(room, entry(n, text))
                self.assertEqual(["text 27", "text 28", "text 29"], texts(service, bound))
                count, size = service.db.one("SELECT COUNT(*), TOTAL(bytes) FROM room_history "
                                             "WHERE room = ?", (bound,))
                self.assertEqual((count, size), service.db.one(
                    "SELECT history_count, history_bytes FROM rooms WHERE name = ?", (bound,)))

    def test_the_room_list_and_histories_of_an_earlier_service_are_taken_in(self):
        state = self.folder.name
        long_name = "13800000001_" + "a" * 300
        with open(os.path.join(state, "rooms.json"), "w", encoding="utf-8") as f:
            json.dump({"r1": {"owner": "13800000001", "members": ["13800000002"],
                              "subject": "Ours", "config": {"muc#roomconfig_roomname": ["R"]}},
                       "r2": {"owner": "13800000002", "history": [entry(1), entry(2)]},
                       long_name: {"owner": "13800000001"}}, f)
        folder = os.path.join(state, "room-history")
        os.makedirs(folder)
        with open(os.path.join(folder, "r1".encode().hex() + ".jsonl"), "w") as f:
            f.write("".join(json.dumps(entry(n)) + "\n" for n in range(3)))
            f.write('{"nick": "1380')  # a line cut short by a stop mid-write
        with open(os.path.join(folder, "long-" + hashlib.sha256(
                long_name.encode()).hexdigest() + ".jsonl"), "w") as f:
            f.write(json.dumps(entry(7)) + "\n")
        service = self.service()
        room = service.get("r1")
        self.assertEqual((room.owner, room.members, room.subject, room.config),
                         ("13800000001", ["13800000002"], "Ours",
                          {"muc#roomconfig_roomname": ["R"]}))
        # The message after the cut-short line is kept whole.
        service.append_history(room, entry(3))
        self.assertEqual(["text 0", "text 1", "text 2", "text 3"], texts(self.service()))
        self.assertEqual(["text 1", "text 2"], texts(service, "r2"))
        self.assertEqual(["text 7"], texts(service, long_name))
        self.assertFalse(os.path.exists(folder))
        self.assertEqual(sorted(os.listdir(os.path.join(state, statefiles.KEPT_FOLDER))),
                         ["room-history", "rooms.json"])


class FakeSession:
    domain = "127.0.0.9"

    def __init__(self, server, user):
        self.server = server
        self.user = user
        self.full_jid = f"{user}@{self.domain}/mv"
        self.sent = []

    def send(self, stanza):
        self.sent.append(stanza)

    def iq_result(self, iq, children=()):
        return ("result", iq.get("id"))

    def iq_error(self, iq, condition, kind="cancel"):
        return ("error", condition)


class HistoryPageTest(unittest.TestCase):
    """History pages, newest first, of the history as it stood at the start time."""

    def setUp(self):
        self.folder = tempfile.TemporaryDirectory()
        self.addCleanup(self.folder.cleanup)
        self.server = FakeServer(self.folder.name)
        self.server.room_service = rooms.RoomService(self.server)
        room = self.server.room_service.create("r1", "13800000001")
        for n in range(60):
            self.server.room_service.append_history(room, entry(n))

    def page(self, user, start, index, count):
        session = FakeSession(self.server, user)
        query = ET.Element("h", {"n": "r1", "t": start, "i": str(index), "c": str(count)})
        rooms.history_page(session, ET.Element("iq"), query)
        texts = [m.find("body").text for m in session.sent if m.tag == "message"]
        ends = [m.find("h").get("e") for m in session.sent if m.tag == "message"]
        return texts, ("1" in ends or any(m.tag == "iq" for m in session.sent))

    def test_pages_from_the_start_time_newest_first_to_the_end(self):
        start = "2026-01-01 00:00:09"  # texts 0..9 had been said by then
        self.assertEqual((["text 9", "text 8", "text 7", "text 6", "text 5"], False),
                         self.page("13800000001", start, 0, 5))
        self.assertEqual((["text 4", "text 3", "text 2", "text 1", "text 0"], True),
                         self.page("13800000001", start, 5, 5))
        self.assertEqual(([], True), self.page("13800000001", start, 10, 5))

    def test_a_page_is_bounded_and_a_stranger_reads_nothing(self):
        texts, _ = self.page("13800000001", "", 0, 1000)
        self.assertEqual(limits.ROOM_HISTORY_PAGE_MOST, len(texts))
        self.assertEqual("text 59", texts[0])
        self.assertEqual(([], True), self.page("13800000009", "", 0, 5))
