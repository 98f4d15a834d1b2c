"""What one client may take of the service: its connections before a login, the output waiting
for it, its password guesses and the side channel's answers.

The numbers are read where they are used, so a test may lower them."""

import resource
import time
from collections import OrderedDict

# A connection must be logged in (and bound) this many seconds after it opened, or it is closed
# (mireval_service.py --login-deadline).
LOGIN_DEADLINE = 10.0
# Connections that are not logged in yet, from one address and in all: over either bound the
# oldest of them from that address (in all: from the address that holds the most) is closed, so
# that a new connection always gets its turn and idle ones cannot keep the others out.
UNAUTHENTICATED_PER_ADDRESS = 20
UNAUTHENTICATED_IN_ALL = 256
# Descriptors the service keeps out of its connections' reach, for its stores and files, its
# listeners and the other ports' own bounded connections (relay pairs, update page, uploads).
DESCRIPTORS_KEPT = 64

# Output waiting for a client: over the high-water mark the service stops reading from it until
# the client has read the output down to a quarter of that; a client that reads nothing of its
# output for STALL_SECONDS, or lets more than OUTPUT_LIMIT wait, is cut off.
OUTPUT_HIGH_WATER = 256 * 1024
OUTPUT_LIMIT = 16 * 1024 * 1024
STALL_SECONDS = 60.0
# Bytes of a client's input handled between two looks at its output, and the time one client's
# input may take of a turn of the loop before the others have theirs.
INPUT_PIECE = 1024
INPUT_TURN_SECONDS = 0.005

# Wrong passwords: an account's first FREE_FAILURES failures in a row cost nothing; after each
# further one the account takes no password for BACKOFF_FIRST seconds, doubled each time; after
# LOCKOUT_FAILURES it takes none for LOCKOUT_SECONDS. A success starts the count again. One
# stream is closed after STREAM_FAILURES failures.
FREE_FAILURES = 3
BACKOFF_FIRST = 1.0
LOCKOUT_FAILURES = 10
LOCKOUT_SECONDS = 15 * 60.0
STREAM_FAILURES = 3
# Names that are no account whose failures are remembered at once; beyond that the oldest are
# forgotten. Accounts are remembered apart, each until its back-off or lock-out ran out.
TRACKED_NAMES = 10000

# Rooms: the members one room registers (and the users its members may invite), the rooms
# one account may have made, and the bytes of a new room's name (the client's are some twenty).
ROOM_MEMBERS = 500
ROOMS_OWNED = 200
ROOM_NAME_BYTES = 64
# A room's subject, and the owner form's values: per field, and the bytes of each.
ROOM_SUBJECT_BYTES = 1023
ROOM_FORM_VALUES = 8
ROOM_FORM_VALUE_BYTES = 1023

# Rosters: the contacts one account keeps, and the bytes of a contact's address part (local
# part, domain) and of the name the account gives it.
ROSTER_ITEMS = 2000
ROSTER_TEXT_BYTES = 1023
# The bytes of a subscription request's status text (the friend request's words) that are kept
# and passed on.
STATUS_TEXT_BYTES = 1023

# Privacy lists one account keeps, and the items of one list.
PRIVACY_LISTS = 32
PRIVACY_ITEMS = 2000

# Messages a client with acks on may leave unacknowledged, and their bytes as sent; over either
# its stream is closed. A client that acknowledges has at most what its output holds in flight
# (OUTPUT_LIMIT and the socket's buffers), well within these.
UNACKED_MESSAGES = 5000
UNACKED_BYTES = 64 * 1024 * 1024

# The side channel answers a number only to an address from which that account logged in, while
# a session from there lasts and for SIDE_CHANNEL_MEMORY seconds after.
SIDE_CHANNEL_MEMORY = 24 * 3600.0
SIDE_CHANNEL_ADDRESSES = 8  # addresses remembered per account

# People searches one user makes: SEARCHES_AT_ONCE in a row, then one every SEARCH_EVERY
# seconds; a search beyond that is refused (resource-constraint) and costs nothing.
SEARCHES_AT_ONCE = 100
SEARCH_EVERY = 0.1
# SMS codes for numbers that have no account: one address asks for NEW_NUMBER_CODES_AT_ONCE in
# a row, then one every NEW_NUMBER_CODE_EVERY seconds; and the service keeps the code records
# of at most CODE_NUMBERS_KEPT numbers at once (an account's own code is always sent).
NEW_NUMBER_CODES_AT_ONCE = 20
NEW_NUMBER_CODE_EVERY = 180.0
CODE_NUMBERS_KEPT = 20000

# Rooms: the newest messages a room keeps for its history pages (at most ROOM_HISTORY_BYTES of
# them, as kept on disk), and the most messages one history request is answered with.
ROOM_HISTORY_KEPT = 10000
ROOM_HISTORY_BYTES = 4 * 1024 * 1024
ROOM_HISTORY_PAGE_MOST = 50


def connections_in_all(descriptors_elsewhere: int) -> int:
    """The XMPP connections the service holds at once: what its descriptor limit leaves beside
    DESCRIPTORS_KEPT and descriptors_elsewhere (at least a few, however low the limit)."""
    soft, hard = resource.getrlimit(resource.RLIMIT_NOFILE)
    if soft != resource.RLIM_INFINITY and (hard == resource.RLIM_INFINITY or soft < hard):
        try:  # the limit this user may have, not the low default of a login shell
            resource.setrlimit(resource.RLIMIT_NOFILE, (hard, hard))
            soft = hard
        except (ValueError, OSError):
            pass
    if soft == resource.RLIM_INFINITY:
        soft = 1 << 20
    return max(soft - DESCRIPTORS_KEPT - descriptors_elsewhere, 16)


class PasswordGuard:
    """Back-off and lock-out of password logins, per account name (known or not, so that the
    answers tell nothing about which accounts exist). Accounts and names that are no account
    are remembered apart: however many made-up names fail, an account stays locked until its
    time runs out."""

    def __init__(self, is_account=lambda name: True, clock=time.monotonic):
        self._is_account = is_account
        self._clock = clock
        # name -> [failures in a row, refused until, last failure], oldest last failure first
        self._accounts = OrderedDict()
        self._strangers = OrderedDict()

    def refuses(self, name: str) -> bool:
        """Whether the account takes no password now."""
        entry = self._accounts.get(name) or self._strangers.get(name)
        return entry is not None and self._clock() < entry[1]

    def failed(self, name: str):
        now = self._clock()
        table = self._accounts if self._is_account(name) else self._strangers
        entry = table.pop(name, None)
        if entry is None or now - entry[2] > LOCKOUT_SECONDS:
            entry = [0, 0.0, now]
        entry[0] += 1
        entry[2] = now
        if entry[0] >= LOCKOUT_FAILURES:
            entry[1] = now + LOCKOUT_SECONDS
        elif entry[0] > FREE_FAILURES:
            entry[1] = now + BACKOFF_FIRST * 2 ** (entry[0] - FREE_FAILURES - 1)
        table[name] = entry
        _forget_run_out(table, now)
        while len(self._strangers) > TRACKED_NAMES:
            self._strangers.popitem(last=False)

    def succeeded(self, name: str):
        self._accounts.pop(name, None)
        self._strangers.pop(name, None)


def _forget_run_out(table: OrderedDict, now: float):
    """Drops the entries whose last failure is older than a lock-out: they count no more, and
    nothing refuses them any longer."""
    while table:
        name, (_failures, until, last) = next(iter(table.items()))
        if now - last <= LOCKOUT_SECONDS or now < until:
            return
        del table[name]


class SideChannelPeers:
    """The addresses each account logged in from, for the side channel."""

    def __init__(self, clock=time.monotonic):
        self._clock = clock
        self._seen = {}  # account -> {address: [sessions open from there, when the last ended]}

    def opened(self, account: str, address: str):
        seen = self._seen.setdefault(account, {})
        entry = seen.pop(address, [0, 0.0])
        entry[0] += 1
        seen[address] = entry  # newest last
        while len(seen) > SIDE_CHANNEL_ADDRESSES:
            del seen[next(iter(seen))]

    def closed(self, account: str, address: str):
        entry = self._seen.get(account, {}).get(address)
        if entry is not None and entry[0] > 0:
            entry[0] -= 1
            entry[1] = self._clock()

    def knows(self, account: str, address: str) -> bool:
        """Whether account logged in from address: a session lasts, or ended lately."""
        entry = self._seen.get(account, {}).get(address)
        return entry is not None and (
            entry[0] > 0 or self._clock() - entry[1] <= SIDE_CHANNEL_MEMORY)


class Pacer:
    """How often each key (a user, an address) may do something: `at_once` times in a row,
    then once more every `every` seconds (a bucket per key that refills). Keys whose bucket is
    full again are forgotten; beyond TRACKED_NAMES keys the longest unseen are."""

    def __init__(self, at_once: int, every: float, clock=time.monotonic):
        self._at_once = at_once
        self._every = every
        self._clock = clock
        self._buckets = OrderedDict()  # key -> [tokens, when counted], longest unseen first

    def allows(self, key: str) -> bool:
        """Whether key may do it now (which then counts)."""
        now = self._clock()
        tokens, counted = self._buckets.pop(key, (self._at_once, now))
        tokens = min(self._at_once, tokens + (now - counted) / self._every)
        allowed = tokens >= 1
        self._buckets[key] = [tokens - 1 if allowed else tokens, now]
        self._forget_full(now)
        return allowed

    def _forget_full(self, now: float):
        while self._buckets:
            key, (tokens, counted) = next(iter(self._buckets.items()))
            if tokens + (now - counted) / self._every < self._at_once and \
                    len(self._buckets) <= TRACKED_NAMES:
                return
            del self._buckets[key]
