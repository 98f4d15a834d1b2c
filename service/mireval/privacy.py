"""Privacy lists (XEP-0016): each account's named lists and its default list, which the
service applies to every stanza another user sends to the account. Only items of type "jid"
are matched; an item without stanza kinds covers every kind. An account keeps at most
limits.PRIVACY_LISTS lists of at most limits.PRIVACY_ITEMS items each.

The lists are rows of the service's database, an item a row: the default list's verdict on a
sender is one look-up by its address, however long the list."""

from . import limits
from .fields import is_number
from .handlers import registry
from .roster import bare
from .xmlstream import element

PRIVACY_NS = "jabber:iq:privacy"
KINDS = ("message", "presence-in", "presence-out", "iq")


def kind_mask(kinds) -> int:
    """The stanza kinds of an item as bits (0: every kind)."""
    return sum(1 << KINDS.index(kind) for kind in set(kinds))


def read_items(list_element):
    items = []
    for item in list_element.findall("item"):
        order = item.get("order", "")
        if item.get("action") not in ("allow", "deny") or not is_number(order):
            return None
        items.append({"type": item.get("type"), "value": item.get("value"),
                      "action": item.get("action"), "order": int(order),
                      "kinds": [child.tag for child in item if child.tag in KINDS]})
    return sorted(items, key=lambda entry: entry["order"])


def list_element(name: str, items):
    children = []
    for entry in items:
        attrs = {"type": entry["type"], "value": entry["value"], "action": entry["action"],
                 "order": entry["order"]}
        children.append(element("item", attrs, [element(kind) for kind in entry["kinds"]]))
    return element("list", {"name": name}, children)


def list_names(server, owner: str) -> list:
    return [name for name, in server.db.all(
        "SELECT name FROM privacy_lists WHERE owner = ? ORDER BY name", (owner,))]


def default_of(server, owner: str):
    return server.db.value("SELECT list FROM privacy_defaults WHERE owner = ?", (owner,))


def items_of(server, owner: str, name: str):
    """The items of the owner's list of that name, in order; None when there is no such list."""
    if server.db.one("SELECT 1 FROM privacy_lists WHERE owner = ? AND name = ?",
                     (owner, name)) is None:
        return None
    return [{"type": kind, "value": value, "action": action, "order": order,
             "kinds": kinds.split()} for kind, value, action, order, kinds in server.db.all(
        "SELECT type, value, action, ord, kinds FROM privacy_items WHERE owner = ? AND "
        "list = ? ORDER BY position", (owner, name))]


def put_list(server, owner: str, name: str, items):
    """Stores the owner's list (replacing one of that name) with its items in order."""
    with server.db.write():
        server.db.run("INSERT OR IGNORE INTO privacy_lists (owner, name) VALUES (?, ?)",
                      (owner, name))
        server.db.run("DELETE FROM privacy_items WHERE owner = ? AND list = ?", (owner, name))
        server.db.run_many(
            "INSERT INTO privacy_items (owner, list, position, type, value, value_key, action, "
            "ord, kinds, kind_mask) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?)",
            [(owner, name, position, entry["type"], entry["value"],
              (entry["value"] or "").lower(), entry["action"], entry["order"],
              " ".join(entry["kinds"]), kind_mask(entry["kinds"]))
             for position, entry in enumerate(items)])


def drop_list(server, owner: str, name: str) -> bool:
    """Removes the owner's list (and its choice as default); False when there is none."""
    with server.db.write():
        if not server.db.run("DELETE FROM privacy_lists WHERE owner = ? AND name = ?",
                             (owner, name)):
            return False
        server.db.run("DELETE FROM privacy_items WHERE owner = ? AND list = ?", (owner, name))
        server.db.run("DELETE FROM privacy_defaults WHERE owner = ? AND list = ?", (owner, name))
    return True


# The action of the first item of the owner's default list that matches one of the senders
# for stanzas of the kinds in the mask (SQL expressions each).
_VERDICT = ("SELECT i.action FROM privacy_defaults d JOIN privacy_items i ON i.owner = d.owner "
            "AND i.list = d.list WHERE d.owner = {owner} AND i.type = 'jid' AND i.value_key IN "
            "({senders}) AND (i.kind_mask = 0 OR i.kind_mask & {mask} != 0) ORDER BY i.position "
            "LIMIT 1")


def blocks(server, owner: str, sender: str, kind: str) -> bool:
    """Whether the owner's default list denies stanzas of that kind from sender."""
    action = server.db.value(_VERDICT.format(owner="?", senders="?, ?", mask="?"),
                             (owner, sender.lower(), bare(sender).lower(), kind_mask([kind])))
    return action == "deny"


def takes_messages_sql(owner: str, sender: str) -> str:
    """An SQL condition: the default list of the account owner does not deny messages from the
    bare address sender (owner and sender: SQL expressions, sender in lower case)."""
    verdict = _VERDICT.format(owner=owner, senders=sender, mask=kind_mask(["message"]))
    return f"({verdict}) IS NOT 'deny'"


@registry.delivery_filter
def withhold_denied(server, owner, stanza):
    sender = stanza.get("from") or ""
    if "@" not in sender or bare(sender) == owner:
        return False  # the service's own stanzas and the account's own are never withheld
    if stanza.tag == "message":
        kind = "message"
    elif stanza.tag == "presence":
        kind = "presence-in"
    elif stanza.tag == "iq" and stanza.get("type") in ("get", "set"):
        kind = "iq"
    else:
        return False
    return blocks(server, owner, sender, kind)


@registry.iq("query", PRIVACY_NS)
def answer_privacy(session, iq, query):
    children = list(query)
    if iq.get("type") == "get":
        answer_get(session, iq, children)
        return
    if len(children) != 1:
        session.send(session.iq_error(iq, "bad-request", "modify"))
        return
    child = children[0]
    name = child.get("name")
    if child.tag == "list" and name:
        store_list(session, iq, name, child)
    elif child.tag in ("default", "active"):
        choose_list(session, iq, child.tag, name)
    else:
        session.send(session.iq_error(iq, "bad-request", "modify"))


def answer_get(session, iq, children):
    server, owner = session.server, session.bare_jid
    if not children:
        names = [element("list", {"name": name}) for name in list_names(server, owner)]
        chosen = default_of(server, owner)
        default = [element("default", {"name": chosen})] if chosen else []
        session.send(session.iq_result(iq, [element("query", {"xmlns": PRIVACY_NS},
                                                    default + names)]))
        return
    name = children[0].get("name")
    items = items_of(server, owner, name) if len(children) == 1 and name else None
    if items is None:
        session.send(session.iq_error(iq, "item-not-found"))
        return
    wanted = list_element(name, items)
    session.send(session.iq_result(iq, [element("query", {"xmlns": PRIVACY_NS}, [wanted])]))


def store_list(session, iq, name, child):
    server, owner = session.server, session.bare_jid
    if not len(child):
        if not drop_list(server, owner, name):
            session.send(session.iq_error(iq, "item-not-found"))
            return
        session.send(session.iq_result(iq))
        return
    items = read_items(child)
    if items is None:
        session.send(session.iq_error(iq, "bad-request", "modify"))
        return
    if len(items) > limits.PRIVACY_ITEMS:
        server.log(f"privacy list of {session.user} refused: {len(items)} items")
        session.send(session.iq_error(iq, "resource-constraint", "wait"))
        return
    if name not in list_names(server, owner) and \
            len(list_names(server, owner)) >= limits.PRIVACY_LISTS:
        server.log(f"{session.user} may keep no more privacy lists")
        session.send(session.iq_error(iq, "resource-constraint", "wait"))
        return
    put_list(server, owner, name, items)
    session.send(session.iq_result(iq))


def choose_list(session, iq, which, name):
    server, owner = session.server, session.bare_jid
    if name and items_of(server, owner, name) is None:
        session.send(session.iq_error(iq, "item-not-found"))
        return
    if which == "default":
        if name:
            server.db.run("INSERT OR REPLACE INTO privacy_defaults (owner, list) VALUES (?, ?)",
                          (owner, name))
        else:
            server.db.run("DELETE FROM privacy_defaults WHERE owner = ?", (owner,))
    session.send(session.iq_result(iq))
