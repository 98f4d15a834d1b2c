"""Files of the state folder: stores written atomically, and store files that cannot be read
reported and kept aside, never taken for empty ones. Only the service process writes the JSON
stores (the account files also through the command line, under their lock)."""

import json
import os
import time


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


def write_bytes_atomically(path: str, data: bytes):
    """Writes data to path through a synced temporary file readable by the owner only, renamed
    over path; the folder is synced too, so that the new file survives a crash whole."""
    tmp = path + ".tmp"
    fd = os.open(tmp, os.O_WRONLY | os.O_CREAT | os.O_TRUNC, 0o600)
    try:
        view = memoryview(data)
        while view:
            view = view[os.write(fd, view):]
        os.fsync(fd)
    finally:
        os.close(fd)
    os.replace(tmp, path)
    folder = os.open(os.path.dirname(path) or ".", os.O_RDONLY)
    try:
        os.fsync(folder)
    finally:
        os.close(folder)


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
