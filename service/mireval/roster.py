"""The roster: for now every account's roster is empty (the library waits for it at login)."""

from .handlers import registry
from .xmlstream import element

ROSTER_NS = "jabber:iq:roster"


@registry.iq("query", ROSTER_NS)
def answer_roster(session, iq, _child):
    if iq.get("type") == "get":
        session.send(session.iq_result(iq, [element("query", {"xmlns": ROSTER_NS})]))
    else:
        session.send(session.iq_error(iq, "not-allowed"))
