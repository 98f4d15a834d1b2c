"""One client connection: the stream, STARTTLS, SASL, resource binding and stanza dispatch, held
to the limits of limits.py (login deadline, output flow control, password back-off).

No login of any kind goes before TLS: a stream in clear is offered STARTTLS alone, the login
attributes of an opening element in clear are not read, and anything but <starttls/> in clear
ends the stream, so that no password, code or handed-out password crosses in clear."""

import asyncio
import base64
import binascii
import errno
import functools
import secrets
import socket
import sqlite3
import ssl
import time

from . import acks, limits, rawframes, tlsreads, xmlstream
from .handlers import registry
from .sasl import ScramError, ScramServer
from .xmlstream import element

TLS_NS = "urn:ietf:params:xml:ns:xmpp-tls"
SASL_NS = "urn:ietf:params:xml:ns:xmpp-sasl"
BIND_NS = "urn:ietf:params:xml:ns:xmpp-bind"
SESSION_NS = "urn:ietf:params:xml:ns:xmpp-session"
STANZAS_NS = "urn:ietf:params:xml:ns:xmpp-stanzas"
STREAMS_ERR_NS = "urn:ietf:params:xml:ns:xmpp-streams"
DEFAULT_RESOURCE = "mv"
# Output held while input is handled at most (HeldOutput): bulk output goes on at once.
HELD_OUTPUT = 16 * 1024
# Steps of a connection on its way to a login (server.connection_progressed): its stream opened
# in clear, STARTTLS asked for (the handshake runs), TLS up, a login under way.
OPENED, TLS_ASKED, SECURED, LOGGING_IN = 1, 2, 3, 4


class HeldOutput:
    """While the service handles a client's input (`with server.held_output:`), what it writes
    to each session waits, and goes to that session's transport in one write when the input is
    handled (at once past HELD_OUTPUT bytes): the stanzas one read sets off leave as one TLS
    record and one send to each client, not one each. Every send costs a system call and, to
    a client waiting for input, a wake-up that takes the processor from the service; with many
    texts in flight, a send a stanza cost more than handling the stanzas. Output is only ever
    handed over later than it was written, in its order, never before the change it reports
    has committed."""

    def __init__(self):
        self._depth = 0
        self._sessions = []  # the sessions holding output, in the order they first wrote

    @property
    def holding(self) -> bool:
        return self._depth > 0

    def add(self, session) -> None:
        self._sessions.append(session)

    def __enter__(self):
        self._depth += 1
        return self

    def __exit__(self, kind, error, trace):
        self._depth -= 1
        if not self._depth:
            sessions, self._sessions = self._sessions, []
            for session in sessions:
                session._hand_over_output()
        return False


class Session(asyncio.Protocol):
    def __init__(self, server):
        self.server = server
        self.domain = server.address
        self.user = None        # the phone number once authenticated
        self.resource = None    # set once bound
        self.transport = None
        self.peer_address = ""
        self._parser = None
        self._frames = rawframes.FrameSplitter()
        self.current_block = None  # data of the raw frame whose stanza is being handled
        self._scram = None
        self._closed = False
        # (phone, SCRAM keys) that this stream alone may log in with, after an SMS code
        self.one_time_login = None
        self.code_answer = None  # the answer this stream gave to its SMS-code request
        # (phone, key id) when the login header showed a key the account handed this device
        self.device_key = None
        self._device_key_due = None  # a key to hand out in the next stream header
        self.client_version = None  # the version the client announced in its header
        self._input = b""  # read but not handled yet, while the output is full
        self._turn_given_up = False  # input waits for the loop's next turn (_give_up_turn)
        self._output_full = False  # over the high-water mark: reading waits
        self._written = 0  # bytes written (held or handed to the transport)
        self._held_output = bytearray()  # written while input is handled, see HeldOutput
        self._drained_at_last_look = None
        self._output_watch = None
        self._login_deadline = None
        self._sasl_failures = 0
        self._opened = False  # our stream header went out
        self.acks = None  # acks.StreamAcks once the client turned acks on
        # STARTTLS: None, "asked" once <proceed/> went out, "handshake" while it runs
        self._tls_step = None
        self._after_tls_request = False  # input followed <starttls/> before the handshake
        self._upgrading = None  # the TLS handshake's task while it runs

    # -- addresses --------------------------------------------------------------------------

    @property
    def bare_jid(self):
        return f"{self.user}@{self.domain}" if self.user else None

    @property
    def full_jid(self):
        return f"{self.bare_jid}/{self.resource}" if self.resource else None

    @property
    def authed(self):
        return self.user is not None

    @property
    def bound(self):
        return self.resource is not None

    @property
    def secure(self):
        """Whether the stream runs over TLS."""
        return self.transport is not None and \
            self.transport.get_extra_info("ssl_object") is not None

    # -- transport ----------------------------------------------------------------------------

    def connection_made(self, transport):
        self.transport = transport
        self._new_parser()
        peer = transport.get_extra_info("peername")
        self.peer_address = peer[0] if peer else ""
        _send_without_delay(transport)
        transport.set_write_buffer_limits(high=limits.OUTPUT_HIGH_WATER)
        if not self.server.connection_opened(self):
            self.server.log(f"connection from {self.peer_address} refused: the service holds "
                            "all the connections it may")
            self._closed = True
            transport.abort()
            return
        self._login_deadline = asyncio.get_running_loop().call_later(
            limits.LOGIN_DEADLINE, self._login_overdue)

    def _login_overdue(self):
        if self.bound or self._closed:
            return
        self.server.log(f"connection from {self.peer_address} closed: no login within "
                        f"{limits.LOGIN_DEADLINE:g} s")
        if self._opened and self._tls_step is None:
            self.stream_error("connection-timeout")
        else:  # no stream to end, or none while TLS starts
            self._closed = True
            self._hand_over_output()
            self.transport.close()
            self._stop_upgrade()

    def _new_parser(self):
        self._drop_parser()
        self._parser = xmlstream.StreamParser(self._on_open, self._on_element, self._on_close)

    def _drop_parser(self):
        """Frees the parser, whose handlers hold this session, at once (a closed connection
        is freed without the collector of cycles)."""
        if self._parser is not None:
            self._parser.close()
            self._parser = None

    def data_received(self, data):
        if self._closed:
            return
        self._input = self._input + data if self._input else data
        self._take_input()

    def _take_input(self):
        """Handles what was read, a piece at a time, while the client's output has room and
        for at most limits.INPUT_TURN_SECONDS in one turn of the loop."""
        with self.server.held_output:
            self._take_held_input()

    def _take_held_input(self):
        data, taken = self._input, 0
        turn_ends = time.monotonic() + limits.INPUT_TURN_SECONDS
        while (taken < len(data) and not self._closed and not self._output_full and
               self._tls_step is None):
            self._take_piece(data[taken:taken + limits.INPUT_PIECE])
            taken += limits.INPUT_PIECE
            if (taken < len(data) and not self._closed and not self._output_full and
                    self._tls_step is None and time.monotonic() >= turn_ends):
                self._give_up_turn()
                break
        self._input = data[taken:] if not self._closed else b""
        if self._tls_step == "asked" and not self._closed:
            self._tls_step = "handshake"
            self._start_tls()

    def _give_up_turn(self):
        """Lets the other connections have the loop: the rest of the input is handled in a
        later turn, and nothing more is read until it is."""
        self._turn_given_up = True
        self.transport.pause_reading()
        asyncio.get_running_loop().call_soon(self._next_turn)

    def _next_turn(self):
        self._turn_given_up = False
        if self._closed:
            return
        self._take_input()
        # While TLS starts, the handshake takes the reading over.
        if not (self._turn_given_up or self._output_full or self._closed or
                self._tls_step is not None):
            self.transport.resume_reading()

    def _take_piece(self, data):
        try:
            pieces = self._frames.feed(data)
        except xmlstream.StreamRefused as refused:
            self._refuse(refused)
            return
        for text, block in pieces:
            if self._tls_step is not None:
                self._after_tls_request = self._after_tls_request or bool(text.strip()) or \
                    block is not None
                continue
            self.current_block = block
            try:
                self._feed_stream(text)
            finally:
                self.current_block = None

    def _refuse(self, refused):
        self.server.log(f"stream of {self.bare_jid or 'a client'} refused: {refused}")
        self.stream_error(refused.condition)

    def _feed_stream(self, data):
        while data and not self._closed:
            try:
                data = self._parser.feed(data)
            except xmlstream.StreamRefused as refused:
                self._refuse(refused)
                return
            except ValueError:
                self.stream_error("not-well-formed")
                return
            except Exception as error:  # a fault of ours must not take the service down
                self.server.log(f"error in session {self.bare_jid}: {error!r}")
                self.stream_error("internal-server-error")
                return
            if data is not None:
                if self._tls_step is not None:
                    self._after_tls_request = self._after_tls_request or bool(data.strip())
                    return
                self._new_parser()

    # -- STARTTLS --------------------------------------------------------------------------------

    def _on_starttls(self):
        if self.secure or self.authed or self.server.tls_context is None:
            self.send(element("failure", {"xmlns": TLS_NS}))
            self.close()
            return
        self.send(element("proceed", {"xmlns": TLS_NS}))
        self.server.connection_progressed(self, TLS_ASKED)
        self._tls_step = "asked"
        self._parser.restart_after_element()

    def _start_tls(self):
        """After <proceed/>: the handshake. What the client sent behind <starttls/> was sent
        before it could know the answer, and is never read as if it came over TLS."""
        self._hand_over_output()  # <proceed/>, in clear
        if self._after_tls_request or self._input:
            self.server.log(f"connection from {self.peer_address} closed: it sent more behind "
                            "<starttls/>")
            self.abort()
            return
        self._upgrading = asyncio.get_running_loop().create_task(self._upgrade())

    def _stop_upgrade(self):
        """The handshake ends with its connection: one that ended before the handshake began
        (or while it runs) would leave it waiting for ever."""
        if self._upgrading is not None and not self._upgrading.done():
            self._upgrading.cancel()

    async def _upgrade(self):
        plain = self.transport
        try:
            secured = await tlsreads.start_tls(plain, self, self.server.tls_context,
                                               limits.LOGIN_DEADLINE)
        except (OSError, ssl.SSLError, asyncio.TimeoutError) as error:
            self.server.log(f"TLS handshake with {self.peer_address} failed: {error}")
            if not self._closed:
                self._closed = True
                plain.abort()
            return
        if self._closed:
            if secured is not None:  # None when the connection ended in the handshake
                secured.abort()
            return
        self.transport = secured
        self.server.connection_progressed(self, SECURED)
        secured.set_write_buffer_limits(high=limits.OUTPUT_HIGH_WATER)
        self._written = 0
        self._tls_step = None
        self._frames = rawframes.FrameSplitter()
        self._new_parser()
        # What the client sent as soon as its side of the handshake was done came over TLS
        # while this side was finishing, and waits.
        if self._input:
            self._take_input()

    def connection_lost(self, exc):
        self._closed = True
        self._held_output.clear()
        self._stop_upgrade()
        self._drop_parser()
        for timer in (self._login_deadline, self._output_watch):
            if timer is not None:
                timer.cancel()
        self.server.connection_closed(self)
        self.server.session_ended(self)

    # -- flow control ---------------------------------------------------------------------------

    def pause_writing(self):
        self._output_full = True
        self.transport.pause_reading()
        self._watch_output()

    def resume_writing(self):
        self._output_full = False
        if not self._closed:
            self.transport.resume_reading()
            asyncio.get_running_loop().call_soon(self._take_input)

    def _watch_output(self):
        """While output waits (over the high-water mark, or behind the end of the stream), looks
        every STALL_SECONDS whether the client read any of it; one that read nothing is cut off."""
        if self._output_watch is None:
            self._drained_at_last_look = self._drained()
            self._output_watch = asyncio.get_running_loop().call_later(
                limits.STALL_SECONDS, self._look_at_output)

    def _look_at_output(self):
        self._output_watch = None
        waiting = self.transport.get_write_buffer_size()
        if not waiting or not (self._output_full or self.transport.is_closing()):
            return
        if self._drained() == self._drained_at_last_look:
            self.server.log(f"{self.bare_jid or 'a client'} read nothing of its output for "
                            f"{limits.STALL_SECONDS:g} s: cut off")
            self.abort()
            return
        self._watch_output()

    def _drained(self) -> int:
        return self._written - len(self._held_output) - self.transport.get_write_buffer_size()

    def _write(self, data: bytes):
        waiting = self.transport.get_write_buffer_size() + len(self._held_output)
        if waiting + len(data) > limits.OUTPUT_LIMIT:
            self.server.log(f"{self.bare_jid or 'a client'} lets more than "
                            f"{limits.OUTPUT_LIMIT} bytes wait: cut off")
            self.abort()
            return
        self._written += len(data)
        if not self.server.held_output.holding:
            self.transport.write(data)
            return
        if not self._held_output:
            self.server.held_output.add(self)
        self._held_output += data
        if len(self._held_output) >= HELD_OUTPUT:
            self._hand_over_output()  # bulk output meets the flow control as it comes

    def _hand_over_output(self):
        if not self._held_output:
            return
        data = bytes(self._held_output)
        self._held_output.clear()
        if not self.transport.is_closing():
            self.transport.write(data)

    def abort(self):
        """Ends the connection at once, dropping the output still waiting."""
        self._closed = True
        self._held_output.clear()
        self.transport.abort()
        self._stop_upgrade()
        self.server.session_ended(self)

    def send_raw(self, text: str):
        if not self._closed and not self.transport.is_closing():
            self._write(text.encode("utf-8"))

    def turn_acks_on(self):
        self.acks = acks.StreamAcks()

    def send(self, stanza, kept=None, counted=True, text=None) -> bool:
        """Writes a stanza to the stream once the change being made commits (see
        _write_committed); False when it was withheld or the stream is closed. With acks on, a
        message waits for the client's count as its size and `kept`, what the area keeps of it
        elsewhere (acks.py); counted=False: that is its backlog, handed out again. text: the
        stanza's serialization, when the caller made it already."""
        if self._closed or registry.withholds(self.server, self.bare_jid, stanza):
            return False
        data = (text or xmlstream.serialize(stanza)).encode("utf-8")
        written = None
        ask = False
        if self.acks is not None and acks.is_stanza(stanza.tag):
            size = len(data) if stanza.tag == "message" else None
            written = functools.partial(self._count_sent, size, kept, counted)
            ask = size is not None
        self._write_committed(data, written, ask)
        return True

    def send_frame(self, stanza, data: bytes):
        """Sends stanza with a raw data block behind it."""
        self.send_frame_text(xmlstream.serialize(stanza), data)

    def send_frame_text(self, stanza_xml: str, data: bytes):
        if not self._closed:
            self._write_committed(rawframes.frame(stanza_xml, data),
                                  self._count_sent if self.acks is not None else None)

    def _write_committed(self, data: bytes, written=None, ask=False):
        """Writes data once the database's open transaction commits (at once when none is
        open): no client hears of a change that a stop could still take back. `written` runs
        once the data went out. ask: a message, behind which the client's count is asked for
        in the same write unless it was asked for already."""
        def write():
            if not self.transport.is_closing():
                self._write(data + acks.ask_with(self) if ask else data)
                if written is not None and not self._closed:
                    written()
        self.server.db.after_commit(write)

    def _count_sent(self, size=None, kept=None, counted=True):
        """A stanza went out to a client with acks on (size: a message's bytes)."""
        self.acks.count_sent(size, kept, counted)
        if size is not None:
            acks.after_sending(self)

    def close(self):
        """Ends the stream. The session is over at once: what is routed to its account from
        now on goes where it goes for an account that is not logged in, even while the
        connection still drains what was written before (and what the change being made
        sends it once it commits)."""
        if not self._closed:
            self._closed = True
            self.server.db.after_commit(self._end_stream)
            self.server.session_ended(self)

    def _end_stream(self):
        if self.transport.is_closing():
            return
        self._write(b"</stream:stream>")
        if self.transport.is_closing():  # cut off while ending
            return
        self._hand_over_output()
        self.transport.close()
        if self.transport.get_write_buffer_size():
            self._watch_output()

    def stream_error(self, condition: str):
        self.send(element("stream:error", children=[element(condition, {"xmlns": STREAMS_ERR_NS})]))
        self.close()

    # -- stream -------------------------------------------------------------------------------

    def _on_open(self, name, attrs):
        self._opened = True
        header = {"from": self.domain, "id": secrets.token_hex(8), "version": "1.0"}
        if name != "stream:stream":
            self.send_raw(xmlstream.stream_header(header))
            self.stream_error("invalid-namespace")
            return
        answer = None
        if attrs.get("v"):
            self.client_version = attrs["v"]
        self.server.connection_progressed(self, SECURED if self.secure else OPENED)
        if not self.secure:
            if attrs.get("p"):
                self.server.log(f"login attributes from {self.peer_address} in clear: not read")
        elif not self.authed and attrs.get("p"):
            self.server.connection_progressed(self, LOGGING_IN)
            for handler in registry.header_handlers:
                answer = handler(self, attrs)
                if answer is not None:
                    break
        if answer is not None:
            header.update(answer.attrs)
        if self.authed and self._device_key_due is not None:
            # The stream the client opens after its SASL login: the key for its next logins.
            header["dk"] = self._device_key_due
            self._device_key_due = None
        self.send_raw(xmlstream.stream_header(header))
        if answer is not None and answer.close:
            self.close()
        elif answer is not None and answer.login:
            self._authenticated(answer.login)
            if answer.attrs.get("sm") == "3":
                # A header login turns acks on at once: both sides count from this header on,
                # so the texts that follow the login are covered from the first.
                self.turn_acks_on()
            self.bind(DEFAULT_RESOURCE)
        else:
            self.send(self._features())

    def _features(self):
        if not self.secure:
            starttls = element("starttls", {"xmlns": TLS_NS}, [element("required")])
            return element("stream:features", children=[starttls])
        if not self.authed:
            mechanisms = element("mechanisms", {"xmlns": SASL_NS},
                                 [element("mechanism", text="SCRAM-SHA-1")])
            return element("stream:features", children=[mechanisms])
        features = [element("bind", {"xmlns": BIND_NS}), element("session", {"xmlns": SESSION_NS})]
        if acks.offered_to(self):
            features.append(acks.feature())
        return element("stream:features", children=features)

    def _on_close(self):
        self.close()

    def _on_element(self, stanza):
        try:
            with self.server.db.write():  # what a stanza changes is one transaction
                self._dispatch(stanza)
        except Exception as error:  # a fault of ours ends this stanza, not the stream
            self.server.log(f"error in session {self.bare_jid} on <{stanza.tag}>: {error!r}")
            if stanza.tag == "iq" and stanza.get("type") in ("get", "set"):
                self.send(self.iq_error(stanza, "internal-server-error", "wait"))
            elif stanza.tag in ("message", "presence") and self.bound and \
                    stanza.get("type") != "error":
                # Nothing is dropped without a word: the sender learns it did not go.
                self.send(self.message_error(stanza, _failure_of(error), "wait"))
            elif stanza.get("xmlns") == SASL_NS:  # a login that cannot go on
                self.stream_error("internal-server-error")
        finally:
            if self.acks is not None and acks.is_stanza(stanza.tag):
                self.acks.handled = (self.acks.handled + 1) % (1 << 32)

    def _dispatch(self, stanza):
        if stanza.tag == "starttls" and stanza.get("xmlns") == TLS_NS:
            self._on_starttls()
        elif not self.secure:
            self.server.log(f"<{stanza.tag}> from {self.peer_address} in clear: stream ended")
            self.stream_error("policy-violation")
        elif stanza.tag in ("auth", "response", "abort") and stanza.get("xmlns") == SASL_NS:
            self._on_sasl(stanza)
        elif stanza.get("xmlns") == acks.SM_NS:
            acks.on_element(self, stanza)
        elif not self.authed:
            if not (stanza.tag == "iq" and self._on_open_iq(stanza)):
                self.stream_error("not-authorized")
        elif stanza.tag == "iq":
            self._on_iq(stanza)
        elif stanza.tag == "message" and self.bound:
            any(handler(self, stanza) for handler in registry.message_handlers)
        elif stanza.tag == "presence" and self.bound:
            any(handler(self, stanza) for handler in registry.presence_handlers)

    # -- SASL ---------------------------------------------------------------------------------

    def _sasl_failure(self, condition="not-authorized"):
        self._scram = None
        self.send(element("failure", {"xmlns": SASL_NS}, [element(condition)]))
        if condition != "aborted":
            self._sasl_failures += 1
            if self._sasl_failures >= limits.STREAM_FAILURES:
                self.server.log(f"stream closed after {self._sasl_failures} failed logins")
                self.stream_error("policy-violation")

    def _on_sasl(self, stanza):
        if self.authed:
            self.stream_error("policy-violation")
            return
        try:
            payload = base64.b64decode(stanza.text or "", validate=True).decode("utf-8")
        except (binascii.Error, UnicodeDecodeError):
            self._sasl_failure("incorrect-encoding")
            return
        guard = self.server.password_guard
        try:
            if stanza.tag == "abort":
                self._sasl_failure("aborted")
            elif stanza.tag == "auth":
                self.server.connection_progressed(self, LOGGING_IN)
                if stanza.get("mechanism") != "SCRAM-SHA-1":
                    self._sasl_failure("invalid-mechanism")
                    return
                self._scram = ScramServer(self._credentials)
                challenge = self._scram.first(payload)
                if not self._one_time(self._scram.user) and guard.refuses(
                        self._scram.user, self.guesser(self._scram.user)):
                    self.server.log("authentication refused for now: too many wrong passwords")
                    self._sasl_failure("temporary-auth-failure")
                    return
                self.send(element("challenge", {"xmlns": SASL_NS}, text=_b64(challenge)))
            elif self._scram is None:
                self._sasl_failure("malformed-request")
            else:
                verifier = self._scram.final(payload)
                user = self._scram.user
                self._scram = None
                self.send(element("success", {"xmlns": SASL_NS}, text=_b64(verifier)))
                guard.succeeded(user, self.guesser(user))
                self._device_key_due = self.device_key_for(user)
                self._authenticated(user)
                self.one_time_login = None
                self.server.log(f"{user} authenticated")
                self._parser.restart_after_element()
        except ScramError:
            self.server.log("authentication failed")
            user = self._scram.user if self._scram is not None else None
            if user is not None and not self._one_time(user):
                guard.failed(user, self.guesser(user))
            self._sasl_failure()

    def guesser(self, phone):
        """Who this stream's logins of phone count against (limits.PasswordGuard): the device
        when its login header showed a key of the account, else its address."""
        if self.device_key is not None and self.device_key[0] == phone:
            return limits.device_guesser(self.device_key[1])
        return limits.address_guesser(self.peer_address)

    def device_key_for(self, phone):
        """A new key for this device, which just logged in as phone; None when it showed one
        of the account's already (which now counts as used)."""
        if self.device_key is not None and self.device_key[0] == phone:
            self.server.accounts.device_key_used(phone, self.device_key[1])
            return None
        return self.server.accounts.hand_device_key(phone)

    def _one_time(self, user):
        """Whether user logs in with the one-time keys this stream got for an SMS code."""
        return self.one_time_login is not None and self.one_time_login[0] == user

    def _authenticated(self, user):
        self.user = user
        self.server.connection_authenticated(self)

    def _credentials(self, user):
        if self._one_time(user):
            return self.one_time_login[1]
        return self.server.accounts.get(user)

    # -- IQ -----------------------------------------------------------------------------------

    def _on_open_iq(self, iq):
        """A request answered before a login; False when no area answers it."""
        child = iq[0] if len(iq) else None
        if iq.get("type") not in ("get", "set") or child is None:
            return False
        handler = registry.open_iq_handlers.get((child.tag, child.get("xmlns")))
        if handler is None:
            return False
        handler(self, iq, child)
        return True

    def _on_iq(self, iq):
        kind = iq.get("type")
        if kind not in ("get", "set"):
            if self.bound:
                any(handler(self, iq) for handler in registry.answer_handlers)
            return
        child = iq[0] if len(iq) else None
        if child is None:
            self.send(self.iq_error(iq, "bad-request"))
            return
        if child.tag == "bind" and child.get("xmlns") == BIND_NS:
            self._on_bind(iq, child)
        elif child.tag == "session" and child.get("xmlns") == SESSION_NS:
            self.send(self.iq_result(iq))
        elif not self.bound:
            self.send(self.iq_error(iq, "not-authorized", "auth"))
        else:
            handler = registry.iq_handlers.get((child.tag, child.get("xmlns")))
            if handler is None:
                self.send(self.iq_error(iq, "service-unavailable"))
            else:
                handler(self, iq, child)

    def _on_bind(self, iq, child):
        if self.bound:
            self.send(self.iq_error(iq, "not-allowed"))
            return
        wanted = child.find("resource")
        self.bind((wanted.text or "").strip() if wanted is not None else "")
        jid = element("jid", text=self.full_jid)
        self.send(self.iq_result(iq, [element("bind", {"xmlns": BIND_NS}, [jid])]))

    def bind(self, resource):
        """Logs the session in under a resource; an earlier session of the account ends."""
        self.resource = resource or DEFAULT_RESOURCE
        if self._login_deadline is not None:
            self._login_deadline.cancel()
        self.server.connection_authenticated(self)
        self.server.session_bound(self)
        for hook in registry.bound_hooks:
            hook(self)

    def iq_result(self, iq, children=()):
        return element("iq", {"type": "result", "id": iq.get("id"), "to": self.full_jid,
                              "from": iq.get("to")}, children)

    def iq_error(self, iq, condition, kind="cancel"):
        return element("iq", {"type": "error", "id": iq.get("id"), "to": self.full_jid,
                              "from": iq.get("to")}, [error_element(condition, kind)])

    def message_error(self, message, condition, kind="cancel"):
        """The message (or presence) bounced to this session's user, its children kept, with
        an error."""
        error = element(message.tag, {"type": "error", "id": message.get("id"),
                                      "from": message.get("to"), "to": self.full_jid})
        for child in list(message):
            error.append(child)
        error.append(error_element(condition, kind))
        return error


def _send_without_delay(transport):
    """Small writes leave at once: without it a receipt or stream ack written while the one
    before is still unacknowledged waits for the client's delayed TCP ack (tens of ms). asyncio
    sets it only on sockets that name TCP as their protocol, which the listener's do not."""
    sock = transport.get_extra_info("socket")
    if sock is not None:
        sock.setsockopt(socket.IPPROTO_TCP, socket.TCP_NODELAY, 1)


def _failure_of(error) -> str:
    """The stanza error condition of a fault: the system out of descriptors, memory or disk is
    a resource constraint."""
    if isinstance(error, MemoryError) or isinstance(error, OSError) and error.errno in (
            errno.EMFILE, errno.ENFILE, errno.ENOMEM, errno.ENOSPC, errno.EDQUOT):
        return "resource-constraint"
    if getattr(error, "sqlite_errorcode", None) in (sqlite3.SQLITE_FULL, sqlite3.SQLITE_BUSY,
                                                   sqlite3.SQLITE_NOMEM):
        return "resource-constraint"
    return "internal-server-error"


def error_element(condition, kind="cancel"):
    """The error child of a refused stanza: its type and the stanza error condition."""
    return element("error", {"type": kind}, [element(condition, {"xmlns": STANZAS_NS})])


def _b64(text: str) -> str:
    return base64.b64encode(text.encode("utf-8")).decode("ascii")
