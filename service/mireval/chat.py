"""One-to-one chat between users.

- A chat message to a user goes to the user's session, stamped with the sender's address.
  A user who is not logged in gets it at the next login, with a legacy delay element
  (jabber:x:delay, stamp CCYYMMDDThh:mm:ss in UTC) holding the time it reached us. Typing and
  chat-open signals are not kept for later. A message to an unknown user bounces as an error.
- The receiving client answers a message with an IQ result that has the message's id and no
  `to`. We send that receipt to whoever sent that user a message with that id, oldest first,
  stamped with the receiver's address. Ids are small counters that every sender reuses, so a
  receipt is looked up by receiver and id together.
- IQ answers that name a user in `to` are routed to that user like any addressed stanza.
"""

import asyncio
import json
import os
import time
from collections import defaultdict, deque

from .accounts import flag
from .handlers import registry
from .roster import bare
from .session import error_element
from .xmlstream import element, serialize

DELAY_NS = "jabber:x:delay"
# Signals that only matter while both sides are online.
TRANSIENT_SIGNALS = {"i", "t", "s", "rd", "rh"}

# Receipts a receiver may still send, per id; a sender that never gets one is forgotten after
# this many newer messages with the same id.
RECEIPTS_KEPT = 16
# (receiver's bare JID, message id) -> senders' full JIDs, oldest first.
_awaiting_receipt = defaultdict(lambda: deque(maxlen=RECEIPTS_KEPT))


def _user_of(server, jid):
    """The phone number of a user address on this service, else None."""
    user, at, domain = bare(jid).partition("@")
    if not at or domain != server.address or not user:
        return None
    return user


def _offline_path(server, user):
    folder = os.path.join(server.state_dir, "offline")
    os.makedirs(folder, exist_ok=True)
    return os.path.join(folder, f"{user}.json")


def _store_offline(server, user, message):
    stamp = time.strftime("%Y%m%dT%H:%M:%S", time.gmtime())
    message.append(element("x", {"xmlns": DELAY_NS, "from": server.address, "stamp": stamp}))
    path = _offline_path(server, user)
    try:
        with open(path, encoding="utf-8") as f:
            stored = json.load(f)
    except (OSError, ValueError):
        stored = []
    stored.append(serialize(message))
    with open(path + ".tmp", "w", encoding="utf-8") as f:
        json.dump(stored, f)
    os.replace(path + ".tmp", path)


def _is_transient(message):
    children = [child.tag for child in message if child.tag != "body"]
    has_body = message.find("body") is not None
    return not has_body and children and all(tag in TRANSIENT_SIGNALS for tag in children)


def _bounce(session, message, condition):
    error = element("message", {"type": "error", "id": message.get("id"),
                                 "from": message.get("to"), "to": session.full_jid})
    for child in message:
        error.append(child)
    error.append(error_element(condition))
    session.send(error)


@registry.message
def route_chat(session, message):
    kind = message.get("type") or "normal"
    if kind not in ("chat", "normal"):
        return False
    server = session.server
    user = _user_of(server, message.get("to"))
    if user is None:
        return False  # rooms and other hosts are not ours
    if server.accounts.get(user) is None:
        _bounce(session, message, "service-unavailable")
        return True
    message.set("from", session.full_jid)
    message.set("to", f"{user}@{server.address}")
    receiver = server.sessions.get(f"{user}@{server.address}")
    if message.get("id"):
        _awaiting_receipt[(f"{user}@{server.address}", message.get("id"))].append(
            session.full_jid)
    if receiver is not None:
        message.set("to", receiver.full_jid)
        receiver.send(message)
    elif not _is_transient(message):
        _store_offline(server, user, message)
    return True


@registry.on_bound
def deliver_offline_soon(session):
    # After the answer that completes the login, which is still to be written.
    asyncio.get_running_loop().call_soon(_deliver_offline, session)


def _deliver_offline(session):
    if session.user is None:
        return
    path = _offline_path(session.server, session.user)
    try:
        with open(path, encoding="utf-8") as f:
            stored = json.load(f)
    except (OSError, ValueError):
        return
    os.remove(path)
    for text in stored:
        session.send_raw(text)  # addressed to the user's bare JID when it was kept


@registry.answer
def route_answer(session, iq):
    server = session.server
    if iq.get("to"):
        return _route_addressed(session, iq)
    if iq.get("type") != "result":
        return False
    senders = _awaiting_receipt.get((session.bare_jid, iq.get("id")))
    if not senders:
        return False
    sender = senders.popleft()
    if not senders:
        del _awaiting_receipt[(session.bare_jid, iq.get("id"))]
    if flag(server.accounts.get(session.user), "lose_receipts"):
        server.log(f"receipt {iq.get('id')} of {session.bare_jid} lost on purpose")
        return True
    target = server.sessions.get(bare(sender))
    if target is not None:
        iq.set("from", session.full_jid)
        iq.set("to", target.full_jid)
        target.send(iq)
    return True


def _route_addressed(session, iq):
    server = session.server
    user = _user_of(server, iq.get("to"))
    target = server.sessions.get(f"{user}@{server.address}") if user else None
    if target is None:
        return False
    iq.set("from", session.full_jid)
    iq.set("to", target.full_jid)
    target.send(iq)
    return True
