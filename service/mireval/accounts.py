"""Accounts kept in the state folder: one JSON file, passwords only as salted SCRAM keys.

A number has one SMS code at a time, kept as a salted hash: the newest one sent. A code logs in
once, within CODE_LIFETIME of being sent; after that the password handed out with that login
(which the device keeps) is what logs the account in. CODE_TRIES wrong codes in a row void the
number's code.

Wrong codes are bounded per number, whoever asks for the codes: a number takes at most
CODE_WRONG_ALLOWANCE wrong codes, and one more for every CODE_WRONG_REFILL that passes. While
it has none left, no code of the number is checked (a right one is refused too, as void) and
none is sent, so that guessing a four-digit code for a number stays a long shot however long a
stranger goes on. A number's entry is forgotten once it holds no usable code, no request of the
last hour and its whole allowance, so the numbers strangers ask codes for do not pile up.

The file is re-read on every look-up and written atomically under a lock, so the command line
of mireval_service.py can change accounts while the service runs (tests rely on that).
"""

import base64
import fcntl
import hashlib
import hmac
import os
import re
import secrets
import time
from contextlib import contextmanager

from .jsonstore import read_json, write_atomically

SCRAM_ITERATIONS = 4096
CODE_LIFETIME = 600  # seconds an SMS code stays valid
CODE_REQUESTS_PER_HOUR = 5  # SMS codes sent to one number within an hour
CODE_TRIES = 5  # wrong codes after which a number's code is void
CODE_WRONG_ALLOWANCE = 10  # wrong codes a number may take at once
CODE_WRONG_REFILL = 5 * 86400.0  # seconds after which a number may take one more wrong code
# What a code login finds (check_login_code).
CODE_RIGHT, CODE_WRONG, CODE_VOID = "right", "wrong", "void"
HANDED_OUT_LENGTH = 15  # random bytes of a password handed out at a code login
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
    "udp_refused",      # the UDP side channel answers this account with the byte 12
    "lose_receipts",    # chat receipts this account sends never reach the sender
    "silent_search",    # people searches of this account get no answer
    "silent_profiles",  # vCard lookups of other accounts by this account get no answer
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


def scram_record(password: str) -> dict:
    """The keys SCRAM-SHA-1 checks a password against (the password itself is not kept)."""
    salt = secrets.token_bytes(16)
    stored, server = scram_keys(password, salt, SCRAM_ITERATIONS)
    return {"salt": _b64(salt), "iterations": SCRAM_ITERATIONS,
            "stored_key": _b64(stored), "server_key": _b64(server)}


class AccountStore:
    def __init__(self, state_dir: str, log=lambda text: None):
        self._log = log
        self._path = os.path.join(state_dir, "accounts.json")
        self._codes_path = os.path.join(state_dir, "codes.json")
        self._lock_path = os.path.join(state_dir, "accounts.lock")

    @contextmanager
    def _locked(self):
        with open(self._lock_path, "a") as lock:
            fcntl.flock(lock, fcntl.LOCK_EX)
            try:
                yield
            finally:
                fcntl.flock(lock, fcntl.LOCK_UN)

    def check(self):
        """Reads the account files; one that cannot be read is moved aside and CorruptStore
        raised. Later look-ups leave such a file in place and fail."""
        with self._locked():
            for path in (self._path, self._codes_path):
                read_json(path)

    def _load(self, path=None) -> dict:
        return read_json(path or self._path, aside=False)

    def _save(self, accounts: dict, path=None):
        write_atomically(path or self._path, accounts)

    def _update(self, phone: str, change):
        with self._locked():
            accounts = self._load()
            record = accounts.setdefault(phone, {"flags": {}, "nickname": ""})
            change(record)
            self._save(accounts)

    def get(self, phone: str):
        """The account's record, or None when there is no such account."""
        with self._locked():
            return self._load().get(phone)

    def phones(self):
        """Every account's phone number, in order."""
        with self._locked():
            return sorted(self._load())

    def set_password(self, phone: str, password: str):
        """Creates the account if needed and sets the password its user chose."""
        keys = scram_record(password)

        def change(record):
            record.update(keys)
            record.pop("handed_out", None)
            # Four digits look like an SMS code in a login's header (see login.py).
            record["code_like"] = is_code(password)
        self._update(phone, change)

    def hand_out_password(self, phone: str):
        """A new random password for an existing account that has none or only one handed out
        before (a password its user chose is kept); None for such an account."""
        password = secrets.token_urlsafe(HANDED_OUT_LENGTH)
        keys = scram_record(password)
        with self._locked():
            accounts = self._load()
            record = accounts.get(phone)
            if record is None or ("stored_key" in record and not record.get("handed_out")):
                return None
            record.update(keys, handed_out=True, code_like=False)
            self._save(accounts)
        return password

    def create(self, phone: str):
        """Creates the account without a password (it logs in with SMS codes until one is set)."""
        self._update(phone, lambda record: None)

    def set_flag(self, phone: str, name: str, on: bool):
        if name not in FLAGS:
            raise ValueError(f"unknown flag {name}")
        self._update(phone, lambda record: record["flags"].__setitem__(name, bool(on)))

    def set_nickname(self, phone: str, nickname: str):
        self._update(phone, lambda record: record.__setitem__("nickname", nickname))

    def issue_code(self, phone: str):
        """A new 4-digit SMS code for the number (which needs no account yet); it replaces the
        number's earlier code, and only its hash is kept. None while the number has no wrong
        code left (see CODE_WRONG_ALLOWANCE)."""
        return self._new_code(phone, limited=False)

    def request_code(self, phone: str):
        """As issue_code, for a client's request: None also once the number has had
        CODE_REQUESTS_PER_HOUR codes within the last hour (its latest code stays valid)."""
        return self._new_code(phone, limited=True)

    def _new_code(self, phone: str, limited: bool):
        code = f"{secrets.randbelow(10000):04d}"
        salt = secrets.token_bytes(16)
        now = time.time()
        with self._locked():
            codes = self._load(self._codes_path)
            entry = codes.get(phone, {})
            requests = [t for t in entry.get("requests", []) if t > now - 3600]
            if limited and len(requests) >= CODE_REQUESTS_PER_HOUR:
                self._log(f"SMS code for {phone} not sent: request limit reached")
                return None
            if not _takes_a_wrong_code(entry, now):
                self._log(f"SMS code for {phone} not sent: too many wrong codes "
                          f"(one more in {_hours_to_next_try(entry, now):.0f} h)")
                return None
            codes = {number: kept for number, kept in codes.items() if _still_needed(kept, now)}
            codes[phone] = dict(_allowance_of(entry), salt=_b64(salt),
                                hash=_code_hash(code, salt), expires=now + CODE_LIFETIME,
                                requests=requests + [now])
            self._save(codes, self._codes_path)
        return code

    def take_code(self, phone: str, code: str) -> bool:
        """True when the code is the number's valid SMS code, which is then used up."""
        return self.check_login_code(phone, code) == CODE_RIGHT

    def check_login_code(self, phone: str, code: str) -> str:
        """CODE_RIGHT when the code is the number's valid code, which is then used up;
        CODE_WRONG when it is another; CODE_VOID when the number has no valid code (never
        sent, used, expired, void after CODE_TRIES wrong ones, this one the last) or no wrong
        code left, in which case the code is not checked. Malformed codes are wrong and not
        counted."""
        if not is_code(code):
            return CODE_WRONG
        now = time.time()
        with self._locked():
            codes = self._load(self._codes_path)
            pending = codes.get(phone)
            if not _valid(pending, now):
                return CODE_VOID
            if not _takes_a_wrong_code(pending, now):
                self._log(f"SMS code for {phone} not checked: too many wrong codes")
                return CODE_VOID
            if _matches(pending, code):
                _void(pending)
                self._save(codes, self._codes_path)
                return CODE_RIGHT
            pending["wrong"] = pending.get("wrong", 0) + 1
            _spend_a_wrong_code(pending, now)
            held = not _takes_a_wrong_code(pending, now)
            voided = held or pending["wrong"] >= CODE_TRIES
            if voided:
                _void(pending)
            self._save(codes, self._codes_path)
        if held:
            self._log(f"SMS code for {phone} void: the number has had too many wrong codes")
        elif voided:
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


def _hours_to_next_try(entry, now: float) -> float:
    return (_spent(entry, now) - (CODE_WRONG_ALLOWANCE - 1)) * CODE_WRONG_REFILL / 3600


def _allowance_of(entry) -> dict:
    return {key: entry[key] for key in ("spent", "spent_at") if key in entry}


def _still_needed(entry, now: float) -> bool:
    """Whether a number's code entry holds a usable code, a request that still counts or
    wrong codes its allowance has not made up for."""
    if not isinstance(entry, dict):
        return False
    recent = any(isinstance(t, (int, float)) and t > now - 3600 for t in entry.get("requests", []))
    return recent or _valid(entry, now) or _spent(entry, now) > 0


def _void(entry):
    for key in ("salt", "hash", "expires", "wrong"):
        entry.pop(key, None)


def flag(record, name: str) -> bool:
    return bool(record and record.get("flags", {}).get(name))
