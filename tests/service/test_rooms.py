"""Rooms as the room screens use them: topic rooms made ahead by the command line, what one
account may take of rooms and members, and what a stranger who knows a private room's name
learns of it (nothing more than of a room that is not there)."""

import contextlib
import json
import os
import sqlite3
import subprocess
import unittest

from mireval import limits, rooms
from mireval.store import DB_NAME
from servicefixture import PYTHON, SERVICE, ServiceProcess

OWNER, STRANGER = "13800000011", "13800000012"
VICTIM, FRIEND = "13800000013", "13800000014"
MUC = "http://jabber.org/protocol/muc"
STANZAS = "urn:ietf:params:xml:ns:xmpp-stanzas"


def condition(stanza):
    """The stanza error condition of a refused stanza, else None."""
    error = stanza.find("error")
    return None if error is None else next((c.tag.split("}")[-1] for c in error), None)


class RoomsTest(unittest.TestCase):
    def setUp(self):
        self.service = ServiceProcess()
        self.addCleanup(self.service.close)
        self.service.start()
        for phone in (OWNER, STRANGER, VICTIM, FRIEND):
            self.service.add_account(phone)
        self.host = "conference." + self.service.address

    def client(self, phone):
        client = self.service.login(phone)
        self.addCleanup(client.close)
        return client

    def join(self, client, name):
        client.send(f"<presence to='{name}@{self.host}/{client.phone}'><x xmlns='{MUC}'/>"
                    "</presence>")

    def joined(self, client, name):
        """The join's answer: the own presence, or the error presence."""
        stanza, _ = client.take(lambda s: s.tag == "presence" and
                                s.get("from") == f"{name}@{self.host}/{client.phone}")
        return stanza

    def invite(self, client, name, *phones):
        """Invites the phones into the room as the room screens do (one message)."""
        invites = "".join(f"<invite to='{phone}@{self.service.address}'><reason>join</reason>"
                          "</invite>" for phone in phones)
        client.send(f"<message to='{name}@{self.host}'><x xmlns='{MUC}#user'>{invites}</x>"
                    "</message>")

    def topic_room(self, *titles):
        return subprocess.run([PYTHON, SERVICE, "--state", self.service.state, "--topic-room",
                               *titles], capture_output=True, text=True)

    def test_topic_rooms_are_made_with_their_title_as_subject_by_the_command_line(self):
        # The name is the one the client makes of the title ("rm" and its hash).
        self.assertEqual(rooms.region_room_name("", "股票聊天室"), "rmfd7c0aae")
        self.assertEqual(rooms.region_room_name("浙江", "杭州"),
                         rooms.region_room_name("", "浙江杭州"))
        done = self.topic_room("股票聊天室")
        self.assertEqual((done.returncode, done.stderr), (0, ""))
        for bad in ("", " ", "x" * 65):
            done = subprocess.run([PYTHON, SERVICE, "--state", self.service.state,
                                   "--topic-room", bad], capture_output=True, text=True)
            self.assertEqual(done.returncode, 1, bad)
        client = self.client(STRANGER)
        self.join(client, "rmfd7c0aae")
        own = self.joined(client, "rmfd7c0aae")
        self.assertIsNone(own.get("type"))
        subject, _ = client.take(lambda s: s.tag == "message" and s.find("subject") is not None)
        self.assertEqual(subject.findtext("subject"), "股票聊天室")
        # Made again, the room keeps what it has.
        self.assertEqual(self.topic_room("股票聊天室").returncode, 0)
        self.assertEqual(self.service.log().count("topic room rmfd7c0aae made"), 1)

    def test_a_stranger_learns_of_a_private_room_what_it_learns_of_none(self):
        owner = self.client(OWNER)
        name = OWNER + "_1abcdefg"
        self.join(owner, name)
        self.assertIsNone(self.joined(owner, name).get("type"))
        stranger = self.client(STRANGER)
        answers = []
        for target in (name, OWNER + "_1zzzzzzz"):
            stranger.send(f"<message type='groupchat' to='{target}@{self.host}'>"
                          "<body>hello</body></message>")
            refused, _ = stranger.take(lambda s: s.tag == "message" and s.get("type") == "error")
            answers.append(condition(refused))
            members = stranger.iq("get", None, f"<q xmlns='x:r:m' n='{target}'/>")[0]
            answers.append(len(members.find("{x:r:m}q") or members.find("q") or []))
            info = stranger.iq("get", None, f"<q xmlns='x:r:i' n='{target}'/>")[0]
            answers.append(condition(info))
            added = stranger.iq("set", None, f"<r xmlns='x:s:m' n='{target}' m='{STRANGER}'/>")[0]
            answers.append(added.get("type"))
        self.assertEqual(answers[:4], answers[4:])
        self.assertEqual(answers[:4], ["item-not-found", 0, "item-not-found", "error"])

    def test_one_account_takes_a_bounded_share_of_rooms_and_members(self):
        owner = self.client(OWNER)
        name = OWNER + "_1abcdefg"
        self.join(owner, name)
        self.assertIsNone(self.joined(owner, name).get("type"))
        # Members beyond the bound are refused; one already registered is still answered.
        self.invite(owner, name, *(f"139{n:08d}" for n in range(limits.ROOM_MEMBERS + 1)))
        ids = []
        for n in range(limits.ROOM_MEMBERS + 1):
            iq_id = owner.next_id()
            ids.append(iq_id)
            owner.send(f"<iq type='set' id='{iq_id}'><r xmlns='x:s:m' n='{name}' "
                       f"m='139{n:08d}'/></iq>")
        kinds = [owner.answer(iq_id)[0].get("type") for iq_id in ids]
        self.assertEqual(kinds, ["result"] * limits.ROOM_MEMBERS + ["error"])
        again = owner.iq("set", None, f"<r xmlns='x:s:m' n='{name}' m='13900000000'/>")[0]
        self.assertEqual(again.get("type"), "result")
        # Rooms beyond the bound are not made.
        for n in range(1, limits.ROOMS_OWNED):
            self.join(owner, f"{OWNER}_2r{n}")
        for n in range(1, limits.ROOMS_OWNED):
            self.assertIsNone(self.joined(owner, f"{OWNER}_2r{n}").get("type"))
        self.join(owner, f"{OWNER}_3over")
        refused = self.joined(owner, f"{OWNER}_3over")
        self.assertEqual((refused.get("type"), condition(refused)),
                         ("error", "resource-constraint"))

    def test_a_subject_is_the_owners_to_change_and_others_only_where_the_form_allows(self):
        self.assertEqual(self.topic_room("股票聊天室").returncode, 0)
        owner, member = self.client(OWNER), self.client(STRANGER)
        name = OWNER + "_1abcdefg"
        self.join(owner, name)
        self.assertIsNone(self.joined(owner, name).get("type"))
        self.invite(owner, name, STRANGER)
        owner.iq("set", None, f"<r xmlns='x:s:m' n='{name}' m='{STRANGER}'/>")
        for room in (name, "rmfd7c0aae"):
            self.join(member, room)
            self.assertIsNone(self.joined(member, room).get("type"))
        allow = (f"<query xmlns='{MUC}#owner'><x xmlns='jabber:x:data' type='submit'>"
                 "<field var='muc#roomconfig_changesubject'><value>1</value></field></x></query>")
        for step, (client, room, subject, refused) in enumerate((
                (owner, name, "set by the owner", None),
                (member, name, "set by a member", "forbidden"),
                (member, "rmfd7c0aae", "not the title", "forbidden"),
                ("allow", name, None, None),
                (member, name, "set by a member", None))):
            if client == "allow":
                owner.iq("set", f"{name}@{self.host}", allow)
                continue
            client.send(f"<message type='groupchat' to='{room}@{self.host}' id='s{step}'>"
                        f"<subject>{subject}</subject></message>")
            answer, _ = client.take(lambda s: s.tag == "message" and (
                s.get("type") == "error" or s.findtext("subject") == subject))
            self.assertEqual(condition(answer), refused, (step, subject))
        info = member.iq("get", None, "<q xmlns='x:r:i' n='rmfd7c0aae'/>")[0]
        self.assertEqual(info.find("{x:r:i}q").get("s") if info.find("{x:r:i}q") is not None
                         else info.find("q").get("s"), "股票聊天室")

    def test_what_one_member_writes_into_the_room_list_is_bounded(self):
        owner = self.client(OWNER)
        name = OWNER + "_1abcdefg"
        self.join(owner, name)
        self.assertIsNone(self.joined(owner, name).get("type"))
        # A name longer than a room name may be makes no room (nor a file of its history).
        long_name = OWNER + "_" + "a" * (limits.ROOM_NAME_BYTES - len(OWNER))
        self.join(owner, long_name)
        refused = self.joined(owner, long_name)
        self.assertEqual((refused.get("type"), condition(refused)), ("error", "not-acceptable"))
        # A member is an account's name.
        self.invite(owner, name, STRANGER, "1" * 33, "../x", "a b")
        for member, kind in ((STRANGER, "result"), ("1" * 33, "error"), ("../x", "error"),
                             ("a b", "error")):
            answer = owner.iq("set", None, f"<r xmlns='x:s:m' n='{name}' m='{member}'/>")[0]
            self.assertEqual(answer.get("type"), kind, member)
        # The owner form keeps the fields it shows, no others.
        form = (f"<query xmlns='{MUC}#owner'><x xmlns='jabber:x:data' type='submit'>"
                "<field var='muc#roomconfig_roomname'><value>Ours</value></field>"
                "<field var='made-up'><value>junk</value></field></x></query>")
        self.assertEqual(owner.iq("set", f"{name}@{self.host}", form)[0].get("type"), "result")
        # A value over its bounds, or more values than a field takes, changes nothing.
        for values in (["x" * (limits.ROOM_FORM_VALUE_BYTES + 1)],
                       ["1"] * (limits.ROOM_FORM_VALUES + 1)):
            form = (f"<query xmlns='{MUC}#owner'><x xmlns='jabber:x:data' type='submit'>"
                    "<field var='muc#roomconfig_roomdesc'>" +
                    "".join(f"<value>{value}</value>" for value in values) +
                    "</field></x></query>")
            refused = owner.iq("set", f"{name}@{self.host}", form)[0]
            self.assertEqual(condition(refused), "not-acceptable")
        # So does a subject over its bounds.
        long_subject = "s" * (limits.ROOM_SUBJECT_BYTES + 1)
        owner.send(f"<message type='groupchat' to='{name}@{self.host}'>"
                   f"<subject>{long_subject}</subject></message>")
        refused, _ = owner.take(lambda s: s.tag == "message" and s.get("type") == "error")
        self.assertEqual(condition(refused), "not-acceptable")
        with contextlib.closing(sqlite3.connect(os.path.join(self.service.state, DB_NAME))) as db:
            self.assertEqual(db.execute("SELECT name, subject, config FROM rooms").fetchall(),
                             [(name, "", json.dumps({"muc#roomconfig_roomname": ["Ours"]}))])
            self.assertEqual(db.execute("SELECT member FROM room_members").fetchall(),
                             [(STRANGER,)])

    def black_list(self, client, *phones):
        """Sets the client's black list (its default privacy list) to the phones (and a number
        that is nobody's, so that the list is never empty)."""
        items = "".join(f"<item type='jid' value='{phone}@{self.service.address}' "
                        f"action='deny' order='{n}'/>"
                        for n, phone in enumerate(phones + ("13999999999",), 1))
        for child in (f"<list name='blist'>{items}</list>", "<default name='blist'/>"):
            answer, _ = client.iq("set", None, f"<query xmlns='jabber:iq:privacy'>{child}</query>")
            self.assertEqual(answer.get("type"), "result")

    # (what, who invites (None: nobody), whom the invitee has black-listed before and after it
    # was registered) -> (the invitation reached it, the answer to registering it, the room is
    # in its list, the room's texts reach it). The room is STRANGER's; FRIEND is a member.
    PUSHED = (
        ("registered without an invitation", None, (), (), (False, "error", False, False)),
        ("invited by a member, then registered", STRANGER, (), (), (True, "result", True, True)),
        ("invited by a user it black-listed", STRANGER, (STRANGER,), (),
         (False, "error", False, False)),
        ("invited by a friend into the room of a user it black-listed", FRIEND, (STRANGER,), (),
         (False, "error", False, False)),
        ("black-listing the room's owner once a member", FRIEND, (), (STRANGER,),
         (True, "result", False, False)),
    )

    def test_nobody_is_made_a_member_of_a_room_behind_their_back(self):
        stranger, friend, victim = (self.client(p) for p in (STRANGER, FRIEND, VICTIM))
        for n, (what, inviter, before, after, expected) in enumerate(self.PUSHED):
            with self.subTest(what):
                name = f"{STRANGER}_{n}case"
                self.join(stranger, name)
                self.assertIsNone(self.joined(stranger, name).get("type"))
                self.invite(stranger, name, FRIEND)
                stranger.iq("set", None, f"<r xmlns='x:s:m' n='{name}' m='{FRIEND}'/>")
                self.join(friend, name)
                self.assertIsNone(self.joined(friend, name).get("type"))
                self.black_list(victim, *before)
                registrar = {None: stranger, STRANGER: stranger, FRIEND: friend}[inviter]
                if inviter is not None:
                    self.invite(registrar, name, VICTIM)
                registered = registrar.iq("set", None,
                                          f"<r xmlns='x:s:m' n='{name}' m='{VICTIM}'/>")[0]
                if after:
                    self.black_list(victim, *after)
                stranger.send(f"<message type='groupchat' to='{name}@{self.host}'>"
                              f"<body>text {n}</body></message>")
                stranger.iq("get", self.service.address, "<ping xmlns='urn:xmpp:ping'/>")
                listed = victim.iq("get", None, "<q xmlns='x:r'/>")[0]
                got = [s for s, _ in victim.inbox if s.tag == "message" and
                       s.get("from", "").startswith(name + "@")]
                victim.inbox.clear()
                self.assertEqual((
                    any(s.find(f"{{{MUC}#user}}x") is not None or s.find("x") is not None
                        for s in got if s.get("type") != "groupchat"),
                    registered.get("type"),
                    name in [r.get("n") for r in listed.iter() if r.tag.endswith("r")],
                    any(s.findtext("body") == f"text {n}" for s in got)), expected)


if __name__ == "__main__":
    unittest.main()
