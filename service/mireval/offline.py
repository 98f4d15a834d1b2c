"""Texts kept for users who are not logged in: one file per user in the state folder's
"offline" folder, one JSON record a line. A new text is one short append however long the
backlog; the whole file is read once, at login. Appends are synced to disk together, once per
turn of the service's loop, so that a flood of texts does not wait on the disk text by text."""

import asyncio
import contextlib
import json
import os

from .jsonstore import CorruptStore, keep_aside, read_json
from .vcard import is_safe_name


class OfflineStore:
    def __init__(self, state_dir: str, log):
        self._folder = os.path.join(state_dir, "offline")
        self._log = log
        self._unsynced = set()  # files appended to since the last sync

    def _path(self, user: str) -> str:
        return os.path.join(self._folder, f"{user}.jsonl")

    def append(self, user: str, record: dict):
        """Keeps one record for the user."""
        if not is_safe_name(user):
            raise ValueError(f"no offline store for {user!r}")
        os.makedirs(self._folder, exist_ok=True)
        line = (json.dumps(record, ensure_ascii=False) + "\n").encode("utf-8")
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
        first = not self._unsynced - {self._folder}
        self._unsynced.add(path)
        if first:
            try:
                asyncio.get_running_loop().call_soon(self.sync)
            except RuntimeError:  # no loop runs (a command line, a test): sync now
                self.sync()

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

    def take(self, user: str) -> list:
        """The user's records, oldest first, which the store then forgets. A file with a
        record that cannot be read is reported and kept aside; the readable records are
        still given."""
        if not is_safe_name(user):
            return []
        records = self._take_list(user)
        path = self._path(user)
        try:
            with open(path, "rb") as f:
                lines = f.read().splitlines()
        except FileNotFoundError:
            return records
        unreadable = 0
        for line in lines:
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
        else:
            os.remove(path)
        return records

    def _take_list(self, user: str) -> list:
        """Records of the earlier form of the store: one JSON list of stanza texts."""
        path = os.path.join(self._folder, f"{user}.json")
        try:
            stored = read_json(path, list)
        except CorruptStore as corrupt:
            self._log(f"offline texts of {user}: {corrupt}")
            return []
        with contextlib.suppress(FileNotFoundError):
            os.remove(path)
        return [{"xml": text} for text in stored if isinstance(text, str)]
