"""Multi-user rooms on "conference." + the domain, reached on the client's own stream.

The standard part: joining by presence (a new room is created with its joiner as owner and
configured through the owner form), room texts, subjects, mediated invitations and leaving.
The program's own elements beside it: member registration (r x:s:m) and removal (r x:d:m),
the room list (q x:r), members (q x:r:m), room information (q x:r:i), history pages (h r:h,
newest first, the last of a page marked l='1', the oldest e='1', an empty page answered by an
end marker) and leave notices (an empty l in a groupchat message).

Every sender is its account: the nick in a room is the phone number of the session that
joined, whatever the client wrote, so no one speaks under another user's nick. Room traffic
also reaches registered members who are online but have not joined.

Rooms, their members, their histories and the invitations that wait for an answer are rows of
the service's database, written a row at a time in the turn that changes them: a text costs
the same however long the history or how many rooms there are, and a history page is read from
the database, never held in memory. Only the newest limits.ROOM_HISTORY_KEPT messages, and of
them no more than limits.ROOM_HISTORY_BYTES, are kept. Who is in a room lives only while the
service runs, kept for the rooms that have anyone in them.

City and topic rooms ("rm" and a hexadecimal hash) are open to everyone. A room's subject is
its owner's to change, and its occupants' too where the owner form allows it. Every other room is
private: it admits its owner, its registered members and whoever a member invited. A name
"<number>_<rest>" belongs to the account with that number: no one else creates a room under it.
A stranger who knows a private room's name is answered as if there were no such room.
Topic rooms may be made ahead, with their title as subject (seed_topic_room).

Nobody is made a member of a room behind their back: the owner and registered members who are
in the room invite (a mediated invitation, which reaches the invitee at once when online, else
at its next login), and the invitation waits for the invitee's answer. Joining the room is the
acceptance, which registers the invitee as a member; a decline (or the invitee's removal of its
own membership) forgets the invitation and tells the inviter. Nobody registers another user.
An invitation from a user the invitee has black-listed, or into a room whose owner the invitee
has black-listed, is dropped, and such a room is neither listed for a member nor sends it texts
before it joins. A room text (live or from the history) never reaches a user who black-listed
its sender, whoever owns the room.

What one account may take is bounded (limits.py): the rooms it makes (and the length of their
names), the members a room registers and the invitations it has waiting, the invitations one
account has waiting, the owner form's fields (the known ones, each with a bounded number of
values of bounded length) and the subject's length.
"""

import asyncio
import json
import re
import time

from . import limits, privacy
from .handlers import registry
from .session import error_element
from .vcard import is_safe_name
from .xmlstream import element, is_delay_stamp, serialize_around, serialize_content

MUC_NS = "http://jabber.org/protocol/muc"
MUC_USER_NS = MUC_NS + "#user"
MUC_OWNER_NS = MUC_NS + "#owner"
DATA_NS = "jabber:x:data"
TIME_FORMAT = "%Y-%m-%d %H:%M:%S"
OPEN_ROOM_NAME = re.compile(r"rm[0-9a-f]{1,8}")
# A member is an account, named by its phone number.
MEMBER_NAME_LENGTH = 32

# The owner form: (field, type, default value(s)).
CONFIG_FIELDS = (
    ("muc#roomconfig_roomname", "text-single", ""),
    ("muc#roomconfig_roomdesc", "text-single", ""),
    ("muc#roomconfig_persistentroom", "boolean", "1"),
    ("muc#roomconfig_allowinvites", "boolean", "0"),
    ("muc#roomconfig_changesubject", "boolean", "0"),
    ("muc#roomconfig_presencebroadcast", "list-multi", ["moderator", "participant", "visitor"]),
)


def room_host(session):
    return "conference." + session.domain


def split_jid(jid):
    """(local part, domain, resource) of a JID text; missing parts are ''."""
    jid = jid or ""
    bare, _, resource = jid.partition("/")
    local, at, domain = bare.partition("@")
    if not at:
        local, domain = "", bare
    return local, domain, resource


def now_text():
    return time.strftime(TIME_FORMAT, time.localtime())


def is_open(name):
    """Whether a room of that name is a city or topic room, which everyone may join."""
    return OPEN_ROOM_NAME.fullmatch(name) is not None


def region_room_name(province, title):
    """The name of the city or topic room of province ('' for none) and title, as clients make
    it: "rm" and the lower-case hexadecimal of the hash of their UTF-8 text joined."""
    value, step = 1, 4
    for byte in (province + title).encode("utf-8"):
        value = (value ^ ((((value & 63) + step) * byte + value * 256) & 0xFFFFFFFF)) & 0xFFFFFFFF
        step += 3
    return f"rm{value:x}"


def seed_topic_room(server, title):
    """Makes the open room of a topic title, its title as subject, unless it exists; its name."""
    rooms = service_of(server)
    name = region_room_name("", title)
    if rooms.get(name) is None:
        rooms.create(name, "", subject=title)
        server.log(f"topic room {name} made for {title!r}")
    return name


def may_create(name, phone):
    """Whether phone may make a new room of that name: not one in another account's names."""
    prefix, underscore, _rest = name.partition("_")
    return not underscore or prefix == phone


class Room:
    def __init__(self, name, owner, members=(), subject="", config=None):
        self.name = name
        self.owner = owner
        self.members = list(members)  # registered phone numbers, in order of registration
        self.subject = subject
        self.config = dict(config or {})
        self.occupants = {}    # nick (phone number) -> session

    def knows(self, phone):
        """Whether phone takes part: owner, registered member or occupant."""
        return phone == self.owner or phone in self.members or phone in self.occupants

    def admits(self, phone):
        """Whether phone may join uninvited: anyone for a city or topic room; else the owner
        and the members."""
        return is_open(self.name) or phone == self.owner or phone in self.members

    def is_member(self, phone):
        """Whether phone is the owner or a registered member (who may invite others)."""
        return phone == self.owner or phone in self.members

    def people(self):
        """Registered members, then occupants who are not registered."""
        return self.members + [nick for nick in self.occupants if nick not in self.members]

    def address(self, host, nick=None):
        return f"{self.name}@{host}" + (f"/{nick}" if nick else "")


class RoomService:
    """The rooms of one service: rows of its database, and the rooms someone is in (`live`),
    kept as objects while they are."""

    def __init__(self, server):
        self.server = server
        self.db = server.db
        self.live = {}  # name -> Room with occupants

    def get(self, name):
        """The room of that name, or None."""
        room = self.live.get(name)
        if room is not None:
            return room
        row = self.db.one("SELECT owner, subject, config FROM rooms WHERE name = ?", (name,))
        if row is None:
            return None
        owner, subject, config = row
        members = [member for member, in self.db.all(
            "SELECT member FROM room_members WHERE room = ? ORDER BY id", (name,))]
        return Room(name, owner, members, subject, _config_of(config))

    def keep_live(self, room):
        self.live[room.name] = room

    def let_go(self, room):
        """Forgets the room's object once no one is in it."""
        if not room.occupants:
            self.live.pop(room.name, None)

    def create(self, name, owner, subject=""):
        self.db.run("INSERT INTO rooms (name, owner, subject) VALUES (?, ?, ?)",
                    (name, owner, subject))
        return Room(name, owner, subject=subject)

    def owned_by(self, owner) -> int:
        return self.db.value("SELECT COUNT(*) FROM rooms WHERE owner = ?", (owner,), 0)

    def rooms_of_member(self, phone):
        """(name, owner) of the rooms phone is a registered member of."""
        return self.db.all("SELECT rooms.name, rooms.owner FROM room_members JOIN rooms ON "
                           "rooms.name = room_members.room WHERE member = ? ORDER BY "
                           "room_members.id", (phone,))

    def add_member(self, room, member):
        self.db.run("INSERT OR IGNORE INTO room_members (room, member) VALUES (?, ?)",
                    (room.name, member))
        room.members.append(member)

    def remove_member(self, room, member):
        self.db.run("DELETE FROM room_members WHERE room = ? AND member = ?",
                    (room.name, member))
        room.members.remove(member)

    def inviter(self, room, invitee):
        """Who invited invitee into the room, while the invitation waits; else None."""
        return self.db.value("SELECT inviter FROM room_invitations WHERE room = ? AND "
                             "invitee = ?", (room.name, invitee))

    def invite(self, room, invitee, inviter) -> bool:
        """Keeps inviter's invitation of invitee until its answer (an earlier one of the same
        invitee into the room is replaced); False when the room, or inviter, has as many
        waiting as it may."""
        if self.inviter(room, invitee) is None and (
                self.db.value("SELECT COUNT(*) FROM room_invitations WHERE room = ?",
                              (room.name,), 0) >= limits.ROOM_MEMBERS or
                self.db.value("SELECT COUNT(*) FROM room_invitations WHERE inviter = ?",
                              (inviter,), 0) >= limits.ROOM_INVITATIONS_OUT):
            return False
        self.db.run("INSERT INTO room_invitations (room, invitee, inviter) VALUES (?, ?, ?) "
                    "ON CONFLICT (room, invitee) DO UPDATE SET inviter = excluded.inviter",
                    (room.name, invitee, inviter))
        return True

    def forget_invitation(self, room, invitee):
        self.db.run("DELETE FROM room_invitations WHERE room = ? AND invitee = ?",
                    (room.name, invitee))

    def invitations_of(self, invitee, most):
        """(room name, room owner, inviter) of the oldest invitations waiting for invitee."""
        return self.db.all("SELECT i.room, r.owner, i.inviter FROM room_invitations i JOIN "
                           "rooms r ON r.name = i.room WHERE i.invitee = ? ORDER BY i.id "
                           "LIMIT ?", (invitee, most))

    def set_subject(self, room, subject):
        self.db.run("UPDATE rooms SET subject = ? WHERE name = ?", (subject, room.name))
        room.subject = subject

    def set_config(self, room, config):
        self.db.run("UPDATE rooms SET config = ? WHERE name = ?",
                    (json.dumps(config, sort_keys=True), room.name))
        room.config = config

    def append_history(self, room, entry):
        """Keeps a message ({"nick", "time", "children": [[tag, attrs, text]]}) in the room's
        history, dropping the oldest beyond its bounds."""
        children = json.dumps(entry["children"], sort_keys=True)
        size = len(_history_line(entry))
        with self.db.write():
            self.db.run("INSERT INTO room_history (room, nick, time, children, bytes) "
                        "VALUES (?, ?, ?, ?, ?)",
                        (room.name, entry["nick"], entry["time"], children, size))
            self.db.run("UPDATE rooms SET history_count = history_count + 1, "
                        "history_bytes = history_bytes + ? WHERE name = ?", (size, room.name))
            trim_history(self.db, room.name)
        self.db.durable()

    def history(self, name, start, index, count, reader=""):
        """(up to count messages from index on, newest first, of those said by the start time
        (all when it is '') by senders the reader (a bare JID) has not black-listed; whether
        they reach the oldest)."""
        rows = self.db.all(
            "SELECT nick, time, children FROM room_history WHERE room = ? AND (? = '' OR "
            "time <= ?) AND " + privacy.takes_messages_sql("?", "lower(nick || '@' || ?)") +
            " ORDER BY id DESC LIMIT ? OFFSET ?",
            (name, start, start, reader, reader.partition("@")[2], count + 1, index))
        return ([{"nick": nick, "time": said, "children": json.loads(children)}
                 for nick, said, children in rows[:count]], len(rows) <= count)

    def session_of(self, phone, domain):
        return self.server.sessions.get(f"{phone}@{domain}")


def _config_of(text):
    try:
        config = json.loads(text)
    except ValueError:
        return {}
    return config if isinstance(config, dict) else {}


def _history_line(entry) -> bytes:
    """A message as an earlier service kept it, a line of its room's history file: what the
    bound on a history's bytes counts."""
    return (json.dumps(entry, sort_keys=True) + "\n").encode("utf-8")


TRIMMED_AT_ONCE = 256  # the oldest messages looked at in one go when a history is trimmed


def trim_history(db, name):
    """Drops the oldest messages of the room beyond its bounds on their count and bytes."""
    while True:
        count, size = db.one("SELECT history_count, history_bytes FROM rooms WHERE name = ?",
                             (name,)) or (0, 0)
        if count <= limits.ROOM_HISTORY_KEPT and size <= limits.ROOM_HISTORY_BYTES:
            return
        dropped, dropped_bytes, last = 0, 0, None
        for row_id, row_bytes in db.all("SELECT id, bytes FROM room_history WHERE room = ? "
                                        "ORDER BY id LIMIT ?", (name, TRIMMED_AT_ONCE)):
            if (count - dropped <= limits.ROOM_HISTORY_KEPT and
                    size - dropped_bytes <= limits.ROOM_HISTORY_BYTES):
                break
            dropped, dropped_bytes, last = dropped + 1, dropped_bytes + row_bytes, row_id
        if last is None:  # the counts said more than there is: they are set right
            db.run("UPDATE rooms SET history_count = 0, history_bytes = 0 WHERE name = ?",
                   (name,))
            return
        db.run("DELETE FROM room_history WHERE room = ? AND id <= ?", (name, last))
        db.run("UPDATE rooms SET history_count = history_count - ?, history_bytes = "
               "history_bytes - ? WHERE name = ?", (dropped, dropped_bytes, name))


@registry.on_start
def service_of(server):
    if not hasattr(server, "room_service"):
        server.room_service = RoomService(server)
    return server.room_service


# -- presence: joining and leaving ------------------------------------------------------------

def occupant_presence(room, host, nick, to_session, type_=None, self_codes=()):
    affiliation = ("owner" if nick == room.owner else
                   "member" if nick in room.members else "none")
    role = "none" if type_ == "unavailable" else (
        "moderator" if nick == room.owner else "participant")
    children = [element("item", {"affiliation": affiliation, "role": role})]
    children += [element("status", {"code": code}) for code in self_codes]
    return element("presence", {"from": room.address(host, nick), "to": to_session.full_jid,
                                "type": type_}, [element("x", {"xmlns": MUC_USER_NS}, children)])


def on_room_presence(session, presence):
    host = room_host(session)
    name, domain, nick = split_jid(presence.get("to"))
    if domain != host:
        return False
    kind = presence.get("type")
    if kind == "unavailable":
        leave(session, name)
        return True
    if kind not in (None, "available") or not name:
        return True
    if nick != session.user:
        # The nick in a room is the account's phone number: nobody takes another's.
        refuse_presence(session, presence, "not-acceptable", "modify")
        return True
    join(session, name, presence)
    return True


def refuse_presence(session, presence, condition, kind):
    session.send(element("presence", {"from": presence.get("to"), "to": session.full_jid,
                                      "type": "error"},
                         [element("x", {"xmlns": MUC_NS}), error_element(condition, kind)]))


def join(session, name, presence):
    rooms = service_of(session.server)
    host = room_host(session)
    room = rooms.get(name)
    created = room is None
    if created and len(name.encode("utf-8")) > limits.ROOM_NAME_BYTES:
        session.server.log(f"{session.user} may not create a room of a name over "
                           f"{limits.ROOM_NAME_BYTES} bytes")
        refuse_presence(session, presence, "not-acceptable", "modify")
        return
    if created and not may_create(name, session.user):
        session.server.log(f"{session.user} may not create room {name}: the name is another's")
        refuse_presence(session, presence, "not-allowed", "cancel")
        return
    accepting = not created and rooms.inviter(room, session.user) is not None
    if not created and not room.admits(session.user) and not accepting:
        session.server.log(f"{session.user} may not join private room {name}")
        refuse_presence(session, presence, "registration-required", "auth")
        return
    if accepting and session.user not in room.members and \
            len(room.members) >= limits.ROOM_MEMBERS:
        session.server.log(f"room {name} takes no more members")
        refuse_presence(session, presence, "resource-constraint", "wait")
        return
    if created and rooms.owned_by(session.user) >= limits.ROOMS_OWNED:
        session.server.log(f"{session.user} may not create room {name}: too many rooms")
        refuse_presence(session, presence, "resource-constraint", "wait")
        return
    if created:
        room = rooms.create(name, session.user)
        session.server.log(f"room {name} created by {session.user}")
    if accepting:
        accept_invitation(session, room)
    returning = room.occupants.get(session.user) is session
    room.occupants[session.user] = session
    rooms.keep_live(room)
    if not returning:
        for nick, other in room.occupants.items():
            if nick != session.user:
                session.send(occupant_presence(room, host, nick, session))
    codes = ("110", "201") if created else ("110",)
    for nick, other in list(room.occupants.items()):
        own = nick == session.user
        other.send(occupant_presence(room, host, session.user, other,
                                     self_codes=codes if own else ()))
    if not returning:
        session.send(element("message", {"from": room.address(host), "to": session.full_jid,
                                         "type": "groupchat"},
                             [element("subject", text=room.subject)]))


def accept_invitation(session, room):
    """The invitee answered its invitation by joining: it is a member from now on."""
    rooms = service_of(session.server)
    rooms.forget_invitation(room, session.user)
    if session.user not in room.members:
        rooms.add_member(room, session.user)
    session.server.log(f"{session.user} accepted the invitation to room {room.name}")


def leave(session, name):
    rooms = service_of(session.server)
    room = rooms.live.get(name)
    if room is None or room.occupants.get(session.user) is not session:
        return
    host = room_host(session)
    for nick, other in list(room.occupants.items()):
        codes = ("110",) if nick == session.user else ()
        other.send(occupant_presence(room, host, session.user, other, "unavailable", codes))
    del room.occupants[session.user]
    rooms.let_go(room)
    session.server.log(f"{session.user} left room {name}")


@registry.on_closed
def leave_all(session):
    for name, room in list(service_of(session.server).live.items()):
        if room.occupants.get(session.user) is session:
            leave(session, name)


# -- messages: texts, subjects, notices and invitations ---------------------------------------

def on_room_message(session, message):
    host = room_host(session)
    name, domain, _nick = split_jid(message.get("to"))
    if domain != host:
        return False
    room = service_of(session.server).get(name)
    if room is None:
        refuse_message(session, message, "item-not-found")
        return True
    if message.get("type") == "groupchat":
        on_groupchat(session, room, message)
    elif message.get("type") in (None, "normal"):
        on_invitations(session, room, message)
    return True


def refuse_message(session, message, condition):
    session.send(element("message", {"from": message.get("to"), "to": session.full_jid,
                                     "type": "error"}, [error_element(condition)]))


def relayed_children(message):
    """What a room passes on of a member's message: not the sender's own delay stamps and
    history marks (history marks are the room's to give)."""
    return [child for child in message
            if child.tag not in ("h", "subject") and not is_delay_stamp(child, message)]


def on_groupchat(session, room, message):
    if not room.knows(session.user):
        refuse_message(session, message, "item-not-found")
        return
    subject = message.find("subject")
    if subject is not None and not may_change_subject(room, session.user):
        session.server.log(f"{session.user} may not change the subject of room {room.name}")
        refuse_message(session, message, "forbidden")
        return
    if subject is not None and len((subject.text or "").encode("utf-8")) > \
            limits.ROOM_SUBJECT_BYTES:
        session.server.log(f"{session.user} may not give room {room.name} a subject over "
                           f"{limits.ROOM_SUBJECT_BYTES} bytes")
        refuse_message(session, message, "not-acceptable")
        return
    if subject is not None:
        service_of(session.server).set_subject(room, subject.text or "")
        broadcast(session, room, [element("subject", text=room.subject)], members=False)
        return
    children = relayed_children(message)
    if not children:
        return
    if any(child.tag in ("body", "r") for child in children):
        service_of(session.server).append_history(
            room, {"nick": session.user, "time": now_text(),
                   "children": [[child.tag, dict(child.attrib), child.text]
                                for child in children if child.tag in ("body", "r")]})
    broadcast(session, room, children)


def may_change_subject(room, phone) -> bool:
    """The owner changes a room's subject; others only where the owner form allows it (a topic
    room made ahead has no owner: its title stays)."""
    allowed = room.config.get("muc#roomconfig_changesubject", ["0"])
    return phone == room.owner or allowed[:1] in (["1"], ["true"])


def broadcast(session, room, children, members=True):
    """A groupchat message from the sender's nick to every occupant and, with members, to the
    registered members who are online without having joined (and have not black-listed the
    room's owner); never to one who black-listed the sender. What it holds is serialized once
    for all of them."""
    server = session.server
    recipients = dict(room.occupants)
    if members:
        for member in room.members:
            other = service_of(server).session_of(member, session.domain)
            if (member not in recipients and other is not None and other is not session and
                    not shuns(server, member, room.owner)):
                recipients[member] = other
    sender = room.address(room_host(session), session.user)
    content = serialize_content(element("message", children=children))
    for nick, other in recipients.items():
        if nick != session.user and shuns(server, nick, session.user):
            continue
        stanza = element("message", {"from": sender, "to": other.full_jid,
                                     "type": "groupchat"}, children)
        other.send(stanza, text=serialize_around(stanza, content))


def shuns(server, phone, other):
    """Whether the account phone has black-listed the account other (both phone numbers)."""
    return bool(other) and privacy.blocks(server, f"{phone}@{server.address}",
                                          f"{other}@{server.address}", "message")


def on_invitations(session, room, message):
    user = message.find(f"x[@xmlns='{MUC_USER_NS}']")
    if user is None:
        return
    if user.find("decline") is not None:
        decline(session, room)
        return
    if session.user not in room.occupants or not room.is_member(session.user):
        refuse_message(session, message, "item-not-found" if not room.knows(session.user)
                       else "not-acceptable")
        return
    server = session.server
    turned_away = False
    for invite in user.findall("invite"):
        local, domain, _ = split_jid(invite.get("to"))
        if domain != session.domain or not is_safe_name(local) or \
                len(local) > MEMBER_NAME_LENGTH or room.is_member(local) or \
                server.accounts.get(local) is None:
            continue  # nobody to invite: no account, or a member already
        if shuns(server, local, session.user) or shuns(server, local, room.owner):
            server.log(f"invitation of {local} to room {room.name} dropped: black-listed")
            continue
        if not service_of(server).invite(room, local, session.user):
            server.log(f"invitation of {local} to room {room.name} refused: too many wait")
            turned_away = True
            continue
        server.log(f"{session.user} invited {local} to room {room.name}")
        invitee = service_of(server).session_of(local, domain)
        if invitee is not None:
            send_invitation(invitee, room.name, session.user)
    if turned_away:
        refuse_message(session, message, "resource-constraint")


def send_invitation(invitee, name, inviter):
    """Shows the invitee an invitation into the room of that name (a mediated one)."""
    server = invitee.server
    relayed = element("invite", {"from": f"{inviter}@{server.address}"})
    invitee.send(element("message", {"from": f"{name}@{room_host(invitee)}",
                                     "to": invitee.full_jid},
                         [element("x", {"xmlns": MUC_USER_NS}, [relayed])]))


def decline(session, room):
    """The invitee declined: its invitation is forgotten and the inviter told (when online)."""
    rooms = service_of(session.server)
    inviter = rooms.inviter(room, session.user)
    if inviter is None:
        return
    rooms.forget_invitation(room, session.user)
    session.server.log(f"{session.user} declined the invitation to room {room.name}")
    told = rooms.session_of(inviter, session.domain)
    if told is not None:
        told.send(element("message", {"from": room.address(room_host(session)),
                                      "to": told.full_jid},
                          [element("x", {"xmlns": MUC_USER_NS},
                                   [element("decline", {"from": session.bare_jid})])]))


@registry.on_bound
def show_invitations_soon(session):
    # After the answer that completes the login, which is still to be written.
    asyncio.get_running_loop().call_soon(show_invitations, session)


def show_invitations(session):
    """The invitations waiting for a user who logged in: the oldest, as many as one login
    shows (the rest once these are answered); those from a user it black-listed since, or into
    the room of one, are dropped."""
    server = session.server
    if session.user is None or server.sessions.get(session.bare_jid) is not session:
        return
    rooms = service_of(server)
    with server.db.write():
        for name, owner, inviter in rooms.invitations_of(session.user,
                                                          limits.ROOM_INVITATIONS_SHOWN):
            if shuns(server, session.user, inviter) or shuns(server, session.user, owner):
                rooms.forget_invitation(Room(name, owner), session.user)
                continue
            send_invitation(session, name, inviter)


# -- IQs: the owner form ----------------------------------------------------------------------

@registry.iq("query", MUC_OWNER_NS)
def owner_query(session, iq, query):
    name, domain, _ = split_jid(iq.get("to"))
    room = service_of(session.server).get(name) if domain == room_host(session) else None
    if room is None:
        session.send(session.iq_error(iq, "item-not-found"))
    elif room.owner != session.user:
        session.send(session.iq_error(iq, "forbidden", "auth"))
    elif iq.get("type") == "get":
        session.send(session.iq_result(iq, [element("query", {"xmlns": MUC_OWNER_NS},
                                                     [config_form(room)])]))
    else:
        form = query.find(f"x[@xmlns='{DATA_NS}']")
        if form is not None and form.get("type") == "submit":
            config = submitted_config(room, form)
            if config is None:
                session.server.log(f"{session.user} sent an owner form over its bounds")
                session.send(session.iq_error(iq, "not-acceptable", "modify"))
                return
            service_of(session.server).set_config(room, config)
        session.send(session.iq_result(iq))


def submitted_config(room, form):
    """The room's configuration with the submitted form's known fields (the form shows no
    other); None when a field has more values, or a value more bytes, than a room keeps."""
    known = {var for var, _kind, _default in CONFIG_FIELDS}
    config = dict(room.config)
    for field in form.findall("field"):
        values = [value.text or "" for value in field.findall("value")]
        if len(values) > limits.ROOM_FORM_VALUES or any(
                len(value.encode("utf-8")) > limits.ROOM_FORM_VALUE_BYTES for value in values):
            return None
        if field.get("var") in known:
            config[field.get("var")] = values
    return config


def config_form(room):
    fields = [element("field", {"var": "FORM_TYPE", "type": "hidden"},
                      [element("value", text=MUC_NS + "#roomconfig")])]
    for var, kind, default in CONFIG_FIELDS:
        values = room.config.get(var, default if isinstance(default, list) else [default])
        fields.append(element("field", {"var": var, "type": kind},
                              [element("value", text=value) for value in values]))
    return element("x", {"xmlns": DATA_NS, "type": "form"}, fields)


# -- IQs: the program's room elements ---------------------------------------------------------

def answer(session, iq, children=()):
    """A result, when the request carries an id to answer (membership changes come without)."""
    if iq.get("id"):
        session.send(session.iq_result(iq, children))


def refuse(session, iq, condition, kind="cancel"):
    if iq.get("id"):
        session.send(session.iq_error(iq, condition, kind))


@registry.iq("r", "x:s:m")
def register_member(session, iq, child):
    """A user registers itself in a room that admits it or that it was invited to (which
    accepts the invitation); nobody registers another."""
    rooms = service_of(session.server)
    room = rooms.get(child.get("n", ""))
    member = child.get("m", "")
    if room is None or not member:
        refuse(session, iq, "item-not-found")
        return
    invited = rooms.inviter(room, member) is not None
    if member != session.user or not (room.admits(member) or invited):
        session.server.log(f"{session.user} may not register {member[:40]!r} in room "
                           f"{room.name}")
        refuse(session, iq, "forbidden", "auth")
        return
    if member not in room.members and len(room.members) >= limits.ROOM_MEMBERS:
        session.server.log(f"room {room.name} takes no more members")
        refuse(session, iq, "resource-constraint", "wait")
        return
    if invited:
        accept_invitation(session, room)
    elif member not in room.members:
        rooms.add_member(room, member)
    answer(session, iq)


@registry.iq("r", "x:d:m")
def remove_member(session, iq, child):
    rooms = service_of(session.server)
    room = rooms.get(child.get("n", ""))
    if room is None or child.get("m") != session.user:
        refuse(session, iq, "forbidden", "auth")
        return
    if session.user in room.members:
        rooms.remove_member(room, session.user)
    else:
        decline(session, room)
    answer(session, iq)


@registry.iq("q", "x:r")
def room_list(session, iq, _child):
    listed = [element("r", {"n": name, "o": "1" if owner == session.user else "0"})
              for name, owner in service_of(session.server).rooms_of_member(session.user)
              if not shuns(session.server, session.user, owner)]
    session.send(session.iq_result(iq, [element("q", {"xmlns": "x:r"}, listed)]))


@registry.iq("q", "x:r:m")
def room_members(session, iq, child):
    name = child.get("n", "")
    room = service_of(session.server).get(name)
    people = room.people() if room is not None and room.knows(session.user) else []
    session.send(session.iq_result(iq, [element("q", {"xmlns": "x:r:m", "n": name},
                                                [element("m", {"n": p}) for p in people])]))


@registry.iq("q", "x:r:i")
def room_info(session, iq, child):
    room = service_of(session.server).get(child.get("n", ""))
    if room is None or not room.knows(session.user):
        # The same answer for a room that is not there and one the user has no part in.
        session.send(session.iq_error(iq, "item-not-found"))
        return
    session.send(session.iq_result(iq, [element("q", {"xmlns": "x:r:i", "n": room.name,
                                                      "s": room.subject,
                                                      "c": len(room.people())})]))


@registry.iq("h", "r:h")
def history_page(session, iq, child):
    """count messages from index on, newest first, of the history as it stood at the start
    time; an empty page (or a room the user has no part in) gets the end marker."""
    name = child.get("n", "")
    rooms = service_of(session.server)
    room = rooms.get(name)
    try:
        index = max(int(child.get("i", "0")), 0)
        count = min(max(int(child.get("c", "0")), 0), limits.ROOM_HISTORY_PAGE_MOST)
    except ValueError:
        index, count = 0, 0
    page, oldest = [], True
    if room is not None and room.knows(session.user) and count:
        page, oldest = rooms.history(name, child.get("t", ""), index, count,
                                     f"{session.user}@{session.domain}")
    host = room_host(session)
    for position, entry in enumerate(page):
        mark = {"xmlns": "r:h", "t": entry["time"]}
        if position == 0:
            mark["st"] = now_text()
        if position == len(page) - 1:
            mark["l"] = "1"
            if oldest:
                mark["e"] = "1"
        children = [element(tag, attrs, text=text) for tag, attrs, text in entry["children"]]
        session.send(element("message", {"from": room.address(host, entry["nick"]),
                                         "to": session.full_jid, "type": "groupchat"},
                             children + [element("h", mark)]))
    if not page:
        session.send(element("iq", {"type": "set", "from": session.domain,
                                    "to": session.full_jid, "id": f"he{time.time_ns()}"},
                             [element("h", {"xmlns": "r:h", "n": name, "e": "1"})]))


# Stanzas to the room host are the rooms' before any other area sees them.
registry.message_handlers.insert(0, on_room_message)
registry.presence_handlers.insert(0, on_room_presence)
