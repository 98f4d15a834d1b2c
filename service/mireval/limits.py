"""What one client may take of the service: its connections before a login, the output waiting
for it and its password guesses.

The numbers are read where they are used, so a test may lower them."""

import math
import resource
import time
from collections import OrderedDict

# A connection must be logged in (and bound) this many seconds after it opened, or it is closed
# (mireval_service.py --login-deadline).
LOGIN_DEADLINE = 10.0
# Connections that are not logged in yet, from one address and in all: over either bound one of
# them from that address (in all: from the address that holds the most) is closed, the one least
# far along (see WaitingConnections), so that a new connection always gets its turn and neither
# idle ones nor a flood of new ones push out a client in its handshake or login.
UNAUTHENTICATED_PER_ADDRESS = 20
UNAUTHENTICATED_IN_ALL = 256
# A waiting connection that took no step for this long counts as one that took none; a new one
# that has sent nothing yet is spared by its address's bound this long, so that a flood of new
# connections from an address leaves a user's connection there time to send its first bytes
# (the bound in all still holds, taking from the address that holds the most).
STALLED_SECONDS = 5.0
FIRST_BYTES_SECONDS = 1.0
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

# Wrong passwords, counted against the one who guesses: a device of the account that logged in
# before (known by a key the service handed it at that login) apart from anyone else, and anyone
# else by address. Each takes its first FREE_FAILURES failures in a row free; after each further
# one it may try no password for BACKOFF_FIRST seconds, doubled each time; after LOCKOUT_FAILURES
# none for LOCKOUT_SECONDS; a success starts its count again. Whoever holds no key of the account
# also spends the account's allowance: ACCOUNT_FAILURES_AT_ONCE failures in a row, then one more
# every ACCOUNT_FAILURE_EVERY seconds, from any address, so that guessing from many addresses is
# bounded as from one; while none is left, only a device that logged in before may try. One
# stream is closed after STREAM_FAILURES failures.
FREE_FAILURES = 3
BACKOFF_FIRST = 1.0
LOCKOUT_FAILURES = 10
LOCKOUT_SECONDS = 15 * 60.0
ACCOUNT_FAILURES_AT_ONCE = 20
ACCOUNT_FAILURE_EVERY = 90.0
STREAM_FAILURES = 3
# The guessers remembered per account (beyond, the one quiet longest is forgotten: the account's
# allowance still bounds it), and the names that are no account remembered at once (beyond, the
# one quiet longest is forgotten); accounts are remembered apart, each until its guessers' times
# ran out and its allowance is whole again.
GUESSERS_PER_NAME = 16
TRACKED_NAMES = 10000
# Device keys an account keeps: those of the devices that logged in lately.
DEVICE_KEYS_KEPT = 8

# Rooms: the members one room registers (and the invitations it may have waiting), the rooms
# one account may have made, and the bytes of a new room's name (the client's are some twenty).
ROOM_MEMBERS = 500
ROOMS_OWNED = 200
ROOM_NAME_BYTES = 64
# Invitations into rooms that wait for their invitee's answer: those one account has made, and
# those shown to a user at one login (the others once these are answered).
ROOM_INVITATIONS_OUT = 1000
ROOM_INVITATIONS_SHOWN = 50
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


def device_guesser(key_id: str) -> str:
    """The guesser that is the device holding the key of key_id (see PasswordGuard)."""
    return "key " + key_id


def address_guesser(address: str) -> str:
    """The guesser that is anyone at address without a key of the account."""
    return "address " + address


class PasswordGuard:
    """Back-off and lock-out of password logins per name (an account or not, so that the answers
    tell nothing about which accounts exist) and guesser (device_guesser, address_guesser).
    Accounts and names that are no account are remembered apart: however many made-up names
    fail, an account's memory stays until its time runs out."""

    def __init__(self, is_account=lambda name: True, clock=time.monotonic):
        self._is_account = is_account
        self._clock = clock
        # name -> _Guesses, the one that failed least lately first
        self._accounts = OrderedDict()
        self._strangers = OrderedDict()

    def refuses(self, name: str, guesser: str) -> bool:
        """Whether guesser may try no password of name now."""
        record = self._accounts.get(name) or self._strangers.get(name)
        return record is not None and record.refuses(guesser, self._clock())

    def failed(self, name: str, guesser: str):
        now = self._clock()
        table = self._accounts if self._is_account(name) else self._strangers
        record = table.pop(name, None) or _Guesses(now)
        record.failed(guesser, now)
        table[name] = record
        while table and next(iter(table.values())).quiet(now):
            table.popitem(last=False)
        while len(self._strangers) > TRACKED_NAMES:
            self._strangers.popitem(last=False)

    def succeeded(self, name: str, guesser: str):
        for table in (self._accounts, self._strangers):
            record = table.get(name)
            if record is not None:
                record.guessers.pop(guesser, None)
                if record.quiet(self._clock()):
                    del table[name]


class _Guesses:
    """The failures at one name: per guesser [failures in a row, refused until, last failure]
    (the one that failed least lately first), and the allowance of those without a key."""

    def __init__(self, now: float):
        self.guessers = OrderedDict()
        self._spent = 0.0  # failures of guessers without a key not yet made up for
        self._counted = now

    def _allowance(self, now: float) -> float:
        made_up = max(now - self._counted, 0.0) / ACCOUNT_FAILURE_EVERY
        return ACCOUNT_FAILURES_AT_ONCE - max(self._spent - made_up, 0.0)

    def refuses(self, guesser: str, now: float) -> bool:
        entry = self.guessers.get(guesser)
        if entry is not None and now < entry[1]:
            return True
        return not guesser.startswith("key ") and self._allowance(now) < 1

    def failed(self, guesser: str, now: float):
        entry = self.guessers.pop(guesser, None)
        if entry is None or now - entry[2] > LOCKOUT_SECONDS:
            entry = [0, 0.0, now]
        entry[0] += 1
        entry[2] = now
        if entry[0] >= LOCKOUT_FAILURES:
            entry[1] = now + LOCKOUT_SECONDS
        elif entry[0] > FREE_FAILURES:
            entry[1] = now + BACKOFF_FIRST * 2 ** (entry[0] - FREE_FAILURES - 1)
        self.guessers[guesser] = entry
        while len(self.guessers) > GUESSERS_PER_NAME:
            self.guessers.popitem(last=False)
        if not guesser.startswith("key "):
            self._spent = ACCOUNT_FAILURES_AT_ONCE - self._allowance(now) + 1
            self._counted = now

    def quiet(self, now: float) -> bool:
        """Whether nothing here counts any more: every guesser's time ran out and the allowance
        is whole."""
        return self._allowance(now) >= ACCOUNT_FAILURES_AT_ONCE and all(
            now - last > LOCKOUT_SECONDS and now >= until
            for _failures, until, last in self.guessers.values())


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
        allowed = self.has_room(key)
        if allowed:
            self.spend(key)
        return allowed

    def has_room(self, key: str) -> bool:
        """Whether key may do it now (which does not count yet: see spend)."""
        now = self._clock()
        tokens, counted = self._buckets.get(key, (self._at_once, now))
        return min(self._at_once, tokens + (now - counted) / self._every) >= 1

    def spend(self, key: str):
        """Counts one doing of key (whether it had room or not)."""
        now = self._clock()
        tokens, counted = self._buckets.pop(key, (self._at_once, now))
        tokens = min(self._at_once, tokens + (now - counted) / self._every)
        self._buckets[key] = [max(tokens - 1, 0.0), now]
        self._forget_full(now)

    def _forget_full(self, now: float):
        while self._buckets:
            key, (tokens, counted) = next(iter(self._buckets.items()))
            if tokens + (now - counted) / self._every < self._at_once and \
                    len(self._buckets) <= TRACKED_NAMES:
                return
            del self._buckets[key]


class WaitingConnections:
    """The connections from each address that wait for their client (to log in, to send its
    request), with the step each has reached, and the one to close when a new one needs room:
    the one least far along, and among those the one that went longest without a step. A
    connection that took no step for STALLED_SECONDS counts as one that took none, and a settled
    one (answered, or past what the bound is about) counts but is never chosen."""

    SETTLED = math.inf

    def __init__(self, clock=time.monotonic):
        self._clock = clock
        self._by_address = {}  # address -> {connection: [step, when it took it]}
        self._address_of = {}  # connection -> its address
        self.total = 0

    def add(self, connection, address: str):
        self._by_address.setdefault(address, {})[connection] = [0, self._clock()]
        self._address_of[connection] = address
        self.total += 1

    def progressed(self, connection, step):
        """The connection reached step (higher is further; it never goes back)."""
        address = self._address_of.get(connection)
        if address is not None:
            entry = self._by_address[address][connection]
            if step > entry[0]:
                entry[:] = [step, self._clock()]

    def remove(self, connection):
        address = self._address_of.pop(connection, None)
        if address is None:
            return
        waiting = self._by_address[address]
        del waiting[connection]
        if not waiting:
            del self._by_address[address]
        self.total -= 1

    def count(self, address: str) -> int:
        return len(self._by_address.get(address, ()))

    def busiest(self):
        """The address that holds the most, or None."""
        return max(self._by_address, key=lambda a: len(self._by_address[a]), default=None)

    def least_along(self, address):
        """The connection of address to close first, or None when none may be."""
        chosen = self._least_along(address)
        return chosen[-1] if chosen else None

    def _least_along(self, address):
        """(step counted, when it took it, its place, the connection) of the connection of
        address to close first, or None."""
        now = self._clock()
        candidates = [(step if now - since < STALLED_SECONDS else 0, since, n, connection)
                      for n, (connection, (step, since)) in enumerate(
                          self._by_address.get(address, {}).items())
                      if step != self.SETTLED]
        return min(candidates, key=lambda c: c[:3]) if candidates else None

    def make_room(self, address: str, per_address: int, in_all: int, close) -> bool:
        """Room for one more connection from address: while its address holds per_address
        connections, the one least far along there goes, unless that one has just opened (see
        FIRST_BYTES_SECONDS); and while all hold in_all, the one least far along at the address
        holding the most. Each is forgotten and handed to close(connection, why). False when none
        may go for the bound in all: then the new one must."""
        while self.count(address) >= per_address:
            chosen = self._least_along(address)
            if chosen is None or (chosen[0] == 0 and
                                  self._clock() - chosen[1] < FIRST_BYTES_SECONDS):
                break
            self.remove(chosen[-1])
            close(chosen[-1], "too many from its address are waiting")
        while self.total >= in_all:
            victim = self.least_along(self.busiest())
            if victim is None:
                return False
            self.remove(victim)
            close(victim, "too many are waiting")
        return True
