"""Privacy lists (XEP-0016): each account's named lists and its default list, which the
service applies to every stanza another user sends to the account. Only items of type "jid"
are matched; an item without stanza kinds covers every kind. An account keeps at most
limits.PRIVACY_LISTS lists."""

from . import limits
from .fields import is_number
from .handlers import registry
from .jsonstore import store_of
from .roster import bare
from .xmlstream import element

PRIVACY_NS = "jabber:iq:privacy"
KINDS = ("message", "presence-in", "presence-out", "iq")


def accounts(server) -> dict:
    return store_of(server, "privacy.json").data


registry.on_start(accounts)


def settings_of(server, owner: str) -> dict:
    return accounts(server).setdefault(owner, {"lists": {}, "default": None})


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


def blocks(server, owner: str, sender: str, kind: str) -> bool:
    """Whether the owner's default list denies stanzas of that kind from sender."""
    settings = accounts(server).get(owner)
    if not settings or not settings.get("default"):
        return False
    for entry in settings["lists"].get(settings["default"], []):
        if entry["type"] != "jid" or entry["kinds"] and kind not in entry["kinds"]:
            continue
        if (entry["value"] or "").lower() in (sender.lower(), bare(sender).lower()):
            return entry["action"] == "deny"
    return False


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
    server = session.server
    settings = settings_of(server, session.bare_jid)
    children = list(query)
    if iq.get("type") == "get":
        answer_get(session, iq, settings, children)
        return
    if len(children) != 1:
        session.send(session.iq_error(iq, "bad-request", "modify"))
        return
    child = children[0]
    name = child.get("name")
    if child.tag == "list" and name:
        store_list(session, iq, settings, name, child)
    elif child.tag in ("default", "active"):
        choose_list(session, iq, settings, child.tag, name)
    else:
        session.send(session.iq_error(iq, "bad-request", "modify"))
        return
    store_of(server, "privacy.json").save()


def answer_get(session, iq, settings, children):
    if not children:
        names = [element("list", {"name": name}) for name in sorted(settings["lists"])]
        default = [element("default", {"name": settings["default"]})] if settings["default"] else []
        session.send(session.iq_result(iq, [element("query", {"xmlns": PRIVACY_NS},
                                                    default + names)]))
        return
    name = children[0].get("name")
    if len(children) != 1 or name not in settings["lists"]:
        session.send(session.iq_error(iq, "item-not-found"))
        return
    wanted = list_element(name, settings["lists"][name])
    session.send(session.iq_result(iq, [element("query", {"xmlns": PRIVACY_NS}, [wanted])]))


def store_list(session, iq, settings, name, child):
    if not len(child):
        if settings["lists"].pop(name, None) is None:
            session.send(session.iq_error(iq, "item-not-found"))
            return
        if settings["default"] == name:
            settings["default"] = None
        session.send(session.iq_result(iq))
        return
    items = read_items(child)
    if items is None:
        session.send(session.iq_error(iq, "bad-request", "modify"))
        return
    if name not in settings["lists"] and len(settings["lists"]) >= limits.PRIVACY_LISTS:
        session.server.log(f"{session.user} may keep no more privacy lists")
        session.send(session.iq_error(iq, "resource-constraint", "wait"))
        return
    settings["lists"][name] = items
    session.send(session.iq_result(iq))


def choose_list(session, iq, settings, which, name):
    if name and name not in settings["lists"]:
        session.send(session.iq_error(iq, "item-not-found"))
        return
    if which == "default":
        settings["default"] = name or None
    session.send(session.iq_result(iq))
