"""Stream management (XEP-0198, urn:xmpp:sm:3), acks only: a client logged in by SASL may ask
for it (<enable/>, offered among the stream features after the login); a header login has it
on from its header answer (sm='3'), both sides counting from there. Nothing of a stream is
resumed.

- Each side counts the stanzas (message, iq, presence) it handled of the other's since the
  start; <r/> asks the other side for its count, <a h='...'/> gives it.
- Our count of the client's stanzas is its proof that we took them: a text is counted once it
  went to its recipient's session or into the recipient's offline file, and our answer to <r/>
  waits until that file is synced to disk.
- The client's count of ours tells which messages it handled (stored, for a text). A message
  it never acknowledged before its stream ended is given to the `unacknowledged` hooks (chat.py
  keeps the texts for its next login). After sending messages we ask for the client's count.
- One client may leave at most limits.UNACKED_MESSAGES messages unacknowledged; its stream is
  closed with one more.
"""

import asyncio
import collections
import time

from . import limits
from .accounts import flag
from .xmlstream import element

SM_NS = "urn:xmpp:sm:3"
STANZAS_NS = "urn:ietf:params:xml:ns:xmpp-stanzas"
STANZA_TAGS = ("message", "iq", "presence")
_WRAP = 1 << 32


def is_stanza(tag: str) -> bool:
    return tag in STANZA_TAGS


class SentMessage:
    """A message sent to the client that it has not acknowledged yet."""

    __slots__ = ("number", "message", "sent_at")

    def __init__(self, number, message, sent_at):
        self.number = number
        self.message = message
        self.sent_at = sent_at


class StreamAcks:
    """The counts of one stream with acks on, and the messages awaiting the client's."""

    def __init__(self):
        self.handled = 0  # the client's stanzas we handled
        self.sent = 0  # our stanzas since <enabled/>
        self.unacked = collections.deque()  # SentMessage, oldest first
        self.asked = False  # our <r/> is unanswered

    def count_sent(self, stanza) -> None:
        """Counts a stanza written to the client; a message is kept until acknowledged."""
        self.sent = (self.sent + 1) % _WRAP
        if stanza is not None and stanza.tag == "message":
            self.unacked.append(SentMessage(self.sent, stanza, time.time()))

    def acknowledge(self, handled: int) -> None:
        """The client handled our stanzas up to its count `handled`."""
        while self.unacked and (handled - self.unacked[0].number) % _WRAP < _WRAP // 2:
            self.unacked.popleft()

    def take_unacknowledged(self) -> list:
        taken = list(self.unacked)
        self.unacked.clear()
        return taken


def on_element(session, stanza) -> None:
    """One of the client's stream-management elements."""
    name = stanza.tag
    if name == "enable":
        if not session.bound or session.acks is not None or not offered_to(session):
            session.send_raw(_failed())
            return
        session.turn_acks_on()
        session.send_raw(f"<enabled xmlns='{SM_NS}'/>")
    elif session.acks is None:
        return
    elif name == "r":
        # The count of the stanzas before it, given after what they scheduled (the offline
        # file's sync).
        asyncio.get_running_loop().call_soon(_answer, session, session.acks.handled)
    elif name == "a":
        try:
            handled = int(stanza.get("h") or "")
        except ValueError:
            session.stream_error("policy-violation")
            return
        session.acks.asked = False
        session.acks.acknowledge(handled % _WRAP)
        if session.acks.unacked:
            ask_soon(session)


def after_sending(session) -> None:
    """A message went to the client: its count is asked for soon; one that leaves too many
    unacknowledged is cut off."""
    acks = session.acks
    if len(acks.unacked) > limits.UNACKED_MESSAGES:
        session.server.log(f"{session.bare_jid} acknowledges nothing of {len(acks.unacked)} "
                           "messages: closed")
        session.stream_error("policy-violation")
        return
    ask_soon(session)


def ask_soon(session) -> None:
    if not session.acks.asked:
        session.acks.asked = True
        asyncio.get_running_loop().call_soon(_ask, session)


def _ask(session) -> None:
    session.send_raw(f"<r xmlns='{SM_NS}'/>")


def _answer(session, handled) -> None:
    session.send_raw(f"<a xmlns='{SM_NS}' h='{handled}'/>")


def _failed() -> str:
    return f"<failed xmlns='{SM_NS}'><unexpected-request xmlns='{STANZAS_NS}'/></failed>"


def feature():
    return element("sm", {"xmlns": SM_NS})


def offered_to(session) -> bool:
    """Whether the session's account is offered acks (an operator may switch them off)."""
    return not flag(session.server.accounts.get(session.user), "no_acks")
