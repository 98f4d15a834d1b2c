"""Rosters, presence subscriptions and presence.

Each account's roster maps a contact's bare JID to {name, subscription, ask}. Subscription
presences change both rosters as RFC 6121 describes, with these choices of ours:
- "subscribed" counts only while the contact's request is pending;
- a "subscribe" to a contact that already receives our presence is answered "subscribed" by
  the service and not passed on;
- removing a roster item that has a subscription first pushes the item with
  subscription "none" and ask "unsubscribe", which is how the client learns that the
  friendship ends by its own removal.
Requests to an account that is offline wait until it sends its first presence.
An account keeps at most limits.ROSTER_ITEMS contacts; a contact beyond that, or one whose
address or name is longer than an address part may be, is not added (an IQ is refused).
"""

from . import limits
from .handlers import registry
from .jsonstore import store_of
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


def rosters(server) -> dict:
    return store_of(server, "rosters.json").data


def pending_requests(server) -> dict:
    return store_of(server, "subscription-requests.json").data


@registry.on_start
def read_stores(server):
    rosters(server)
    pending_requests(server)


def save(server):
    store_of(server, "rosters.json").save()
    store_of(server, "subscription-requests.json").save()


def roster_of(server, owner: str) -> dict:
    return rosters(server).setdefault(owner, {})


def refusal_of_new(server, owner: str, contact: str, name=""):
    """Why owner may not add contact (named name) to its roster: None when it may, or holds
    the contact already, else the stanza error condition."""
    local, _, domain = contact.partition("@")
    if not all(0 < len(part.encode("utf-8")) <= limits.ROSTER_TEXT_BYTES
               for part in (local, domain)) or \
            len(name.encode("utf-8")) > limits.ROSTER_TEXT_BYTES:
        return "bad-request"
    items = roster_of(server, owner)
    if contact not in items and len(items) >= limits.ROSTER_ITEMS:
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
    item = roster_of(server, owner).get(contact)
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
        push(server, owner, contact, item)


def subscription_of(server, owner: str, contact: str) -> str:
    item = roster_of(server, owner).get(contact)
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
    items = roster_of(server, user)
    item = items.setdefault(contact, {"subscription": "none"})
    if item["subscription"] in ("none", "from"):
        change_item(server, user, contact, ask="subscribe")
    if subscription_of(server, contact, user) in ("from", "both"):
        change_item(server, user, contact, subscription=with_to(item["subscription"]), ask=None)
        deliver(server, user, subscription_presence("subscribed", contact, user))
        return
    pending_requests(server).setdefault(contact, {})[user] = status or ""
    deliver(server, contact, subscription_presence("subscribe", user, contact, status))


def subscribed(server, user: str, contact: str):
    if pending_requests(server).get(user, {}).pop(contact, None) is None:
        return
    items = roster_of(server, user)
    if contact not in items:
        items[contact] = {"subscription": "from"}
        push(server, user, contact, items[contact])
    else:
        change_item(server, user, contact, subscription=with_from(items[contact]["subscription"]))
    theirs = roster_of(server, contact).get(user)
    if theirs is not None:
        change_item(server, contact, user, subscription=with_to(theirs["subscription"]), ask=None)
    deliver(server, contact, subscription_presence("subscribed", user, contact))
    send_current_presence(server, user, contact)


def unsubscribed(server, user: str, contact: str):
    pending_requests(server).get(user, {}).pop(contact, None)
    mine = roster_of(server, user).get(contact)
    if mine is not None:
        change_item(server, user, contact, subscription=without_from(mine["subscription"]))
    theirs = roster_of(server, contact).get(user)
    if theirs is not None:
        change_item(server, contact, user, subscription=without_to(theirs["subscription"]),
                    ask=None)
    deliver(server, contact, subscription_presence("unsubscribed", user, contact))
    deliver(server, contact, element("presence", {"type": "unavailable", "from": user,
                                                  "to": contact}))


def unsubscribe(server, user: str, contact: str):
    mine = roster_of(server, user).get(contact)
    if mine is not None:
        change_item(server, user, contact, subscription=without_to(mine["subscription"]),
                    ask=None)
    pending_requests(server).get(contact, {}).pop(user, None)
    theirs = roster_of(server, contact).get(user)
    if theirs is not None:
        change_item(server, contact, user, subscription=without_from(theirs["subscription"]))
    deliver(server, contact, subscription_presence("unsubscribe", user, contact))


def remove_item(server, user: str, contact: str) -> bool:
    item = roster_of(server, user).get(contact)
    if item is None:
        return False
    if item["subscription"] != "none" or item.get("ask"):
        push(server, user, contact, {"subscription": "none", "ask": "unsubscribe",
                                     "name": item.get("name")})
    if item["subscription"] in ("from", "both"):
        unsubscribed(server, user, contact)
    if item["subscription"] in ("to", "both") or item.get("ask") == "subscribe":
        unsubscribe(server, user, contact)
    roster_of(server, user).pop(contact, None)
    pending_requests(server).get(user, {}).pop(contact, None)
    push(server, user, contact, None)
    return True


# -- the roster protocol -------------------------------------------------------------------

@registry.iq("query", ROSTER_NS)
def answer_roster(session, iq, query):
    server = session.server
    if iq.get("type") == "get":
        items = [item_element(contact, item)
                 for contact, item in sorted(roster_of(server, session.bare_jid).items())]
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
            save(server)
            return
    else:
        refused = refusal_of_new(server, session.bare_jid, contact, pushed[0].get("name") or "")
        if refused is not None:
            session.send(session.iq_error(iq, refused, "modify" if refused == "bad-request"
                                          else "wait"))
            return
        item = roster_of(server, session.bare_jid).setdefault(contact, {"subscription": "none"})
        item["name"] = pushed[0].get("name") or ""
        push(server, session.bare_jid, contact, item)
    save(server)
    session.send(session.iq_result(iq))


# -- presence ------------------------------------------------------------------------------

def last_presences(server) -> dict:
    return server.__dict__.setdefault("_presences", {})  # bare JID -> last available presence


def subscribers(server, user: str):
    return [contact for contact, item in roster_of(server, user).items()
            if item["subscription"] in ("from", "both")]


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
    for contact, item in roster_of(server, session.bare_jid).items():
        current = last_presences(server).get(contact)
        if item["subscription"] in ("to", "both") and current is not None:
            session.send(copy_presence(current, current.get("from"), session.full_jid))
    for requester, status in pending_requests(server).get(session.bare_jid, {}).items():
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
            {"subscribe": lambda: subscribe(server, session.bare_jid, to, status),
             "subscribed": lambda: subscribed(server, session.bare_jid, to),
             "unsubscribe": lambda: unsubscribe(server, session.bare_jid, to),
             "unsubscribed": lambda: unsubscribed(server, session.bare_jid, to)}[kind]()
            save(server)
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
