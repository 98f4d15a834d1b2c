"""Files of the state folder: stores written atomically, and store files that cannot be read
reported and kept aside, never taken for empty ones. Only the service process writes the JSON
stores (the account files also through the command line, under their lock). Every file and
folder of the state is its owner's alone: the service makes them under a umask that gives
other users nothing, and takes their access away from what an earlier start left open."""

import hashlib
import json
import os
import stat
import time

PRIVATE_UMASK = 0o077


class CorruptStore(Exception):
    """A store file that cannot be read; kept is where it was moved aside (None: left in place)."""

    def __init__(self, path: str, kept=None):
        where = f"kept as {kept}" if kept else "left in place"
        super().__init__(f"store file {path} cannot be read ({where})")
        self.path = path
        self.kept = kept


def keep_aside(path: str) -> str:
    """Moves a file that cannot be read out of the way under a dated name of its own (never
    over one kept before); returns that name."""
    stamp = f"{path}.corrupt-{time.strftime('%Y%m%dT%H%M%S')}"
    kept, n = stamp, 1
    while os.path.exists(kept):
        kept, n = f"{stamp}-{n}", n + 1
    os.rename(path, kept)
    return kept


def read_json(path: str, kind=dict, aside=True):
    """The JSON value of type kind in path, or kind() when there is no such file. A file that
    holds anything else raises CorruptStore, moved aside first when aside is set."""
    try:
        with open(path, encoding="utf-8") as f:
            data = json.load(f)
    except FileNotFoundError:
        return kind()
    except ValueError:  # not JSON, or not UTF-8
        data = None
    if not isinstance(data, kind):
        raise CorruptStore(path, keep_aside(path) if aside else None)
    return data


def keep_private(folder: str) -> list:
    """Takes every access of other users away from the folder and all it holds (symbolic links
    are left alone); the paths whose access could not be changed."""
    refused = []
    for parent, _folders, files in os.walk(folder):
        for path in [parent] + [os.path.join(parent, name) for name in files]:
            try:
                mode = os.lstat(path).st_mode
                if not stat.S_ISLNK(mode) and mode & 0o077:
                    os.chmod(path, stat.S_IMODE(mode) & 0o700)
            except OSError:
                refused.append(path)
    return refused


def sync_folder(folder: str):
    """Makes the names a folder gained or lost survive a crash."""
    fd = os.open(folder or ".", os.O_RDONLY)
    try:
        os.fsync(fd)
    finally:
        os.close(fd)


def write_bytes_atomically(path: str, data: bytes):
    """Writes data to path through a synced temporary file readable by the owner only, renamed
    over path; the folder is synced too, so that the new file survives a crash whole."""
    tmp = path + ".tmp"
    _write_synced(os.open(tmp, os.O_WRONLY | os.O_CREAT | os.O_TRUNC, 0o600), data, os.fsync)
    os.replace(tmp, path)
    sync_folder(os.path.dirname(path))


def _write_synced(fd: int, data: bytes, sync):
    """Writes all of data to the open file fd, syncs it with sync and closes it."""
    try:
        view = memoryview(data)
        while view:
            view = view[os.write(fd, view):]
        sync(fd)
    finally:
        os.close(fd)


def sha1_of(path: str) -> str:
    """The SHA-1 of a file's bytes, as hexadecimal text."""
    digest = hashlib.sha1()
    with open(path, "rb") as f:
        for block in iter(lambda: f.read(1 << 16), b""):
            digest.update(block)
    return digest.hexdigest()


def write_atomically(path: str, data):
    """Writes data as JSON to path with write_bytes_atomically."""
    write_bytes_atomically(path, json.dumps(data, indent=1, sort_keys=True).encode("utf-8"))


class JsonStore:
    """A dictionary kept as one JSON file in the state folder, written on every change."""

    def __init__(self, state_dir: str, name: str):
        self._path = os.path.join(state_dir, name)
        self.data = read_json(self._path)

    def save(self):
        write_atomically(self._path, self.data)


def store_of(server, name: str) -> JsonStore:
    """The server's store of that file name, read on first use (every area reads its stores
    when the service starts, see Registry.on_start)."""
    stores = server.__dict__.setdefault("_json_stores", {})
    if name not in stores:
        stores[name] = JsonStore(server.state_dir, name)
    return stores[name]


class JournaledStore:
    """Named tables of JSON records kept as a snapshot (name.json) and a journal of changes
    beside it (name.journal). A change appends one line, the key's new record in its table (or
    its removal), and syncs it: it costs one short write however large the tables grow. Once
    the journal outgrows the snapshot, a new snapshot is written and the journal emptied. A
    last line cut short by a crash was never synced whole, so it is dropped; any other line
    that cannot be read makes the journal a store that cannot be read."""

    MIN_JOURNAL_BYTES = 1 << 20

    def __init__(self, path: str, tables, upgrade=None):
        """path: the snapshot; tables: the names of the tables; upgrade(data): the tables of a
        snapshot in an earlier form (a JSON object without "tables"), which is then rewritten."""
        self._path = path
        self._journal = os.path.splitext(path)[0] + ".journal"
        data = read_json(path)
        earlier = bool(data) and "tables" not in data
        loaded = upgrade(data) if earlier and upgrade is not None else data.get("tables", {})
        if not isinstance(loaded, dict) or not all(
                isinstance(loaded.get(name, {}), dict) for name in tables):
            raise CorruptStore(path, keep_aside(path))
        self.tables = {name: dict(loaded.get(name, {})) for name in tables}
        self._snapshot_bytes = os.path.getsize(path) if os.path.exists(path) else 0
        self._journal_bytes = self._replay()
        if earlier:
            self.compact()

    def put(self, table: str, key: str, record):
        """Stores the record under key."""
        self.tables[table][key] = record
        self._append({"t": table, "k": key, "v": record})

    def drop(self, table: str, key: str):
        """Removes key's record, if there is one."""
        if self.tables[table].pop(key, None) is not None:
            self._append({"t": table, "k": key, "v": None})

    def compact(self):
        """Writes every table as the new snapshot and empties the journal."""
        data = json.dumps({"tables": self.tables}, separators=(",", ":"),
                          sort_keys=True).encode("utf-8")
        write_bytes_atomically(self._path, data)
        self._snapshot_bytes = len(data)
        # Replaying the journal over the new snapshot changes nothing, so a crash before the
        # journal is emptied loses nothing either.
        _write_synced(os.open(self._journal, os.O_WRONLY | os.O_CREAT | os.O_TRUNC, 0o600),
                      b"", os.fsync)
        self._journal_bytes = 0

    def _replay(self) -> int:
        """Applies the journal's changes; the number of its bytes that were kept."""
        try:
            with open(self._journal, "rb") as f:
                text = f.read()
        except FileNotFoundError:
            return 0
        complete, newline, torn = text.rpartition(b"\n")
        kept = len(complete) + len(newline)
        if torn:
            os.truncate(self._journal, kept)
        for line in complete.split(b"\n") if newline else ():
            try:
                change = json.loads(line)
                table, key, record = self.tables[change["t"]], change["k"], change["v"]
                if not isinstance(key, str):
                    raise TypeError(key)
            except (ValueError, KeyError, TypeError):
                raise CorruptStore(self._journal, keep_aside(self._journal)) from None
            if record is None:
                table.pop(key, None)
            else:
                table[key] = record
        return kept

    def _append(self, change: dict):
        line = json.dumps(change, separators=(",", ":"), sort_keys=True).encode("utf-8") + b"\n"
        created = not os.path.exists(self._journal)
        _write_synced(os.open(self._journal, os.O_WRONLY | os.O_CREAT | os.O_APPEND, 0o600),
                      line, os.fdatasync)
        if created:
            sync_folder(os.path.dirname(self._journal))
        self._journal_bytes += len(line)
        if self._journal_bytes > max(self.MIN_JOURNAL_BYTES, self._snapshot_bytes):
            self.compact()

