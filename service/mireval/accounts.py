"""Accounts kept in the state folder: one JSON file, passwords only as salted SCRAM keys.

The file is re-read on every look-up and written atomically under a lock, so the command line
of mireval_service.py can change accounts while the service runs (tests rely on that).
"""

import base64
import fcntl
import hashlib
import hmac
import json
import os
import secrets
import time
from contextlib import contextmanager

SCRAM_ITERATIONS = 4096
CODE_LIFETIME = 600  # seconds an SMS code stays valid

# Switches a test or an operator may set on an account (see mireval_service.py --flag).
FLAGS = (
    "refused",          # the header login is refused with e='1' (account blocked)
    "reset",            # the header login demands a password reset
    "forgotten",        # with reset: the reset follows a forgotten-password request
    "silent_ping",      # pings of this account get no answer
    "udp_refused",      # the UDP side channel answers this account with the byte 12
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


class AccountStore:
    def __init__(self, state_dir: str):
        self._path = os.path.join(state_dir, "accounts.json")
        self._lock_path = os.path.join(state_dir, "accounts.lock")

    @contextmanager
    def _locked(self):
        with open(self._lock_path, "a") as lock:
            fcntl.flock(lock, fcntl.LOCK_EX)
            try:
                yield
            finally:
                fcntl.flock(lock, fcntl.LOCK_UN)

    def _load(self) -> dict:
        try:
            with open(self._path, encoding="utf-8") as f:
                return json.load(f)
        except FileNotFoundError:
            return {}

    def _save(self, accounts: dict):
        tmp = self._path + ".tmp"
        fd = os.open(tmp, os.O_WRONLY | os.O_CREAT | os.O_TRUNC, 0o600)
        with os.fdopen(fd, "w", encoding="utf-8") as f:
            json.dump(accounts, f, indent=1, sort_keys=True)
        os.replace(tmp, self._path)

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

    def set_password(self, phone: str, password: str):
        """Creates the account if needed and sets its password."""
        salt = secrets.token_bytes(16)
        stored, server = scram_keys(password, salt, SCRAM_ITERATIONS)

        def change(record):
            record.update(salt=_b64(salt), iterations=SCRAM_ITERATIONS,
                          stored_key=_b64(stored), server_key=_b64(server))
        self._update(phone, change)

    def set_flag(self, phone: str, name: str, on: bool):
        if name not in FLAGS:
            raise ValueError(f"unknown flag {name}")
        self._update(phone, lambda record: record["flags"].__setitem__(name, bool(on)))

    def set_nickname(self, phone: str, nickname: str):
        self._update(phone, lambda record: record.__setitem__("nickname", nickname))

    def issue_code(self, phone: str) -> str:
        """A new 4-digit SMS code for the account; only its hash is kept."""
        code = f"{secrets.randbelow(10000):04d}"
        salt = secrets.token_bytes(16)

        def change(record):
            record["code"] = {"salt": _b64(salt), "hash": _code_hash(code, salt),
                              "expires": time.time() + CODE_LIFETIME}
        self._update(phone, change)
        return code

    def take_code(self, phone: str, code: str) -> bool:
        """True when the code is the account's valid SMS code; a valid code is used up."""
        taken = []

        def change(record):
            pending = record.get("code")
            if not pending or not code or pending["expires"] < time.time():
                return
            expected = pending["hash"]
            if hmac.compare_digest(expected, _code_hash(code, base64.b64decode(pending["salt"]))):
                del record["code"]
                taken.append(True)
        with self._locked():
            accounts = self._load()
            if phone not in accounts:
                return False
            change(accounts[phone])
            if taken:
                self._save(accounts)
        return bool(taken)


def flag(record, name: str) -> bool:
    return bool(record and record.get("flags", {}).get(name))
