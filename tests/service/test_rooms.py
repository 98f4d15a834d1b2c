"""Rooms as the room screens use them: topic rooms made ahead by the command line, what one
account may take of rooms, members and invitations, what a stranger who knows a private room's
name learns of it (nothing more than of a room that is not there), invitations that wait for
their invitee's answer, and black lists that hold in every room."""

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


class RoomFixture(unittest.TestCase):
    """A service with four accounts, and what the room screens send."""
    lowered = {}

    def setUp(self):
        self.service = ServiceProcess(lowered=self.lowered)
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

    def make_room(self, client, name):
        self.join(client, name)
        self.assertIsNone(self.joined(client, name).get("type"))

    def enter(self, client, name):
        """Joins the room (which accepts an invitation into it); None, or the refusal's
        condition."""
        self.join(client, name)
        return condition(self.joined(client, name))

    def invitation(self, client, name):
        """Whether an invitation into the room reached the client (what it got so far)."""
        client.iq("get", self.service.address, "<ping xmlns='urn:xmpp:ping'/>")
        return any(s.get("from") == f"{name}@{self.host}" and s.find("x/invite") is not None
                   for s, _ in client.inbox)

    def listed(self, client):
        answer = client.iq("get", None, "<q xmlns='x:r'/>")[0]
        return [r.get("n") for r in answer.iter("r")]

    def invite(self, client, name, *phones):
        """Invites the phones into the room as the room screens do (one message)."""
        invites = "".join(f"<invite to='{phone}@{self.service.address}'><reason>join</reason>"
                          "</invite>" for phone in phones)
        client.send(f"<message to='{name}@{self.host}'><x xmlns='{MUC}#user'>{invites}</x>"
                    "</message>")

    def black_list(self, client, *phones):
        """Sets the client's black list (its default privacy list) to the phones (and a number
        that is nobody's, so that the list is never empty)."""
        items = "".join(f"<item type='jid' value='{phone}@{self.service.address}' "
                        f"action='deny' order='{n}'/>"
                        for n, phone in enumerate(phones + ("13999999999",), 1))
        for child in (f"<list name='blist'>{items}</list>", "<default name='blist'/>"):
            answer, _ = client.iq("set", None, f"<query xmlns='jabber:iq:privacy'>{child}</query>")
            self.assertEqual(answer.get("type"), "result")

    def topic_room(self, *titles):
        return subprocess.run([PYTHON, SERVICE, "--state", self.service.state, "--topic-room",
                               *titles], capture_output=True, text=True)



class RoomsTest(RoomFixture):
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

    def test_one_account_makes_a_bounded_number_of_rooms(self):
        owner = self.client(OWNER)
        for n in range(1, limits.ROOMS_OWNED + 1):
            self.join(owner, f"{OWNER}_2r{n}")
        for n in range(1, limits.ROOMS_OWNED + 1):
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
        # An invitation names an account; nobody registers another user, whatever the name.
        self.invite(owner, name, STRANGER, "1" * 33, "../x", "a b", "13999999999")
        for member in (STRANGER, "1" * 33, "../x", "a b"):
            answer = owner.iq("set", None, f"<r xmlns='x:s:m' n='{name}' m='{member}'/>")[0]
            self.assertEqual(condition(answer), "forbidden", member)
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
            self.assertEqual(db.execute("SELECT member FROM room_members").fetchall(), [])
            self.assertEqual(db.execute("SELECT room, invitee, inviter FROM room_invitations")
                             .fetchall(), [(name, STRANGER, OWNER)])

    # (what, who invites (None: nobody), whom the invitee has black-listed, what the invitee
    # does then (join, decline or nothing)) -> (the invitation reached it; before it answers:
    # the inviter's registration of it is refused, the room is in its list, the room's texts
    # reach it; its join is refused with (None: taken); after: the room is in its list, the
    # room's texts reach it; the inviter heard of a decline). The room is STRANGER's; FRIEND is
    # a member who joined.
    ASKED = (
        ("registered without an invitation", None, (), "join",
         (False, True, False, False, "registration-required", False, False, False)),
        ("invited, then joins", STRANGER, (), "join",
         (True, True, False, False, None, True, True, False)),
        ("invited, then declines", FRIEND, (), "decline",
         (True, True, False, False, "registration-required", False, False, True)),
        ("invited, no answer yet", STRANGER, (), None,
         (True, True, False, False, None, False, False, False)),
        ("invited by a user it black-listed", STRANGER, (STRANGER,), "join",
         (False, True, False, False, "registration-required", False, False, False)),
        ("invited by a friend into the room of a user it black-listed", FRIEND, (STRANGER,),
         "join", (False, True, False, False, "registration-required", False, False, False)),
    )

    def test_nobody_is_a_member_of_a_room_before_accepting_its_invitation(self):
        stranger, friend, victim = (self.client(p) for p in (STRANGER, FRIEND, VICTIM))
        for n, (what, inviter, black_listed, answer, expected) in enumerate(self.ASKED):
            with self.subTest(what):
                name = f"{STRANGER}_{n}case"
                self.make_room(stranger, name)
                self.invite(stranger, name, FRIEND)
                self.assertIsNone(self.enter(friend, name))
                self.black_list(victim, *black_listed)
                registrar = {None: stranger, STRANGER: stranger, FRIEND: friend}[inviter]
                if inviter is not None:
                    self.invite(registrar, name, VICTIM)
                registered = registrar.iq("set", None,
                                          f"<r xmlns='x:s:m' n='{name}' m='{VICTIM}'/>")[0]
                invited = self.invitation(victim, name)

                def text_reaches(said):
                    stranger.send(f"<message type='groupchat' to='{name}@{self.host}'>"
                                  f"<body>{said}</body></message>")
                    stranger.iq("get", self.service.address, "<ping xmlns='urn:xmpp:ping'/>")
                    victim.iq("get", self.service.address, "<ping xmlns='urn:xmpp:ping'/>")
                    return any(s.findtext("body") == said for s, _ in victim.inbox)

                before = (name in self.listed(victim), text_reaches(f"before {n}"))
                joined = None
                if answer == "join" and expected[4] is None:
                    joined = self.enter(victim, name)
                    victim.send(f"<presence type='unavailable' to='{name}@{self.host}/{VICTIM}'/>")
                elif answer == "decline":
                    victim.send(f"<message to='{name}@{self.host}'><x xmlns='{MUC}#user'>"
                                f"<decline to='{inviter}@{self.service.address}'/></x></message>")
                    registrar.iq("get", self.service.address, "<ping xmlns='urn:xmpp:ping'/>")
                if answer is not None and expected[4] is not None:
                    joined = self.enter(victim, name)
                after = (name in self.listed(victim), text_reaches(f"after {n}"))
                declined = any(s.find("x/decline") is not None for s, _ in registrar.inbox)
                for client in (stranger, friend, victim):
                    client.inbox.clear()
                self.assertEqual((invited, registered.get("type") == "error", *before, joined,
                                  *after, declined), expected)

    def test_an_invitation_waits_for_its_invitee_to_log_in_even_across_a_restart(self):
        owner = self.client(OWNER)
        name = OWNER + "_1abcdefg"
        self.make_room(owner, name)
        self.invite(owner, name, VICTIM)
        owner.iq("get", self.service.address, "<ping xmlns='urn:xmpp:ping'/>")
        self.service.restart()
        victim = self.client(VICTIM)
        invitation, _ = victim.take(lambda s: s.tag == "message" and
                                    s.get("from") == f"{name}@{self.host}")
        self.assertEqual(invitation.find("x/invite").get("from"),
                         f"{OWNER}@{self.service.address}")
        self.assertEqual(self.listed(victim), [])
        self.assertIsNone(self.enter(victim, name))
        self.assertEqual(self.listed(victim), [name])
        # Accepted, it is no longer shown at a login.
        victim.close()
        again = self.client(VICTIM)
        self.assertFalse(self.invitation(again, name))

    def test_a_room_text_never_reaches_a_user_who_black_listed_its_sender(self):
        owner, stranger, victim, friend = (self.client(p)
                                           for p in (OWNER, STRANGER, VICTIM, FRIEND))
        name = OWNER + "_1abcdefg"
        self.make_room(owner, name)
        self.invite(owner, name, STRANGER, VICTIM, FRIEND)
        for member in (stranger, victim, friend):
            self.assertIsNone(self.enter(member, name))
        self.black_list(victim, STRANGER)

        def reached():
            victim.iq("get", self.service.address, "<ping xmlns='urn:xmpp:ping'/>")
            got = {s.findtext("body") for s, _ in victim.inbox}
            victim.inbox.clear()
            return got

        # In the room, and as a member who left it (whom room texts still reach).
        for where in ("in the room", "away from it"):
            with self.subTest(where):
                for sender, said in ((stranger, f"from the black-listed, {where}"),
                                     (friend, f"from a friend, {where}")):
                    sender.send(f"<message type='groupchat' to='{name}@{self.host}'>"
                                f"<body>{said}</body></message>")
                    sender.iq("get", self.service.address, "<ping xmlns='urn:xmpp:ping'/>")
                got = reached()
                self.assertEqual((f"from the black-listed, {where}" in got,
                                  f"from a friend, {where}" in got), (False, True))
            victim.send(f"<presence type='unavailable' to='{name}@{self.host}/{VICTIM}'/>")
        # Nor does it come back in a history page; the others' texts do, and the black-listed
        # sender's own page still holds what it said.
        def page(client):
            client.iq("get", self.service.address, "<ping xmlns='urn:xmpp:ping'/>")
            client.inbox.clear()
            client.send(f"<iq type='get'><h xmlns='r:h' n='{name}' t='' i='0' c='10'/></iq>")
            client.iq("get", self.service.address, "<ping xmlns='urn:xmpp:ping'/>")
            texts = [s.findtext("body") for s, _ in client.inbox if s.findtext("body")]
            client.inbox.clear()
            return texts
        self.assertEqual(page(victim), ["from a friend, away from it", "from a friend, in the room"])
        self.assertEqual(len(page(stranger)), 4)


class RoomBoundsTest(RoomFixture):
    """The bounds on members and invitations, lowered so that a few accounts reach them."""
    lowered = {"limits.ROOM_MEMBERS": 2, "limits.ROOM_INVITATIONS_OUT": 3}

    def test_a_room_and_an_inviter_have_a_bounded_number_of_invitations_and_members(self):
        owner, stranger, victim, friend = (self.client(p)
                                           for p in (OWNER, STRANGER, VICTIM, FRIEND))
        name = OWNER + "_1abcdefg"
        self.make_room(owner, name)

        self.invite(owner, name, STRANGER, VICTIM, FRIEND)  # the third waits beyond the bound
        refused, _ = owner.take(lambda s: s.tag == "message" and s.get("type") == "error")
        self.assertEqual(condition(refused), "resource-constraint")
        self.assertEqual((self.invitation(stranger, name), self.invitation(victim, name),
                          self.invitation(friend, name)), (True, True, False))
        # Accepted, the first leaves room for one more invitation; the room then has as many
        # members as it may, so the next invitee who accepts is turned away.
        self.assertIsNone(self.enter(stranger, name))
        self.invite(owner, name, FRIEND)
        self.assertIsNone(self.enter(victim, name))
        self.assertEqual(self.enter(friend, name), "resource-constraint")
        # One inviter has as many waiting as it may, whatever the room.
        for n in range(3):
            self.make_room(owner, f"{OWNER}_2r{n}")
        self.invite(owner, f"{OWNER}_2r0", FRIEND, STRANGER)
        self.invite(owner, f"{OWNER}_2r1", VICTIM)
        refused, _ = owner.take(lambda s: s.tag == "message" and s.get("type") == "error")
        self.assertEqual(condition(refused), "resource-constraint")


if __name__ == "__main__":
    unittest.main()
