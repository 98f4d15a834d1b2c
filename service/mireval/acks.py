"""Stream management (XEP-0198, urn:xmpp:sm:3), acks only: a client logged in by SASL may ask
for it (<enable/>, offered among the stream features after the login); a header login has it
on from its header answer (sm='3'), both sides counting from there. Nothing of a stream is
resumed.

- Each side counts the stanzas (message, iq, presence) it handled of the other's since the
  start; <r/> asks the other side for its count, <a h='...'/> gives it.
- Our count of the client's stanzas is its proof that we took them: a text is counted once it
  is kept where it waits for its recipient (chat.py), and our answer to <r/> waits until what
  must survive a crash of the machine is synced to disk.
- The client's count of ours tells which messages it handled (stored, for a text). A message
  waiting for that count is held as its number, its size and what the area that sent it keeps
  of it elsewhere (a text's row in the database), never as the message itself; the areas hear
  which of theirs the client acknowledged (`acknowledged` hooks) and which it never did before
  its stream ended (`unacknowledged` hooks). After sending messages we ask for the client's
  count.
- One client may leave at most limits.UNACKED_MESSAGES messages, or limits.UNACKED_BYTES bytes
  of them, unacknowledged; one more closes its stream. Messages handed to it again from what
  waits for it already (its backlog at a login) add to neither.
"""

import asyncio
import collections

from . import limits
from .accounts import flag
from .handlers import registry
from .xmlstream import element

SM_NS = "urn:xmpp:sm:3"
STANZAS_NS = "urn:ietf:params:xml:ns:xmpp-stanzas"
STANZA_TAGS = ("message", "iq", "presence")
_WRAP = 1 << 32


def is_stanza(tag: str) -> bool:
    return tag in STANZA_TAGS


class SentMessage:
    """A message sent to the client that it has not acknowledged yet."""

    __slots__ = ("number", "size", "kept")

    def __init__(self, number, size, kept):
        self.number = number
        self.size = size  # its bytes, when they count against the stream's bound, else 0
        self.kept = kept  # what the area that sent it keeps of it (None: nothing)


class StreamAcks:
    """The counts of one stream with acks on, and the messages awaiting the client's."""

    def __init__(self):
        self.handled = 0  # the client's stanzas we handled
        self.sent = 0  # our stanzas since <enabled/>
        self.unacked = collections.deque()  # SentMessage, oldest first
        self.counted = 0  # messages of `unacked` that count against the stream's bound
        self.counted_bytes = 0  # and their bytes
        self.asked = False  # our <r/> is unanswered
        self.answer_due = None  # the handle of our coming answer to the client's <r/>

    def count_sent(self, size=None, kept=None, counted=True) -> None:
        """Counts a stanza written to the client; a message (size: its bytes) waits for the
        client's count. counted=False: what it holds waits elsewhere already, and it does not
        count against the stream's bound."""
        self.sent = (self.sent + 1) % _WRAP
        if size is None:
            return
        self.unacked.append(SentMessage(self.sent, size if counted else 0, kept))
        if counted:
            self.counted += 1
            self.counted_bytes += size

    def acknowledge(self, handled: int) -> list:
        """The client handled our stanzas up to its count `handled`; what the areas kept of the
        messages that covers."""
        kept = []
        while self.unacked and (handled - self.unacked[0].number) % _WRAP < _WRAP // 2:
            kept.append(self._forget_oldest())
        return [item for item in kept if item is not None]

    def take_unacknowledged(self) -> list:
        """What the areas kept of the messages never acknowledged; the stream waits for none."""
        kept = [item.kept for item in self.unacked if item.kept is not None]
        self.unacked.clear()
        self.counted = self.counted_bytes = 0
        return kept

    def over_bound(self) -> bool:
        return (self.counted > limits.UNACKED_MESSAGES or
                self.counted_bytes > limits.UNACKED_BYTES)

    def _forget_oldest(self):
        item = self.unacked.popleft()
        if item.size:
            self.counted -= 1
            self.counted_bytes -= item.size
        return item.kept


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
        # file's sync). Requests read in one turn get one answer, the count before the last
        # of them (a count covers all before it), given after what that one's stanzas
        # scheduled.
        acks = session.acks
        if acks.answer_due is not None:
            acks.answer_due.cancel()
        acks.answer_due = asyncio.get_running_loop().call_soon(_answer, session, acks.handled)
    elif name == "a":
        try:
            handled = int(stanza.get("h") or "")
        except ValueError:
            session.stream_error("policy-violation")
            return
        session.acks.asked = False
        acknowledged(session, handled % _WRAP)
        if session.acks.unacked:
            ask_soon(session)


def acknowledged(session, handled: int) -> None:
    """The client handled our stanzas up to `handled`: the areas forget what they kept of the
    messages that covers."""
    kept = session.acks.acknowledge(handled)
    if kept:
        for hook in registry.acknowledged_hooks:
            hook(session, kept)


def after_sending(session) -> None:
    """A message went to the client: its count is asked for soon; one that leaves more than
    its bound unacknowledged is closed."""
    acks = session.acks
    if acks.over_bound():
        session.server.log(f"{session.bare_jid} leaves {acks.counted} messages of "
                           f"{acks.counted_bytes} bytes unacknowledged: closed")
        session.stream_error("policy-violation")
        return
    ask_soon(session)


def ask_soon(session) -> None:
    if not session.acks.asked:
        session.acks.asked = True
        asyncio.get_running_loop().call_soon(_ask, session)


ASK = f"<r xmlns='{SM_NS}'/>"


def ask_with(session) -> bytes:
    """What to write in the same write behind a message (one TLS record, one send): <r/>,
    unless our last one is unanswered."""
    if session.acks.asked:
        return b""
    session.acks.asked = True
    return ASK.encode()


def _ask(session) -> None:
    session.send_raw(ASK)


def _answer(session, handled) -> None:
    session.acks.answer_due = None
    session.send_raw(f"<a xmlns='{SM_NS}' h='{handled}'/>")


def _failed() -> str:
    return f"<failed xmlns='{SM_NS}'><unexpected-request xmlns='{STANZAS_NS}'/></failed>"


def feature():
    return element("sm", {"xmlns": SM_NS})


def offered_to(session) -> bool:
    """Whether the session's account is offered acks (an operator may switch them off)."""
    return not flag(session.server.accounts.get(session.user), "no_acks")
