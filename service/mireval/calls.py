"""Call signalling between two users.

- A call request (`jingle` xmlns "j:r", in a chat message or an IQ set), the acceptance
  ("j:a"), the decline ("j:d") and the hang-up ("j:h", both IQ sets) go to the other party's
  session, stamped with the sender's address.
- A request that cannot ring comes back to the caller as its own request with the namespace
  changed, addressed as the caller addressed it (so `to` names the callee) and without `from`:
  "j:u" when the callee is no user of ours, "j:o" when the callee is not logged in, "j:v" when
  the callee's client announced a version older than calls need. A request in a chat message
  to an offline callee is also kept like a text (chat.py), so the callee sees it at its next
  login with the time it reached us, as a missed call.
- The other call signals for someone not logged in are lost, as the callers expect.
- The RTP relay ("rtpbridge." + domain) that a caller asks for when the two sides cannot
  reach each other is relay.py's; a hang-up or decline releases the relay pairs of the call
  it ends, delivered or not.
"""

from . import relay
from .handlers import registry
from .roster import user_of
from .xmlstream import element

REQUEST = "j:r"
PEER_SIGNALS = (REQUEST, "j:a", "j:d", "j:h")
CALL_ENDS = ("j:d", "j:h")
OFFLINE, NOT_A_USER, TOO_OLD = "j:o", "j:u", "j:v"
# The oldest client version that takes calls.
CALLS_SINCE = (2, 0)


def _version(text):
    """A dotted version as a tuple of numbers, or None when it is not one."""
    try:
        return tuple(int(part) for part in text.split("."))
    except (AttributeError, ValueError):
        return None


def _too_old(session) -> bool:
    version = _version(getattr(session, "client_version", None))
    return version is not None and version < CALLS_SINCE


def _refuse(session, callee, kind, request_id=None):
    """Returns the caller's request to it with the answer's namespace."""
    session.send(element("iq", {"type": "set", "id": request_id or "jc", "to": callee},
                         [element("jingle", {"xmlns": kind})]))


def _refusal(server, user, target):
    """Why a request to user (whose session is target, or None) cannot ring, or None."""
    if server.accounts.get(user) is None:
        return NOT_A_USER
    if target is None:
        return OFFLINE
    return TOO_OLD if _too_old(target) else None


@registry.message
def route_call_request(session, message):
    """A request in a chat message: answered here when it cannot ring; chat.py hands it over,
    or keeps it for an offline callee."""
    if message.get("type") not in ("chat", "normal", None) or message.find("jingle") is None:
        return False
    server = session.server
    user = user_of(server, message.get("to"))
    if user is None:
        return False
    refusal = _refusal(server, user, server.sessions.get(f"{user}@{server.address}"))
    if refusal is not None:
        _refuse(session, message.get("to"), refusal, message.get("id"))
    return refusal in (NOT_A_USER, TOO_OLD)


def route_call_signal(session, iq, child):
    server = session.server
    user = user_of(server, iq.get("to"))
    if user is None:
        return
    target = server.sessions.get(f"{user}@{server.address}")
    if child.get("xmlns") in CALL_ENDS:
        relay.release_call(session, iq.get("to"))
    if child.get("xmlns") == REQUEST:
        refusal = _refusal(server, user, target)
        if refusal is not None:
            _refuse(session, iq.get("to"), refusal, iq.get("id"))
            return
    if target is None:
        return  # lost, as a signal to someone not logged in is
    iq.set("from", session.full_jid)
    iq.set("to", target.full_jid)
    target.send(iq)


for _kind in PEER_SIGNALS:
    registry.iq("jingle", _kind)(route_call_signal)
