"""Files of the state folder: files written atomically, and store files that cannot be read
reported and kept aside, never taken for empty ones. Every file and folder of the state is its
owner's alone: the service makes them under a umask that gives other users nothing, and takes
their access away from what an earlier start left open."""

import hashlib
import json
import os
import shutil
import stat
import time

PRIVATE_UMASK = 0o077


class StateRefused(Exception):
    """The state cannot be used as it lies: the service does not start on it, and the message
    tells the operator what to do."""


class CorruptStore(StateRefused):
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


def copy_aside(path: str, why: str) -> str:
    """Keeps a synced copy of a file beside it, named by why and its bytes' digest (a second
    copy of the same bytes is not made); returns that name."""
    kept = f"{path}.{why}-{sha1_of(path)[:12]}"
    if not os.path.exists(kept):
        tmp = kept + ".tmp"
        with open(path, "rb") as source, open(tmp, "wb") as target:
            shutil.copyfileobj(source, target)
            target.flush()
            os.fsync(target.fileno())
        os.replace(tmp, kept)
        sync_folder(os.path.dirname(path))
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
