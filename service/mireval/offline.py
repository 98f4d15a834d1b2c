"""Texts kept for users who are not logged in: one file per user in the state folder's
"offline" folder, one JSON record a line. A new text is one short append however long the
backlog; the whole file is read at login. Appends are synced to disk together, once per turn of
the service's loop, so that a flood of texts does not wait on the disk text by text.

Texts handed out at login stay in the file until the client shows it has them all
(`acknowledge`): a connection that drops before that gets them again at the next login.

A backlog is capped: per recipient BACKLOG_TEXTS texts and BACKLOG_BYTES bytes, and of that
per sender SENDER_TEXTS texts and SENDER_BYTES bytes. A text past a cap is not kept."""

import asyncio
import contextlib
import json
import os

from .jsonstore import CorruptStore, keep_aside, read_json, write_bytes_atomically
from .vcard import is_safe_name
from .xmlstream import parse_element

BACKLOG_TEXTS = 1000
BACKLOG_BYTES = 4 * 1024 * 1024
SENDER_TEXTS = 200
SENDER_BYTES = 1024 * 1024


class _Backlog:
    """How much one user's file holds, in all and by sender."""

    def __init__(self):
        self.texts = 0
        self.bytes = 0
        self.senders = {}  # sender -> [texts, bytes]

    def add(self, sender: str, size: int):
        self.texts += 1
        self.bytes += size
        counted = self.senders.setdefault(sender, [0, 0])
        counted[0] += 1
        counted[1] += size

    def takes(self, sender: str, size: int) -> bool:
        texts, size_of_sender = self.senders.get(sender, (0, 0))
        return (self.texts < BACKLOG_TEXTS and self.bytes + size <= BACKLOG_BYTES and
                texts < SENDER_TEXTS and size_of_sender + size <= SENDER_BYTES)


def sender_of(record: dict) -> str:
    """The bare address a record came from ('' when it cannot be told)."""
    if "from" in record:
        return str(record["from"])
    try:
        return (parse_element(record.get("xml", "")).get("from") or "").split("/", 1)[0]
    except ValueError:
        return ""


class OfflineStore:
    def __init__(self, state_dir: str, log):
        self._folder = os.path.join(state_dir, "offline")
        self._log = log
        self._unsynced = set()  # files appended to since the last sync
        self._backlogs = {}  # user -> _Backlog, once counted

    def _path(self, user: str) -> str:
        return os.path.join(self._folder, f"{user}.jsonl")

    def append(self, user: str, record: dict) -> bool:
        """Keeps one record for the user ("from": the sender's bare address); False, and nothing
        kept, when it is past a cap."""
        if not is_safe_name(user):
            raise ValueError(f"no offline store for {user!r}")
        line = (json.dumps(record, ensure_ascii=False) + "\n").encode("utf-8")
        backlog = self._backlog(user)
        sender = sender_of(record)
        if not backlog.takes(sender, len(line)):
            return False
        os.makedirs(self._folder, exist_ok=True)
        path = self._path(user)
        if not os.path.exists(path):
            self._unsynced.add(self._folder)  # which gains a name
        fd = os.open(path, os.O_WRONLY | os.O_CREAT | os.O_APPEND, 0o600)
        try:
            written = 0
            while written < len(line):
                written += os.write(fd, line[written:])
        finally:
            os.close(fd)
        backlog.add(sender, len(line))
        first = not self._unsynced - {self._folder}
        self._unsynced.add(path)
        if first:
            try:
                asyncio.get_running_loop().call_soon(self.sync)
            except RuntimeError:  # no loop runs (a command line, a test): sync now
                self.sync()
        return True

    def _backlog(self, user: str) -> _Backlog:
        backlog = self._backlogs.get(user)
        if backlog is None:
            backlog = self._backlogs[user] = _Backlog()
            try:
                with open(self._path(user), "rb") as f:
                    lines = f.read().splitlines(keepends=True)
            except FileNotFoundError:
                lines = []
            for line in lines:
                try:
                    record = json.loads(line)
                except ValueError:
                    record = None
                backlog.add(sender_of(record) if isinstance(record, dict) else "", len(line))
        return backlog

    def sync(self):
        """Syncs every file appended to since the last sync, and the folder when it gained
        a file."""
        paths, self._unsynced = self._unsynced, set()
        for path in sorted(paths):
            with contextlib.suppress(FileNotFoundError):  # taken meanwhile
                fd = os.open(path, os.O_RDONLY)
                try:
                    os.fsync(fd)
                finally:
                    os.close(fd)

    def pending(self, user: str):
        """(the user's records, oldest first; how far they reach in the file, for
        `acknowledge`), or ([], None) when nothing is kept. A file with a record that cannot be
        read is reported and kept aside; the readable records are still given."""
        if not is_safe_name(user):
            return [], None
        legacy = os.path.join(self._folder, f"{user}.json")
        had_legacy = os.path.exists(legacy)
        earlier = self._take_list(legacy) if had_legacy else []
        path = self._path(user)
        try:
            with open(path, "rb") as f:
                data = f.read()
        except FileNotFoundError:
            data = None
        if data is None and not had_legacy:
            return [], None
        records, unreadable = list(earlier), 0
        for line in (data or b"").splitlines():
            try:
                record = json.loads(line)
            except ValueError:
                record = None
            if isinstance(record, dict):
                records.append(record)
            elif line.strip():
                unreadable += 1
        if unreadable:
            kept = keep_aside(path)
            self._log(f"offline texts of {user}: {unreadable} unreadable, file kept as {kept}")
        if unreadable or had_legacy:
            # What is handed out is what the file holds from now on.
            data = b"".join((json.dumps(r, ensure_ascii=False) + "\n").encode("utf-8")
                            for r in records)
            os.makedirs(self._folder, exist_ok=True)
            write_bytes_atomically(path, data)
            self._backlogs.pop(user, None)
            with contextlib.suppress(FileNotFoundError):
                os.remove(legacy)
        return records, len(data)

    def acknowledge(self, user: str, reach: int):
        """Forgets the records `pending` gave with that reach; later ones stay."""
        path = self._path(user)
        self._backlogs.pop(user, None)
        try:
            with open(path, "rb") as f:
                rest = f.read()[reach:]
        except FileNotFoundError:
            return
        if rest:
            write_bytes_atomically(path, rest)
        else:
            os.remove(path)

    def _take_list(self, path: str) -> list:
        """Records of the earlier form of the store: one JSON list of stanza texts."""
        try:
            stored = read_json(path, list)
        except CorruptStore as corrupt:
            self._log(f"offline texts: {corrupt}")
            return []
        return [{"xml": text} for text in stored if isinstance(text, str)]
