"""The service process: the XMPP listener, the UDP side channel, and the logged-in sessions."""

import asyncio
import importlib
import json
import os
import socket
import sys

from . import admin, certificate, collector, limits, relay, stockpage, stun, updatepage
from .accounts import AccountStore
from .filestore import DEFAULT_QUOTA, OPEN_UPLOADS
from .handlers import registry
from .jsonstore import StateRefused
from .keepalive import UDP_PORT, SideChannel
from .session import HeldOutput, Session
from .statefiles import open_state

XMPP_PORT = 5222
# Connections the system holds for the service until it takes them: a burst of logins (every
# user coming back after a restart) waits there instead of being turned away. The service takes
# at most ACCEPTS_PER_TURN of them in one turn of its loop, so that what the connections it took
# sent is read before a flood of newer ones can crowd them out.
LISTEN_BACKLOG = 1024
ACCEPTS_PER_TURN = 16

# Protocol areas; each registers its handlers on import. Add a new area's module here.
# "calls" precedes "chat": it answers the call requests that chat would otherwise hand over.
AREAS = ("login", "keepalive", "roster", "account", "rooms", "calls", "chat", "privacy", "vcard",
         "people", "stun", "relay", "files", "album")


class Server:
    def __init__(self, address: str, state_dir: str, file_quota: int = DEFAULT_QUOTA,
                 accept_log_loss=False):
        self.address = address
        self.state_dir = state_dir
        self.file_quota = file_quota  # bytes each user may keep in the file store
        self.db = open_state(state_dir, lambda text: self.log(text), accept_log_loss)
        self.accounts = AccountStore(self.db, lambda text: self.log(text))
        self.sessions = {}  # bare JID -> the session logged in as that account
        self.connections = set()  # every open XMPP connection
        self.held_output = HeldOutput()  # what a client's input sets off, written at its end
        self.waiting = limits.WaitingConnections()  # the connections not logged in yet
        self.connection_cap = float("inf")  # set from the descriptor limit when serving
        self.password_guard = limits.PasswordGuard(
            is_account=lambda name: self.accounts.get(name) is not None)
        self.tls_context = None  # made by serve(): the service's own certificate
        self.stock_page_key = stockpage.KEY
        self.searches = limits.Pacer(limits.SEARCHES_AT_ONCE, limits.SEARCH_EVERY)
        self.new_number_codes = limits.Pacer(limits.NEW_NUMBER_CODES_AT_ONCE,
                                             limits.NEW_NUMBER_CODE_EVERY)
        for area in AREAS:
            importlib.import_module(f"{__package__}.{area}")

    @staticmethod
    def log(text: str):
        print(text, flush=True)

    def hosts(self) -> list:
        """The service hosts clients may use: this one."""
        return [self.address]

    def version_hint(self) -> dict:
        """The newest client version announced to clients: {'n', 'f', 'd'} or {}."""
        try:
            with open(os.path.join(self.state_dir, "version.json"), encoding="utf-8") as f:
                hint = json.load(f)
        except (OSError, ValueError):
            return {}
        if not hint.get("n"):
            return {}
        return {key: str(hint[key]) for key in ("n", "f", "d") if hint.get(key)}

    def connection_opened(self, session) -> bool:
        """Counts a new connection; False when it must be closed at once because the service
        holds all the connections it may and none of them waits for its login. Over a bound on
        connections that are not logged in, one of its address (or in all, of the address
        holding the most) is closed instead of the new one: the one least far along in its
        handshake and login (limits.WaitingConnections)."""
        if len(self.connections) >= self.connection_cap:
            oldest = self.waiting.least_along(self.waiting.busiest())
            if oldest is None:
                return False
            self._close_waiting(oldest, "the service holds all the connections it may")
        if not self.waiting.make_room(session.peer_address, limits.UNAUTHENTICATED_PER_ADDRESS,
                                      limits.UNAUTHENTICATED_IN_ALL, self._close_waiting):
            return False
        self.connections.add(session)
        self.waiting.add(session, session.peer_address)
        return True

    def _close_waiting(self, session, why):
        self.connection_closed(session)
        self.log(f"connection from {session.peer_address} closed: {why}")
        session.abort()

    def connection_progressed(self, session, step):
        """The connection, not logged in yet, took a step of its handshake or login
        (session.STEPS)."""
        self.waiting.progressed(session, step)

    def connection_authenticated(self, session):
        """The connection no longer waits for its login."""
        self.waiting.remove(session)

    def connection_closed(self, session):
        """The connection no longer counts."""
        self.connections.discard(session)
        self.connection_authenticated(session)

    def session_bound(self, session):
        earlier = self.sessions.get(session.bare_jid)
        if earlier is not None and earlier is not session:
            self.log(f"{session.bare_jid} logged in again: the earlier session ends")
            earlier.stream_error("conflict")  # which ends it, and every area cleans up
        self.sessions[session.bare_jid] = session

    def session_ended(self, session):
        """Forgets a logged-in session and lets every area clean up after it, once; what it
        never acknowledged goes to the areas first, even when a newer session replaced it."""
        unacknowledged = session.acks.take_unacknowledged() if session.acks is not None else []
        if unacknowledged:
            for hook in registry.unacknowledged_hooks:
                hook(session, unacknowledged)
        if session.bare_jid is None or self.sessions.get(session.bare_jid) is not session:
            return
        del self.sessions[session.bare_jid]
        for hook in registry.closed_hooks:
            hook(session)

    def read_stores(self):
        """Reads every store before the service takes clients; raises CorruptStore for one that
        cannot be read (moved aside), and the service does not start on it."""
        for hook in registry.start_hooks:
            hook(self)

    async def serve(self):
        self.read_stores()
        self.tls_context = certificate.server_context(
            *certificate.ensure(self.state_dir, self.address, self.log))
        self.connection_cap = limits.connections_in_all(
            2 * relay.PAIRS_IN_ALL + updatepage.CONNECTIONS_IN_ALL + stockpage.CONNECTIONS_IN_ALL +
            OPEN_UPLOADS)
        loop = asyncio.get_running_loop()
        listener = socket.create_server((self.address, XMPP_PORT), backlog=LISTEN_BACKLOG)
        xmpp = await loop.create_server(lambda: Session(self), sock=listener,
                                        backlog=ACCEPTS_PER_TURN)
        listener.listen(LISTEN_BACKLOG)  # the loop asked the system for its own, smaller queue
        self.side_channel, _ = await loop.create_datagram_endpoint(
            lambda: SideChannel(self), local_addr=(self.address, UDP_PORT))
        self.stun = await stun.start(self.address)
        self.update_page = await updatepage.start(self, self.address)
        self.stock_page = await stockpage.start(self, self.address)
        self.admin = await admin.start(self)
        self.log(f"mireval-service listening on {self.address}")
        async with xmpp:
            await xmpp.serve_forever()


async def _serve_as_process(server):
    """Serves, the process's collector of cycles set for a service (see collector.py)."""
    collector.keep_long_lived_aside(asyncio.get_running_loop())
    await server.serve()


def run(address: str, state_dir: str, file_quota: int = DEFAULT_QUOTA,
        stock_page_key: str = stockpage.KEY, accept_log_loss=False) -> int:
    """Runs the service on the state folder, which the caller holds (statefiles.hold_state)."""
    try:
        server = Server(address, state_dir, file_quota, accept_log_loss)
        server.stock_page_key = stock_page_key
        asyncio.run(_serve_as_process(server))
    except StateRefused as error:
        print(f"mireval-service: {error}; not starting", file=sys.stderr)
        return 3
    except certificate.CertificateError as error:
        print(f"mireval-service: no TLS certificate: {error}; not starting", file=sys.stderr)
        return 4
    except OSError as error:
        print(f"mireval-service: cannot listen on {address}: {error}", file=sys.stderr)
        return 2
    except KeyboardInterrupt:
        pass
    return 0
