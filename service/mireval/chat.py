"""One-to-one chat between users.

- A chat message to a user goes to the user's session, stamped with the sender's address.
  A user who is not logged in gets it at the next login, with a legacy delay element
  (jabber:x:delay, stamp CCYYMMDDThh:mm:ss in UTC) holding the time it reached us; delay
  elements the sender wrote are taken off, so the only delivery time a recipient sees is
  ours. Typing and chat-open signals are not kept for later. A message to an unknown user bounces as an error,
  and so does one the recipient withholds (its black list: service-unavailable, as for an
  unknown user) and one past the caps of the recipient's backlog (resource-constraint): it is
  not kept. Behind the texts handed out at a login goes a ping; they are kept until the client
  answers it, so texts a dropped connection never delivered come again at the next login.
- A client with acks on (acks.py) that never acknowledged a text handed to it gets it again at
  its next login: the text goes back to its offline file under the id it was handed over with,
  stamped with the time it went out.
- The receiving client answers a message with an IQ result that has the message's id and no
  `to`. Every sender numbers its texts from the same start, so a text is handed to its
  recipient under an id of ours, and the receipt with that id goes back to that text's sender,
  with the sender's own id, stamped with the receiver's address. A text withheld from the
  recipient (its black list) leaves no way back for a receipt.
- IQ answers that name a user in `to` are routed to that user like any addressed stanza.
"""

import asyncio
import copy
import hashlib
import hmac
import secrets
import time
from collections import OrderedDict

from .accounts import flag
from .handlers import registry
from .offline import OfflineStore
from .roster import bare, user_of
from .xmlstream import element, is_delay_stamp, parse_element, serialize

DELAY_NS = "jabber:x:delay"
# On a kept text that went out before: the sender's own id (its own id is ours already).
HANDED_ATTRIBUTE = "handed"
PING_NS = "urn:xmpp:ping"
# Signals that only matter while both sides are online (typing, chat-open, the call signals
# that steer a running call or ask about one).
TRANSIENT_SIGNALS = {"i", "t", "s", "rd", "rh", "ic", "cl", "nc", "rtp"}
# Texts per recipient whose receipt is still awaited; the oldest are forgotten beyond this.
ROUTES_KEPT = 1024


def _offline_store(server) -> OfflineStore:
    if not hasattr(server, "offline_store"):
        server.offline_store = OfflineStore(server.db, server.log)
    return server.offline_store


def _receipt_routes(server, recipient) -> OrderedDict:
    """The texts handed to recipient (a bare JID) that await its receipt:
    {id they were handed over with: (sender's bare JID, the sender's id)}."""
    routes = server.__dict__.setdefault("_receipt_routes", {})
    return routes.setdefault(recipient, OrderedDict())


def _hand_over(session, message, handed=None) -> bool:
    """Sends a text to the recipient's session. A text with an id goes under an id of ours,
    so that the receipt, which carries nothing but that id, finds its sender and the sender's
    own id again; the way back is kept only once the text went out. `handed`: (the id of ours,
    the sender's id) of a text handed out before. False when withheld."""
    if handed is not None:
        handed_id, original = handed
    else:
        original = message.get("id")
        handed_id = _handed_id(session.server, (bare(message.get("from")), original)) \
            if original else None
    route = (bare(message.get("from")), original)
    if handed_id:
        message.set("id", handed_id)
    message.set("to", session.full_jid)
    if not session.send(message):
        return False
    if handed_id and original:
        routes = _receipt_routes(session.server, session.bare_jid)
        routes.pop(handed_id, None)
        routes[handed_id] = route
        while len(routes) > ROUTES_KEPT:
            routes.popitem(last=False)
    return True


def _handed_id(server, route):
    """The id a text (sender, sender's id) is handed over with: the same for every copy the
    sender sends again, so the recipient can tell a copy, and not to be guessed by others."""
    key = server.__dict__.setdefault("_handed_id_key", secrets.token_bytes(16))
    sender, original = route
    digest = hmac.new(key, f"{sender}\0{original}".encode(), hashlib.sha256)
    return digest.hexdigest()[:16]


def _store_offline(server, user, message) -> bool:
    """Keeps a text for the user's next login; False when it is past the backlog's caps."""
    kept = copy.deepcopy(message)
    stamp = time.strftime("%Y%m%dT%H:%M:%S", time.gmtime())
    kept.append(element("x", {"xmlns": DELAY_NS, "from": server.address, "stamp": stamp}))
    kept.set("to", f"{user}@{server.address}")
    sender = bare(message.get("from"))
    if _offline_store(server).append(user, {"xml": serialize(kept), "from": sender}):
        return True
    server.log(f"text from {sender} to {user} not kept: the backlog is full")
    return False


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
    if receiver is not None and _hand_over(receiver, message):
        return True
    if not transient and not _store_offline(server, user, message):
        session.send(session.message_error(message, "resource-constraint", "wait"))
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
    for record in records:
        try:
            message = parse_element(record.get("xml", ""))
        except ValueError:
            server.log(f"an offline text of {session.user} is unreadable; dropped")
            continue
        _hand_over(session, message, _handed_before(message))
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


def _handed_before(message):
    """(our id, the sender's id or None) of a kept text that was handed out before, its mark
    taken off; None for one never handed out."""
    if HANDED_ATTRIBUTE not in message.attrib:
        return None
    original = message.attrib.pop(HANDED_ATTRIBUTE) or None
    return message.get("id"), original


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
        session.acks.acknowledge(waiting[3]["sent"])
    session.server.log(f"{session.user} has its offline texts")
    return True


@registry.on_unacknowledged
def keep_unacknowledged(session, sent):
    """The texts the client never acknowledged go back to its offline file, as they went out
    (its id, the time they went out as their stamp), so that a copy of one it did store can be
    told. The kept texts handed out at its login are still in the file until it answers the
    ping behind them."""
    server = session.server
    backlog_kept = _offline_markers(server).get(session.bare_jid, (None,))[0] is session
    routes = _receipt_routes(server, session.bare_jid)
    store = _offline_store(server)
    for item in sent:
        message = item.message
        if message.get("type") not in ("chat", "normal", None) or message.find("body") is None:
            continue
        stamped = any(child.tag == "x" and child.get("xmlns") == DELAY_NS for child in message)
        if stamped and backlog_kept:
            continue
        kept = copy.deepcopy(message)
        kept.set("to", session.bare_jid)
        if not stamped:
            stamp = time.strftime("%Y%m%dT%H:%M:%S", time.gmtime(item.sent_at))
            kept.append(element("x", {"xmlns": DELAY_NS, "from": server.address,
                                      "stamp": stamp}))
        sender = bare(message.get("from"))
        handed = message.get("id")
        if handed:
            # The id it went out with stays; the sender's own id rides along for the receipt.
            route = routes.get(handed)
            kept.set(HANDED_ATTRIBUTE, route[1] if route is not None and route[1] else "")
        if not store.append(session.user, {"xml": serialize(kept), "from": sender}):
            server.log(f"a text from {sender} to {session.user} is lost: the backlog is full")
    newer = server.sessions.get(session.bare_jid)
    if newer is not None and newer is not session:
        # The account is logged in again already: its new session gets them now.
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
    route = _receipt_routes(server, session.bare_jid).pop(iq.get("id"), None)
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
