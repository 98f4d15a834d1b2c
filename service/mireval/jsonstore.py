"""A dictionary kept as one JSON file in the state folder, written atomically on every change.
Only the service process writes it."""

import json
import os


class JsonStore:
    def __init__(self, state_dir: str, name: str):
        self._path = os.path.join(state_dir, name)
        try:
            with open(self._path, encoding="utf-8") as f:
                self.data = json.load(f)
        except (OSError, ValueError):
            self.data = {}

    def save(self):
        write_atomically(self._path, self.data)


def write_atomically(path: str, data):
    """Writes data as JSON to path through a file readable by the owner only, then renamed."""
    tmp = path + ".tmp"
    fd = os.open(tmp, os.O_WRONLY | os.O_CREAT | os.O_TRUNC, 0o600)
    with os.fdopen(fd, "w", encoding="utf-8") as f:
        json.dump(data, f, indent=1, sort_keys=True)
    os.replace(tmp, path)


def store_of(server, name: str) -> JsonStore:
    """The server's store of that file name, made on first use."""
    stores = server.__dict__.setdefault("_json_stores", {})
    if name not in stores:
        stores[name] = JsonStore(server.state_dir, name)
    return stores[name]
