"""A room's history on disk: appended a line per message, bounded, read back after a restart."""

import json
import xml.etree.ElementTree as ET
import os
import tempfile
import unittest
from unittest import mock

from mireval import limits, rooms


class FakeServer:
    def __init__(self, state_dir):
        self.state_dir = state_dir
        self.sessions = {}

    def log(self, _text):
        pass


def entry(n):
    return {"nick": "13800000001", "time": f"2026-01-01 00:00:{n:02d}",
            "children": [["body", {}, f"text {n}"]]}


class RoomHistoryTest(unittest.TestCase):
    def setUp(self):
        self.folder = tempfile.TemporaryDirectory()
        self.addCleanup(self.folder.cleanup)

    def service(self):
        return rooms.RoomService(FakeServer(self.folder.name))

    def test_texts_are_appended_and_read_back_after_a_restart(self):
        service = self.service()
        room = service.rooms["r1"] = rooms.Room("r1", "13800000001")
        service.save()
        listed = os.path.join(self.folder.name, "rooms.json")
        before = os.stat(listed).st_mtime_ns
        for n in range(3):
            service.append_history(room, entry(n))
        # The room list is not written for a text; the history file grows by a line each.
        self.assertEqual(before, os.stat(listed).st_mtime_ns)
        with open(service.history_path("r1"), encoding="utf-8") as f:
            self.assertEqual(3, len(f.readlines()))
        # A line cut short by a stop mid-write is skipped; the others come back in order.
        with open(service.history_path("r1"), "a", encoding="utf-8") as f:
            f.write('{"nick": "1380')
        again = self.service().rooms["r1"]
        self.assertEqual(["text 0", "text 1", "text 2"],
                         [e["children"][0][2] for e in again.history])

    def test_history_keeps_the_newest_and_the_file_stays_bounded(self):
        with mock.patch.object(limits, "ROOM_HISTORY_KEPT", 3):
            service = self.service()
            room = service.rooms["r1"] = rooms.Room("r1", "13800000001")
            service.save()
            for n in range(20):
                service.append_history(room, entry(n))
            self.assertEqual(["text 17", "text 18", "text 19"],
                             [e["children"][0][2] for e in room.history])
            with open(service.history_path("r1"), encoding="utf-8") as f:
                self.assertLessEqual(len(f.readlines()), 6)
            self.assertEqual(room.history, self.service().rooms["r1"].history)

    def test_a_room_name_never_names_a_file_outside_the_history_folder(self):
        service = self.service()
        for name in ("../../escape", "/etc/passwd", "a/b"):
            path = os.path.realpath(service.history_path(name))
            self.assertEqual(os.path.realpath(os.path.join(self.folder.name, "room-history")),
                             os.path.dirname(path))

    def test_history_is_bounded_in_bytes_as_well_as_in_messages(self):
        def big(n):
            return {"nick": "13800000001", "time": f"2026-01-01 00:00:{n:02d}",
                    "children": [["body", {}, f"text {n} " + "x" * 1000]]}
        with mock.patch.object(limits, "ROOM_HISTORY_BYTES", 4000):
            service = self.service()
            room = service.rooms["r1"] = rooms.Room("r1", "13800000001")
            service.save()
            for n in range(30):
                service.append_history(room, big(n))
            self.assertEqual(["text 27", "text 28", "text 29"],
                             [e["children"][0][2].split(" x")[0] for e in room.history])
            self.assertLessEqual(os.path.getsize(service.history_path("r1")), 2 * 4000)
            self.assertEqual(room.history, self.service().rooms["r1"].history)

    def test_a_room_named_longer_than_a_file_name_keeps_its_history_across_restarts(self):
        # Such a room may have been made before names were bounded: the service still starts.
        name = "13800000001_" + "a" * 300
        service = self.service()
        room = service.rooms[name] = rooms.Room(name, "13800000001")
        service.save()
        service.append_history(room, entry(1))
        self.assertEqual(["text 1"], [e["children"][0][2] for e in
                                      self.service().rooms[name].history])
        self.assertNotEqual(service.history_path(name), service.history_path(name + "b"))
        self.assertTrue(service.history_path("r1").endswith("/7231.jsonl"))

    def test_history_kept_in_an_older_room_list_moves_to_its_file(self):
        with open(os.path.join(self.folder.name, "rooms.json"), "w", encoding="utf-8") as f:
            json.dump({"r1": {"owner": "13800000001", "history": [entry(1), entry(2)]}}, f)
        service = self.service()
        self.assertEqual(2, len(service.rooms["r1"].history))
        with open(os.path.join(self.folder.name, "rooms.json"), encoding="utf-8") as f:
            self.assertNotIn("history", json.load(f)["r1"])
        self.assertEqual(2, len(self.service().rooms["r1"].history))


if __name__ == "__main__":
    unittest.main()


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
        room = self.server.room_service.rooms["r1"] = rooms.Room("r1", "13800000001")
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
