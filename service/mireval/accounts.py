"""Accounts and SMS codes, kept in the service's database (store.py): passwords only as salted
SCRAM keys, codes only as salted hashes.

A number has one SMS code at a time: the newest one sent. A code logs in once, within
CODE_LIFETIME of being sent; after that the password handed out with that login (which the
device keeps) is what logs the account in. CODE_TRIES wrong codes in a row void the number's
code.

Wrong codes are counted against the one who guesses: a device of the account that logged in
before (known by the key the service handed it then, see hand_device_key) apart from anyone
else, and anyone else by address; each takes at most CODE_GUESSES_AT_ONCE wrong codes of a
number, and one more for every CODE_WRONG_REFILL that passes. Whoever holds no key of the
account also spends the number's allowance: CODE_WRONG_ALLOWANCE wrong codes, and one more for
every CODE_WRONG_REFILL, so that guessing a four-digit code for a number from many addresses
stays a long shot however long strangers go on. A guesser with nothing left (and while the
number has nothing left, anyone without a key) has no code of the number checked; codes are
still sent, so that the owner's device that logged in before still logs in with one. A number's
record holds at most CODE_REQUESTS_PER_HOUR request times and is forgotten once it holds no
usable code, no request of the last hour and its whole allowance, so the numbers strangers ask
codes for do not pile up; of numbers without an account at most limits.CODE_NUMBERS_KEPT are
kept, a new one taking the place of the one needed least long (a record that holds wrong codes
is needed for days, one that holds only a code for an hour).

Every look-up reads the database, so the command line of mireval_service.py can change
accounts while the service runs (tests rely on that).
"""

import base64
import hashlib
import hmac
import re
import secrets
import time

from . import limits
from .statefiles import open_state
from .store import Database

SCRAM_ITERATIONS = 4096
CODE_LIFETIME = 600  # seconds an SMS code stays valid
CODE_REQUESTS_PER_HOUR = 5  # SMS codes sent to one number within an hour
CODE_TRIES = 5  # wrong codes after which a number's code is void
CODE_WRONG_ALLOWANCE = 30  # wrong codes a number may take at once from those without a key
CODE_GUESSES_AT_ONCE = 10  # wrong codes of a number one guesser may make at once
CODE_WRONG_REFILL = 5 * 86400.0  # seconds after which one more wrong code may be made
# What a code login finds (check_login_code).
CODE_RIGHT, CODE_WRONG, CODE_VOID, CODE_HELD = "right", "wrong", "void", "held"
HANDED_OUT_LENGTH = 15  # random bytes of a password handed out at a code login
DEVICE_KEY_LENGTH = 24  # random bytes of a device key
CODE_PATTERN = re.compile(r"[0-9]{4}")
MOBILE_PATTERN = re.compile(
    r"(130|131|132|133|134|135|136|137|138|139|147|150|151|152|153|155|156|157|158|159"
    r"|180|182|185|186|187|188|189)[0-9]{8}")

# Switches a test or an operator may set on an account (see mireval_service.py --flag).
FLAGS = (
    "refused",          # the header login is refused with e='1' (account blocked)
    "reset",            # the header login demands a password reset
    "forgotten",        # with reset: the reset follows a forgotten-password request
    "silent_ping",      # pings of this account get no answer
    "lose_receipts",    # chat receipts this account sends never reach the sender
    "silent_search",    # people searches of this account get no answer
    "silent_profiles",  # vCard lookups of other accounts by this account get no answer
    "no_acks",          # sessions of this account are offered no stream-management acks
)


def _b64(data: bytes) -> str:
    return base64.b64encode(data).decode("ascii")


def scram_keys(password: str, salt: bytes, iterations: int):
    """(StoredKey, ServerKey) of SCRAM-SHA-1 for a password."""
    salted = hashlib.pbkdf2_hmac("sha1", password.encode("utf-8"), salt, iterations)
    client_key = hmac.new(salted, b"Client Key", hashlib.sha1).digest()
    server_key = hmac.new(salted, b"Server Key", hashlib.sha1).digest()
    return hashlib.sha1(client_key).digest(), server_key


def _code_hash(code: str, salt: bytes) -> str:
    return _b64(hashlib.pbkdf2_hmac("sha256", code.encode("utf-8"), salt, 10000))


def is_mobile(phone) -> bool:
    """Whether the text is a mobile number: 11 digits behind a mobile prefix."""
    return isinstance(phone, str) and MOBILE_PATTERN.fullmatch(phone) is not None


def is_code(code) -> bool:
    """Whether the text has the form of an SMS code: four digits."""
    return isinstance(code, str) and CODE_PATTERN.fullmatch(code) is not None


def _matches(entry, code: str) -> bool:
    return hmac.compare_digest(entry["hash"], _code_hash(code, base64.b64decode(entry["salt"])))


def _device_key_hash(key: str) -> str:
    return hashlib.sha256(key.encode("utf-8")).hexdigest()


def scram_record(password: str) -> dict:
    """The keys SCRAM-SHA-1 checks a password against (the password itself is not kept)."""
    salt = secrets.token_bytes(16)
    stored, server = scram_keys(password, salt, SCRAM_ITERATIONS)
    return {"salt": _b64(salt), "iterations": SCRAM_ITERATIONS,
            "stored_key": _b64(stored), "server_key": _b64(server)}


class AccountStore:
    def __init__(self, state, log=lambda text: None):
        """state: the service's database, or the state folder to open it in."""
        self._log = log
        self._owned = not isinstance(state, Database)
        self._db = open_state(state, log) if self._owned else state
        # "number guesser" -> the wrong codes that guesser may still make for that number
        self._code_guessers = limits.Pacer(CODE_GUESSES_AT_ONCE, CODE_WRONG_REFILL)

    def close(self):
        """Closes the database this store opened itself."""
        if self._owned:
            self._db.close()

    def get(self, phone: str):
        """The account's record, or None when there is no such account."""
        row = self._db.one("SELECT salt, iterations, stored_key, server_key, handed_out, "
                           "code_like, nickname, flags FROM accounts WHERE phone = ?", (phone,))
        if row is None:
            return None
        salt, iterations, stored_key, server_key, handed_out, code_like, nickname, flags = row
        record = {"nickname": nickname, "handed_out": bool(handed_out),
                  "code_like": bool(code_like), "flags": dict.fromkeys(flags.split(), True)}
        if stored_key is not None:
            record.update(salt=salt, iterations=iterations, stored_key=stored_key,
                          server_key=server_key)
        return record

    def exists(self, phone: str) -> bool:
        return self._db.one("SELECT 1 FROM accounts WHERE phone = ?", (phone,)) is not None

    def phones(self):
        """Every account's phone number, in order."""
        return [phone for phone, in self._db.all("SELECT phone FROM accounts ORDER BY phone")]

    def _put_keys(self, phone: str, keys: dict, handed_out: bool, code_like: bool):
        self._db.run(
            "INSERT INTO accounts (phone, salt, iterations, stored_key, server_key, handed_out, "
            "code_like) VALUES (:phone, :salt, :iterations, :stored_key, :server_key, "
            ":handed_out, :code_like) ON CONFLICT (phone) DO UPDATE SET salt = :salt, "
            "iterations = :iterations, stored_key = :stored_key, server_key = :server_key, "
            "handed_out = :handed_out, code_like = :code_like",
            dict(keys, phone=phone, handed_out=int(handed_out), code_like=int(code_like)))

    def set_password(self, phone: str, password: str):
        """Creates the account if needed and sets the password its user chose."""
        # Four digits look like an SMS code in a login's header (see login.py).
        self._put_keys(phone, scram_record(password), False, is_code(password))
        self._db.durable_now()

    def hand_out_password(self, phone: str):
        """A new random password for an existing account that has none or only one handed out
        before (a password its user chose is kept); None for such an account."""
        password = secrets.token_urlsafe(HANDED_OUT_LENGTH)
        keys = scram_record(password)
        with self._db.write():
            record = self.get(phone)
            if record is None or ("stored_key" in record and not record["handed_out"]):
                return None
            self._put_keys(phone, keys, True, False)
        self._db.durable_now()
        return password

    def create(self, phone: str):
        """Creates the account without a password (it logs in with SMS codes until one is set)."""
        self._db.run("INSERT OR IGNORE INTO accounts (phone) VALUES (?)", (phone,))
        self._db.durable_now()

    def set_flag(self, phone: str, name: str, on: bool):
        if name not in FLAGS:
            raise ValueError(f"unknown flag {name}")
        with self._db.write():
            self.create(phone)
            flags = set(self.get(phone)["flags"])
            flags = flags | {name} if on else flags - {name}
            self._db.run("UPDATE accounts SET flags = ? WHERE phone = ?",
                         (" ".join(sorted(flags)), phone))

    def set_nickname(self, phone: str, nickname: str):
        self._db.run("INSERT INTO accounts (phone, nickname) VALUES (?, ?) ON CONFLICT (phone) "
                     "DO UPDATE SET nickname = excluded.nickname", (phone, nickname))

    def hand_device_key(self, phone: str) -> str:
        """A new key for the device that just logged in as phone, to show at its next logins
        (see key_id); the account keeps the hashes of the limits.DEVICE_KEYS_KEPT keys used
        last."""
        key = secrets.token_urlsafe(DEVICE_KEY_LENGTH)
        with self._db.write():
            self._db.run("INSERT INTO device_keys (phone, key_hash, used) VALUES (?, ?, ?)",
                         (phone, _device_key_hash(key), time.time()))
            self._db.run("DELETE FROM device_keys WHERE phone = ? AND key_hash NOT IN (SELECT "
                         "key_hash FROM device_keys WHERE phone = ? ORDER BY used DESC LIMIT ?)",
                         (phone, phone, limits.DEVICE_KEYS_KEPT))
        return key

    def key_id(self, phone: str, key) -> str:
        """What names key (not the key itself) when it is one the account of phone handed a
        device and still keeps, else None."""
        if not isinstance(key, str) or not key:
            return None
        hashed = _device_key_hash(key)
        found = self._db.one("SELECT 1 FROM device_keys WHERE phone = ? AND key_hash = ?",
                             (phone, hashed))
        return hashed if found else None

    def device_key_used(self, phone: str, key_id: str):
        """The device holding the key of key_id logged in again."""
        self._db.run("UPDATE device_keys SET used = ? WHERE phone = ? AND key_hash = ?",
                     (time.time(), phone, key_id))

    def issue_code(self, phone: str):
        """A new 4-digit SMS code for the number (which needs no account yet); it replaces the
        number's earlier code, and only its hash is kept."""
        return self._new_code(phone, limited=False)

    def request_code(self, phone: str, new_numbers=True):
        """As issue_code, for a client's request: None once the number has had
        CODE_REQUESTS_PER_HOUR codes within the last hour (its latest code stays valid). With
        new_numbers, a number that has no account nor code record takes the place of the one
        needed least long while the records of limits.CODE_NUMBERS_KEPT numbers are kept."""
        return self._new_code(phone, limited=True, bounded=new_numbers)

    def _code_entry(self, phone: str) -> dict:
        """The number's code record ({} when there is none)."""
        row = self._db.one("SELECT salt, hash, expires, wrong, spent, spent_at, requests "
                           "FROM codes WHERE phone = ?", (phone,))
        if row is None:
            return {}
        entry = dict(zip(("salt", "hash", "expires", "wrong", "spent", "spent_at"), row[:6]))
        entry = {key: value for key, value in entry.items() if value is not None}
        entry["requests"] = [float(t) for t in row[6].split()]
        return entry

    def put_code_record(self, phone: str, entry: dict):
        """Stores the number's code record ({salt, hash, expires, wrong: its code; spent,
        spent_at: its wrong codes; requests: the times codes were asked for}), with the time
        from which it holds nothing needed."""
        requests = entry.get("requests", [])[-CODE_REQUESTS_PER_HOUR:]
        spent, since = entry.get("spent", 0), entry.get("spent_at")
        needed_until = [t + 3600 for t in requests]
        if "hash" in entry:
            needed_until.append(entry["expires"])
        if spent and since is not None:
            needed_until.append(since + spent * CODE_WRONG_REFILL)
        forget_at = max(needed_until, default=0)
        self._db.run(
            "INSERT OR REPLACE INTO codes (phone, salt, hash, expires, wrong, spent, spent_at, "
            "requests, forget_at) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?)",
            (phone, entry.get("salt"), entry.get("hash"), entry.get("expires"),
             entry.get("wrong", 0), spent, since, " ".join(repr(t) for t in requests),
             forget_at))

    def _new_code(self, phone: str, limited: bool, bounded=False):
        code = f"{secrets.randbelow(10000):04d}"
        salt = secrets.token_bytes(16)
        hashed = _code_hash(code, salt)
        now = time.time()
        with self._db.write():
            entry = self._code_entry(phone)
            requests = [t for t in entry.get("requests", []) if t > now - 3600]
            if limited and len(requests) >= CODE_REQUESTS_PER_HOUR:
                self._log(f"SMS code for {phone} not sent: request limit reached")
                return None
            self._db.run("DELETE FROM codes WHERE phone IN (SELECT phone FROM codes "
                         "WHERE forget_at < ? LIMIT 64)", (now,))
            if bounded and not entry and not self.exists(phone):
                self._make_room_for_a_new_number()
            self.put_code_record(phone, dict(_allowance_of(entry), salt=_b64(salt), hash=hashed,
                                       expires=now + CODE_LIFETIME, requests=requests + [now]))
        return code

    def _make_room_for_a_new_number(self):
        """While the records of limits.CODE_NUMBERS_KEPT numbers without an account are kept,
        forgets the one needed least long."""
        over = self._db.value("SELECT COUNT(*) FROM codes WHERE phone NOT IN (SELECT phone FROM "
                              "accounts)", default=0) - limits.CODE_NUMBERS_KEPT + 1
        if over <= 0:
            return
        for phone, in self._db.all("SELECT phone FROM codes WHERE phone NOT IN (SELECT phone "
                                   "FROM accounts) ORDER BY forget_at LIMIT ?", (over,)):
            self._db.run("DELETE FROM codes WHERE phone = ?", (phone,))
            self._log(f"SMS code record of {phone} forgotten: the codes of "
                      f"{limits.CODE_NUMBERS_KEPT} numbers are kept")

    def take_code(self, phone: str, code: str, guesser=None) -> bool:
        """True when the code is the number's valid SMS code, which is then used up (see
        check_login_code)."""
        return self.check_login_code(phone, code, guesser) == CODE_RIGHT

    def check_login_code(self, phone: str, code: str, guesser=None) -> str:
        """CODE_RIGHT when the code is the number's valid code, which is then used up;
        CODE_WRONG when it is another; CODE_VOID when the number has no valid code (never
        sent, used, expired, void after CODE_TRIES wrong ones, this one the last); CODE_HELD
        when guesser (limits.device_guesser or address_guesser; None: the address "") may make
        no more wrong codes of the number now, in which case the code is not checked.
        Malformed codes are wrong and not counted."""
        if not is_code(code):
            return CODE_WRONG
        guesser = guesser or limits.address_guesser("")
        keyed = guesser.startswith("key ")
        guessing = f"{phone} {guesser}"
        now = time.time()
        with self._db.write():
            pending = self._code_entry(phone)
            if not _valid(pending, now):
                return CODE_VOID
            if not self._code_guessers.has_room(guessing) or not (
                    keyed or _takes_a_wrong_code(pending, now)):
                self._log(f"SMS code for {phone} not checked: too many wrong codes "
                          f"{'from this device' if keyed else 'from strangers'}")
                return CODE_HELD
            if _matches(pending, code):
                _void(pending)
                self.put_code_record(phone, pending)
                return CODE_RIGHT
            self._code_guessers.spend(guessing)
            pending["wrong"] = pending.get("wrong", 0) + 1
            if not keyed:
                _spend_a_wrong_code(pending, now)
            voided = pending["wrong"] >= CODE_TRIES
            if voided:
                _void(pending)
            self.put_code_record(phone, pending)
        if voided:
            self._log(f"SMS code for {phone} void after {CODE_TRIES} wrong tries")
        return CODE_VOID if voided else CODE_WRONG


def _valid(entry, now: float) -> bool:
    """Whether the number's code entry holds a code that may still be used."""
    return bool(entry) and "hash" in entry and entry["expires"] >= now


def _spent(entry, now: float) -> float:
    """The wrong codes a number has had that its allowance has not made up for yet."""
    spent, since = entry.get("spent", 0), entry.get("spent_at", now)
    return max(0.0, spent - max(now - since, 0.0) / CODE_WRONG_REFILL)


def _takes_a_wrong_code(entry, now: float) -> bool:
    return _spent(entry, now) <= CODE_WRONG_ALLOWANCE - 1


def _spend_a_wrong_code(entry, now: float):
    entry["spent"] = _spent(entry, now) + 1
    entry["spent_at"] = now


def _allowance_of(entry) -> dict:
    return {key: entry[key] for key in ("spent", "spent_at") if key in entry}


def _void(entry):
    for key in ("salt", "hash", "expires", "wrong"):
        entry.pop(key, None)


def flag(record, name: str) -> bool:
    return bool(record and record.get("flags", {}).get(name))
