"""One-to-one chat between users.

- A chat message to a user goes to the user's session, stamped with the sender's address.
  A user who is not logged in gets it at the next login, with a legacy delay element
  (jabber:x:delay, stamp CCYYMMDDThh:mm:ss in UTC) holding the time it reached us; delay
  elements the sender wrote are taken off, so the only delivery time a recipient sees is
  ours. Typing and chat-open signals are not kept for later. A message to an unknown user
  bounces as an error, and so does one the recipient withholds (its black list:
  service-unavailable, as for an unknown user) and one past the caps of what waits for the recipient (offline.py:
  resource-constraint): it is not taken. Behind the texts handed out at a login goes a ping;
  they are kept until the client answers it, so texts a dropped connection never delivered
  come again at the next login.
- A text for a session with acks on (acks.py) is kept among the texts waiting for its
  recipient, as it would be handed out again (under the id it goes out with, stamped with the
  time it went out), until the client acknowledges it. So a stream that ends first, a client
  or a service killed, leaves it kept for the next login, and it counts against the caps where
  it waits: nothing taken is dropped by a cap later.
- The receiving client answers a message with an IQ result that has the message's id and no
  `to`. Every sender numbers its texts from the same start, so a text is handed to its
  recipient under an id of ours (the same after a restart: its key is kept in the database),
  and the receipt with that id goes back to that text's sender, with the sender's own id,
  stamped with the receiver's address. The way back goes with the text: held by the session
  while the text waits for the client's ack, kept in the text's record when it waits for a
  later login, and after the ack (or, without acks, once it went out) for the session's last
  ROUTES_KEPT texts. A text withheld from the recipient (its black list) leaves no way back
  for a receipt.
- IQ answers that name a user in `to` are routed to that user like any addressed stanza.
"""

import asyncio
import hashlib
import hmac
import secrets
import time
from collections import OrderedDict

from . import acks
from .accounts import flag
from .handlers import registry
from .offline import OfflineStore
from .roster import bare, user_of
from .store import meta, set_meta
from .xmlstream import element, is_delay_stamp, parse_element, serialize

DELAY_NS = "jabber:x:delay"
# On a kept text that went out before: the sender's own id (its own id is ours already).
HANDED_ATTRIBUTE = "handed"
PING_NS = "urn:xmpp:ping"
# Signals that only matter while both sides are online (typing, chat-open, the call signals
# that steer a running call or ask about one).
TRANSIENT_SIGNALS = {"i", "t", "s", "rd", "rh", "ic", "cl", "nc", "rtp"}
# Texts per session whose receipt is awaited after the client has them; the oldest are
# forgotten beyond this.
ROUTES_KEPT = 1024
# The database's meta entry holding the key of the ids texts are handed over with.
HANDED_ID_KEY = "handed_id_key"


def _offline_store(server) -> OfflineStore:
    if not hasattr(server, "offline_store"):
        server.offline_store = OfflineStore(server.db, server.log)
    return server.offline_store


class Waiting:
    """A text handed to a session with acks on, kept (its row) until the client acknowledges
    it."""

    __slots__ = ("row", "handed_id")

    def __init__(self, row, handed_id):
        self.row = row
        self.handed_id = handed_id


class ReceiptRoutes:
    """The ways back of the texts handed to one session: {id they were handed over with:
    (sender's bare JID, the sender's id)}."""

    def __init__(self):
        self.waiting = {}  # texts the client has not acknowledged
        self.recent = OrderedDict()  # texts it has, newest last
        self.rows = set()  # rows of the kept texts handed to the session, not acknowledged

    def add(self, handed_id, route, waiting: bool):
        self.take(handed_id)
        if waiting:
            self.waiting[handed_id] = route
        else:
            self._remember(handed_id, route)

    def settle(self, handed_id):
        """The client acknowledged the text handed over as handed_id."""
        route = self.waiting.pop(handed_id, None)
        if route is not None:
            self._remember(handed_id, route)

    def take(self, handed_id):
        """The way back of the text handed over as handed_id, which it leaves; None when
        there is none."""
        route = self.waiting.pop(handed_id, None)
        return route if route is not None else self.recent.pop(handed_id, None)

    def _remember(self, handed_id, route):
        self.recent[handed_id] = route
        while len(self.recent) > ROUTES_KEPT:
            self.recent.popitem(last=False)


def _routes_of(session) -> ReceiptRoutes:
    routes = session.__dict__.get("_receipt_routes")
    if routes is None:
        routes = session._receipt_routes = ReceiptRoutes()
    return routes


def _hand_over(session, message, route, handed_id, row=None, counted=True) -> bool:
    """Sends a text to the recipient's session under handed_id, an id of ours, so that the
    receipt, which carries nothing but that id, finds route (the sender's bare JID and own id)
    again; the way back is kept only once the text went out. row: the text's row among the
    kept texts, which a session with acks on forgets once the client acknowledged it
    (counted=False: the text was kept before it came, and counts not against the stream's
    bound). False, and the message as it was, when withheld or the session is closed."""
    before = message.get("id"), message.get("to")
    if handed_id:
        message.set("id", handed_id)
    message.set("to", session.full_jid)
    waiting = Waiting(row, handed_id) if row is not None and session.acks is not None else None
    if not session.send(message, waiting, counted):
        for name, value in zip(("id", "to"), before):
            if value is None:
                message.attrib.pop(name, None)
            else:
                message.set(name, value)
        return False
    routes = _routes_of(session)
    if waiting is not None:
        routes.rows.add(row)
    if handed_id and route[1]:
        routes.add(handed_id, route, waiting is not None)
    return True


def _handed_id(server, route):
    """The id a text (sender, sender's id) is handed over with: the same for every copy the
    sender sends again, before or after a restart, so the recipient can tell a copy, and not
    to be guessed by others."""
    sender, original = route
    digest = hmac.new(_handed_id_key(server), f"{sender}\0{original}".encode(), hashlib.sha256)
    return digest.hexdigest()[:16]


def _handed_id_key(server) -> bytes:
    key = server.__dict__.get("_handed_id_key")
    if key is not None:
        return key
    stored = meta(server.db, HANDED_ID_KEY)
    if stored is None:
        stored = secrets.token_hex(16)
        set_meta(server.db, HANDED_ID_KEY, stored)
    key = bytes.fromhex(stored)
    # Held once it is stored for good (a change that is taken back takes a new key with it).
    server.db.after_commit(lambda: setattr(server, "_handed_id_key", key))
    return key


def _keep(server, user, message, route, handed_id, synced):
    """Keeps a text among those waiting for the user, as it is handed out at a login: its row,
    or None when it is past the caps. synced=False: the text goes to the user's session now,
    and is not synced to the disk on its own account (offline.py)."""
    row = _offline_store(server).keep(
        user, {"xml": _kept_xml(server, user, message, route, handed_id), "from": route[0]},
        f"{user}@{server.address}", synced)
    if row is None:
        server.log(f"text from {route[0]} to {user} not taken: what waits for {user} is at "
                   "its caps")
    return row


def _kept_xml(server, user, message, route, handed_id) -> str:
    """The text as it is kept: stamped with the time it reached us, to the user's bare
    address, under handed_id with the sender's id beside it. The message itself stays as it
    is (it is serialised changed, not copied: a text may be long)."""
    attributes = dict(message.attrib)
    stamp = element("x", {"xmlns": DELAY_NS, "from": server.address,
                          "stamp": time.strftime("%Y%m%dT%H:%M:%S", time.gmtime())})
    message.append(stamp)
    message.set("to", f"{user}@{server.address}")
    if handed_id:
        message.set("id", handed_id)
        message.set(HANDED_ATTRIBUTE, route[1] or "")
    try:
        return serialize(message)
    finally:
        message.remove(stamp)
        message.attrib.clear()
        message.attrib.update(attributes)


def _drop_stamps(message):
    """Takes the sender's own delivery stamps off its message: the only stamp a recipient
    sees is the one the service writes on a text it kept."""
    for child in [child for child in message if is_delay_stamp(child, message)]:
        message.remove(child)


def _is_transient(message):
    children = [child.tag for child in message if child.tag != "body"]
    has_body = message.find("body") is not None
    return not has_body and children and all(tag in TRANSIENT_SIGNALS for tag in children)


@registry.message
def route_chat(session, message):
    kind = message.get("type") or "normal"
    if kind not in ("chat", "normal"):
        return False
    server = session.server
    user = user_of(server, message.get("to"))
    if user is None:
        return False  # rooms and other hosts are not ours
    if server.accounts.get(user) is None:
        session.send(session.message_error(message, "service-unavailable"))
        return True
    message.set("from", session.full_jid)
    _drop_stamps(message)
    recipient = f"{user}@{server.address}"
    transient = _is_transient(message)
    if registry.withholds(server, recipient, message):
        if not transient:
            session.send(session.message_error(message, "service-unavailable"))
        return True
    receiver = server.sessions.get(recipient)
    original = message.get("id")
    route = (bare(message.get("from")), original)
    handed_id = _handed_id(server, route) if original else None
    # Without acks nothing tells that the client has a text: it is as delivered as it can be
    # once it went out.
    if receiver is not None and (transient or receiver.acks is None) and \
            _hand_over(receiver, message, route, handed_id):
        return True
    if transient:
        return True
    row = _keep(server, user, message, route, handed_id, synced=receiver is None)
    if row is None:
        session.send(session.message_error(message, "resource-constraint", "wait"))
    elif receiver is not None:
        _hand_over(receiver, message, route, handed_id, row)
    return True


@registry.on_bound
def deliver_offline_soon(session):
    # After the answer that completes the login, which is still to be written.
    asyncio.get_running_loop().call_soon(_deliver_offline, session)


def _deliver_offline(session):
    server = session.server
    if session.user is None or server.sessions.get(session.bare_jid) is not session:
        return
    records, reach = _offline_store(server).pending(session.user)
    if reach is None:
        return
    handed = _routes_of(session).rows
    for record in records:
        if record["id"] in handed:
            continue  # this session has it, and its acknowledgement is awaited
        try:
            message = parse_element(record.get("xml", ""))
        except ValueError:
            server.log(f"an offline text of {session.user} is unreadable; dropped")
            continue
        route, handed_id = _route_of_kept(server, message, record.get("from", ""))
        _hand_over(session, message, route, handed_id, record["id"], counted=False)
    # The client answers stanzas in order: its answer to this ping shows it has read them all.
    marker = f"offline-{secrets.token_hex(8)}"
    ping_count = {}
    _offline_markers(server)[session.bare_jid] = (session, marker, reach, ping_count)
    session.send(element("iq", {"type": "get", "id": marker, "from": session.domain,
                                "to": session.full_jid}, [element("ping", {"xmlns": PING_NS})]))
    if session.acks is not None:
        # Where the ping stands in the count of what went out (once it went out): its answer
        # acknowledges every text before it, whether or not the client sends its count.
        server.db.after_commit(lambda: ping_count.setdefault("sent", session.acks.sent))


def _route_of_kept(server, message, sender):
    """(the way back, the id to hand over with) of a kept text from sender, its mark of an
    earlier hand-over taken off: a text kept as it went out (or would go out) carries our id
    and the sender's; one kept by an earlier service carries the sender's alone."""
    if HANDED_ATTRIBUTE in message.attrib:
        return (sender, message.attrib.pop(HANDED_ATTRIBUTE) or None), message.get("id")
    original = message.get("id")
    route = (sender, original)
    return route, _handed_id(server, route) if original else None


def _offline_markers(server) -> dict:
    """{bare JID: (session, id of the ping behind its offline texts, their reach in the store,
    {"sent": the ping's place in the session's count of stanzas sent, with acks on})}"""
    return server.__dict__.setdefault("_offline_markers", {})


def _offline_received(session, iq) -> bool:
    """Forgets the offline texts handed to session once it answers the ping behind them."""
    markers = _offline_markers(session.server)
    waiting = markers.get(session.bare_jid)
    if waiting is None or waiting[0] is not session or waiting[1] != iq.get("id"):
        return False
    del markers[session.bare_jid]
    _offline_store(session.server).acknowledge(session.user, waiting[2])
    if "sent" in waiting[3]:
        acks.acknowledged(session, waiting[3]["sent"])
    session.server.log(f"{session.user} has its offline texts")
    return True


@registry.on_acknowledged
def forget_acknowledged(session, kept):
    """The client has these texts: their rows go, their ways back stay for the receipts."""
    texts = [item for item in kept if isinstance(item, Waiting)]
    if not texts:
        return
    routes = _routes_of(session)
    for text in texts:
        routes.rows.discard(text.row)
        if text.handed_id:
            routes.settle(text.handed_id)
    _offline_store(session.server).forget(session.user, [text.row for text in texts])


@registry.on_unacknowledged
def hand_unacknowledged_on(session, _kept):
    """The texts the client never acknowledged stay kept, as they went out (the id they went
    out with, the time as their stamp), so a copy of one it did store can be told. When the
    account is logged in again already, its new session gets them now."""
    newer = session.server.sessions.get(session.bare_jid)
    if newer is not None and newer is not session:
        asyncio.get_running_loop().call_soon(_deliver_offline, newer)


@registry.on_closed
def forget_offline_marker(session):
    markers = _offline_markers(session.server)
    if markers.get(session.bare_jid, (None,))[0] is session:
        del markers[session.bare_jid]  # its texts stay kept for the next login


@registry.answer
def route_answer(session, iq):
    server = session.server
    if _offline_received(session, iq):
        return True
    if iq.get("to"):
        return _route_addressed(session, iq)
    if iq.get("type") != "result":
        return False
    route = _routes_of(session).take(iq.get("id"))
    if route is None:
        return False
    sender, sender_id = route
    if flag(server.accounts.get(session.user), "lose_receipts"):
        server.log(f"receipt {sender_id} of {session.bare_jid} lost on purpose")
        return True
    target = server.sessions.get(sender)
    if target is not None:
        iq.set("id", sender_id)
        iq.set("from", session.full_jid)
        iq.set("to", target.full_jid)
        target.send(iq)
    return True


def _route_addressed(session, iq):
    server = session.server
    user = user_of(server, iq.get("to"))
    target = server.sessions.get(f"{user}@{server.address}") if user else None
    if target is None:
        return False
    iq.set("from", session.full_jid)
    iq.set("to", target.full_jid)
    target.send(iq)
    return True
