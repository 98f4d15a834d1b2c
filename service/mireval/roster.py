"""Rosters, presence subscriptions and presence.

Each account's roster maps a contact's bare JID to {name, subscription, ask}. Subscription
presences change both rosters as RFC 6121 describes, with these choices of ours:
- "subscribed" counts only while the contact's request is pending;
- a "subscribe" to a contact that already receives our presence is answered "subscribed" by
  the service and not passed on;
- so is a "subscribe" to a contact that asked for our presence and has it: a friendship goes
  both ways, and the contact's client would take the request at once (it may be away);
- removing a roster item that has a subscription first pushes the item with
  subscription "none" and ask "unsubscribe", which is how the client learns that the
  friendship ends by its own removal.
Requests to an account that is offline wait until it sends its first presence; a request's
status text is kept to its first limits.STATUS_TEXT_BYTES bytes.
An account keeps at most limits.ROSTER_ITEMS contacts; a contact beyond that, or one whose
address or name is longer than an address part may be, is not added (an IQ is refused).
Roster items and waiting requests are rows of the service's database: both sides of a change
are written in the transaction of the stanza that made it.
"""

from . import limits
from .handlers import registry
from .xmlstream import element

ROSTER_NS = "jabber:iq:roster"
VCARD_UPDATE_NS = "vcard-temp:x:update"
SUBSCRIPTIONS = ("subscribe", "subscribed", "unsubscribe", "unsubscribed")


def bare(jid: str) -> str:
    return (jid or "").split("/", 1)[0]


def user_of(server, jid):
    """The phone number of a user address on this service, else None."""
    user, at, domain = bare(jid).partition("@")
    if not at or domain != server.address or not user:
        return None
    return user


def item_of(server, owner: str, contact: str):
    """The owner's roster item of contact ({name, subscription, ask}), or None."""
    row = server.db.one("SELECT name, subscription, ask FROM roster WHERE owner = ? AND "
                        "contact = ?", (owner, contact))
    return None if row is None else _item(*row)


def _item(name, subscription, ask) -> dict:
    item = {"name": name, "subscription": subscription}
    if ask is not None:
        item["ask"] = ask
    return item


def items_of(server, owner: str) -> list:
    """(contact, item) of the owner's roster, by contact."""
    return [(contact, _item(name, subscription, ask)) for contact, name, subscription, ask in
            server.db.all("SELECT contact, name, subscription, ask FROM roster WHERE owner = ? "
                          "ORDER BY contact", (owner,))]


def put_item(server, owner: str, contact: str, item: dict):
    server.db.run("INSERT OR REPLACE INTO roster (owner, contact, name, subscription, ask) "
                  "VALUES (?, ?, ?, ?, ?)", (owner, contact, item.get("name") or "",
                                             item["subscription"], item.get("ask")))


def drop_item(server, owner: str, contact: str):
    server.db.run("DELETE FROM roster WHERE owner = ? AND contact = ?", (owner, contact))


def add_request(server, receiver: str, requester: str, status: str):
    """requester waits for receiver's answer (a request asked again keeps its place)."""
    server.db.run("INSERT INTO requests (receiver, requester, status) VALUES (?, ?, ?) "
                  "ON CONFLICT (receiver, requester) DO UPDATE SET status = excluded.status",
                  (receiver, requester, status))


def take_request(server, receiver: str, requester: str):
    """Forgets requester's request to receiver; its status text, or None when there was none."""
    status = server.db.value("SELECT status FROM requests WHERE receiver = ? AND "
                             "requester = ?", (receiver, requester))
    if status is not None:
        server.db.run("DELETE FROM requests WHERE receiver = ? AND requester = ?",
                      (receiver, requester))
    return status


def requests_for(server, receiver: str) -> list:
    """(requester, status) of the requests waiting for receiver, oldest first."""
    return server.db.all("SELECT requester, status FROM requests WHERE receiver = ? "
                         "ORDER BY rowid", (receiver,))


def status_text(status):
    """A subscription request's status text, cut to limits.STATUS_TEXT_BYTES bytes."""
    if not status:
        return status
    return status.encode("utf-8")[:limits.STATUS_TEXT_BYTES].decode("utf-8", "ignore")


def refusal_of_new(server, owner: str, contact: str, name=""):
    """Why owner may not add contact (named name) to its roster: None when it may, or holds
    the contact already, else the stanza error condition."""
    local, _, domain = contact.partition("@")
    if not all(0 < len(part.encode("utf-8")) <= limits.ROSTER_TEXT_BYTES
               for part in (local, domain)) or \
            len(name.encode("utf-8")) > limits.ROSTER_TEXT_BYTES:
        return "bad-request"
    if item_of(server, owner, contact) is None and server.db.value(
            "SELECT COUNT(*) FROM roster WHERE owner = ?", (owner,)) >= limits.ROSTER_ITEMS:
        server.log(f"roster of {owner} takes no more contacts")
        return "resource-constraint"
    return None


def deliver(server, to: str, stanza):
    """Sends a stanza to the account to (bare JID) when it is logged in."""
    session = server.sessions.get(bare(to))
    if session is not None:
        session.send(stanza)


def item_element(contact: str, item) -> element:
    attrs = {"jid": contact}
    if item is None:
        attrs["subscription"] = "remove"
    else:
        attrs.update(name=item.get("name") or None, subscription=item["subscription"],
                     ask=item.get("ask"))
    return element("item", attrs)


def push(server, owner: str, contact: str, item):
    """A roster push of one item (None: its removal) to the owner's session."""
    session = server.sessions.get(owner)
    if session is None:
        return
    query = element("query", {"xmlns": ROSTER_NS}, [item_element(contact, item)])
    session.send(element("iq", {"type": "set", "id": f"push{id(query):x}",
                                "to": session.full_jid}, [query]))


def change_item(server, owner: str, contact: str, subscription=None, ask=False):
    """Sets the subscription (and the ask value, None clears it) of an existing item and pushes
    it when it changed."""
    item = item_of(server, owner, contact)
    if item is None:
        return
    before = dict(item)
    if subscription is not None:
        item["subscription"] = subscription
    if ask is not False:
        if ask is None:
            item.pop("ask", None)
        else:
            item["ask"] = ask
    if item != before:
        put_item(server, owner, contact, item)
        push(server, owner, contact, item)


def subscription_of(server, owner: str, contact: str) -> str:
    item = item_of(server, owner, contact)
    return item["subscription"] if item else "none"


def with_from(value: str) -> str:
    return {"none": "from", "to": "both"}.get(value, value)


def with_to(value: str) -> str:
    return {"none": "to", "from": "both"}.get(value, value)


def without_from(value: str) -> str:
    return {"from": "none", "both": "to"}.get(value, value)


def without_to(value: str) -> str:
    return {"to": "none", "both": "from"}.get(value, value)


def subscription_presence(kind: str, sender: str, to: str, status=None):
    children = [element("status", text=status)] if status else []
    return element("presence", {"type": kind, "from": sender, "to": to}, children)


# -- subscription presences sent by user to contact ----------------------------------------

def subscribe(server, user: str, contact: str, status):
    """user asks contact for its presence; the stanza error condition when the request is
    dropped (see refusal_of_new), else None."""
    refused = refusal_of_new(server, user, contact)
    if refused is not None:
        server.log(f"subscription of {user} to {contact[:60]!r} dropped: {refused}")
        return refused
    status = status_text(status)
    item = item_of(server, user, contact)
    if item is None:
        item = {"subscription": "none"}
        put_item(server, user, contact, item)
    if item["subscription"] in ("none", "from"):
        change_item(server, user, contact, ask="subscribe")
    if subscription_of(server, contact, user) in ("from", "both"):
        change_item(server, user, contact, subscription=with_to(item["subscription"]), ask=None)
        deliver(server, user, subscription_presence("subscribed", contact, user))
        return None
    add_request(server, contact, user, status or "")
    if subscription_of(server, contact, user) == "to":
        # The contact asked for the user's presence and has it: its client takes the user's
        # request back at once, as a friendship goes both ways. The service answers for it, so
        # that the friendship is whole without waiting for the contact's next session.
        subscribed(server, contact, user)
        return None
    deliver(server, contact, subscription_presence("subscribe", user, contact, status))
    return None


def subscribed(server, user: str, contact: str):
    if take_request(server, user, contact) is None:
        return
    item = item_of(server, user, contact)
    if item is None:
        item = {"subscription": "from"}
        put_item(server, user, contact, item)
        push(server, user, contact, item)
    else:
        change_item(server, user, contact, subscription=with_from(item["subscription"]))
    theirs = item_of(server, contact, user)
    if theirs is not None:
        change_item(server, contact, user, subscription=with_to(theirs["subscription"]), ask=None)
    deliver(server, contact, subscription_presence("subscribed", user, contact))
    send_current_presence(server, user, contact)


def unsubscribed(server, user: str, contact: str):
    take_request(server, user, contact)
    mine = item_of(server, user, contact)
    if mine is not None:
        change_item(server, user, contact, subscription=without_from(mine["subscription"]))
    theirs = item_of(server, contact, user)
    if theirs is not None:
        change_item(server, contact, user, subscription=without_to(theirs["subscription"]),
                    ask=None)
    deliver(server, contact, subscription_presence("unsubscribed", user, contact))
    deliver(server, contact, element("presence", {"type": "unavailable", "from": user,
                                                  "to": contact}))


def unsubscribe(server, user: str, contact: str):
    mine = item_of(server, user, contact)
    if mine is not None:
        change_item(server, user, contact, subscription=without_to(mine["subscription"]),
                    ask=None)
    take_request(server, contact, user)
    theirs = item_of(server, contact, user)
    if theirs is not None:
        change_item(server, contact, user, subscription=without_from(theirs["subscription"]))
    deliver(server, contact, subscription_presence("unsubscribe", user, contact))


def remove_item(server, user: str, contact: str) -> bool:
    item = item_of(server, user, contact)
    if item is None:
        return False
    if item["subscription"] != "none" or item.get("ask"):
        push(server, user, contact, {"subscription": "none", "ask": "unsubscribe",
                                     "name": item.get("name")})
    if item["subscription"] in ("from", "both"):
        unsubscribed(server, user, contact)
    if item["subscription"] in ("to", "both") or item.get("ask") == "subscribe":
        unsubscribe(server, user, contact)
    drop_item(server, user, contact)
    take_request(server, user, contact)
    push(server, user, contact, None)
    return True


# -- the roster protocol -------------------------------------------------------------------

@registry.iq("query", ROSTER_NS)
def answer_roster(session, iq, query):
    server = session.server
    if iq.get("type") == "get":
        items = [item_element(contact, item) for contact, item in items_of(server,
                                                                           session.bare_jid)]
        session.send(session.iq_result(iq, [element("query", {"xmlns": ROSTER_NS}, items)]))
        return
    pushed = query.findall("item")
    contact = bare(pushed[0].get("jid")) if len(pushed) == 1 else ""
    if not contact or "@" not in contact or contact == session.bare_jid:
        session.send(session.iq_error(iq, "bad-request", "modify"))
        return
    if pushed[0].get("subscription") == "remove":
        if not remove_item(server, session.bare_jid, contact):
            session.send(session.iq_error(iq, "item-not-found"))
            return
    else:
        refused = refusal_of_new(server, session.bare_jid, contact, pushed[0].get("name") or "")
        if refused is not None:
            session.send(session.iq_error(iq, refused, "modify" if refused == "bad-request"
                                          else "wait"))
            return
        item = item_of(server, session.bare_jid, contact) or {"subscription": "none"}
        item["name"] = pushed[0].get("name") or ""
        put_item(server, session.bare_jid, contact, item)
        push(server, session.bare_jid, contact, item)
    session.send(session.iq_result(iq))


# -- presence ------------------------------------------------------------------------------

def last_presences(server) -> dict:
    return server.__dict__.setdefault("_presences", {})  # bare JID -> last available presence


def subscribers(server, user: str):
    return [contact for contact, in server.db.all(
        "SELECT contact FROM roster WHERE owner = ? AND subscription IN ('from', 'both')",
        (user,))]


def copy_presence(stanza, sender: str, to: str):
    copy = element("presence", {k: v for k, v in stanza.attrib.items() if k not in ("from", "to")})
    copy.set("from", sender)
    copy.set("to", to)
    copy.extend(list(stanza))
    return copy


def send_current_presence(server, user: str, contact: str):
    current = last_presences(server).get(user)
    if current is not None:
        deliver(server, contact, copy_presence(current, current.get("from"), contact))


def broadcast(server, session, stanza):
    for contact in subscribers(server, session.bare_jid):
        deliver(server, contact, copy_presence(stanza, session.full_jid, contact))


def initial_presence(server, session):
    """What a session receives with its first presence: its contacts' presence and the
    subscription requests that waited for it."""
    for contact, in server.db.all("SELECT contact FROM roster WHERE owner = ? AND "
                                  "subscription IN ('to', 'both')", (session.bare_jid,)):
        current = last_presences(server).get(contact)
        if current is not None:
            session.send(copy_presence(current, current.get("from"), session.full_jid))
    for requester, status in requests_for(server, session.bare_jid):
        session.send(subscription_presence("subscribe", requester, session.bare_jid, status))


@registry.presence
def handle_presence(session, stanza):
    server = session.server
    kind = stanza.get("type")
    to = bare(stanza.get("to"))
    if to and to.rpartition("@")[2] != session.domain:
        return False  # presence to another host (rooms) is another area's
    if kind in SUBSCRIPTIONS:
        if "@" in to and to != session.bare_jid:
            status = stanza.findtext("status")
            refused = {"subscribe": lambda: subscribe(server, session.bare_jid, to, status),
                       "subscribed": lambda: subscribed(server, session.bare_jid, to),
                       "unsubscribe": lambda: unsubscribe(server, session.bare_jid, to),
                       "unsubscribed": lambda: unsubscribed(server, session.bare_jid, to)}[kind]()
            if refused is not None:  # the request is not kept: its sender hears so
                session.send(session.message_error(
                    stanza, refused, "modify" if refused == "bad-request" else "wait"))
        return True
    if kind not in (None, "unavailable"):
        return True  # probes and errors: nothing to do
    if to and "@" in to:
        deliver(server, to, copy_presence(stanza, session.full_jid, to))
        return True
    if to:
        # Presence to the service itself: only the announcement of a new vCard is passed on.
        if stanza.find(f"x[@xmlns='{VCARD_UPDATE_NS}']") is not None:
            broadcast(server, session, stanza)
        return True
    first = kind is None and session.bare_jid not in last_presences(server)
    if kind is None:
        last_presences(server)[session.bare_jid] = copy_presence(stanza, session.full_jid, "")
    else:
        last_presences(server).pop(session.bare_jid, None)
    broadcast(server, session, stanza)
    if first:
        initial_presence(server, session)
    return True


@registry.on_closed
def announce_departure(session):
    server = session.server
    if last_presences(server).pop(session.bare_jid, None) is not None:
        broadcast(server, session, element("presence", {"type": "unavailable"}))
