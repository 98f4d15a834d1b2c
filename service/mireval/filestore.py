"""The offline file store: files users upload in chunks for peers, rooms and their albums,
kept in the state folder's "files" folder under their SHA-1.

- files/partial/<hash>: the bytes of an upload in progress; files/partial/<hash>.offset: how
  many of them are stored (a symbolic link whose target is the number). A chunk is written and
  synced before the new offset replaces the old one (a temporary link renamed), so the stored
  offset never counts bytes that are not on disk; an upload resumes from it after a restart,
  and bytes beyond it are written again.
- files/data/<hash>: a complete file. The last chunk makes the service check the SHA-1 of the
  whole file; only a file that matches its name is moved here, one that does not is dropped.
- files/index.json: per file its size, the user it is charged to, who uploaded it, whom it was
  offered to and the rooms it went to; files/offers/<phone>.json: the files offered to a user
  that the user has not confirmed yet (the offline file list).
Names are SHA-1 texts (40 lower-case hex digits), checked before any path is made of them.
Quota: each user may have at most `quota` bytes stored or being uploaded, counted by the size
of the files charged to the user (the first to upload a file pays for it).
"""

import hashlib
import os
import re
import time

from .jsonstore import read_json, write_atomically
from .vcard import is_safe_name

HASH_PATTERN = re.compile(r"^[0-9a-f]{40}$")
DEFAULT_QUOTA = 256 * 1024 * 1024
MAX_CHUNK = 0xFFFF
TIME_FORMAT = "%Y-%m-%d %H:%M:%S"
SAFE_FILE_NAME = re.compile(r"^[0-9A-Za-z_-]{1,40}(\.[0-9A-Za-z]{1,8})?$")
SAFE_MIME = re.compile(r"^[0-9A-Za-z/._+-]{1,40}$")

# Error codes in the error attribute of a refused request, chunk or download.
BAD_REQUEST = 1
QUOTA_FULL = 2
NOT_ALLOWED = 3
HASH_MISMATCH = 4
WRONG_OFFSET = 5
NOT_FOUND = 6


class FileError(Exception):
    """A request the store refuses: code for the error attribute, condition and type for the
    stanza error, the message for its text and the log."""

    CONDITIONS = {BAD_REQUEST: ("bad-request", "modify"),
                  QUOTA_FULL: ("resource-constraint", "wait"),
                  NOT_ALLOWED: ("forbidden", "auth"),
                  HASH_MISMATCH: ("not-acceptable", "modify"),
                  WRONG_OFFSET: ("unexpected-request", "modify"),
                  NOT_FOUND: ("item-not-found", "cancel")}

    def __init__(self, code: int, text: str):
        super().__init__(text)
        self.code = code
        self.condition, self.kind = self.CONDITIONS[code]


def is_file_hash(name) -> bool:
    return isinstance(name, str) and HASH_PATTERN.fullmatch(name) is not None


def check_hash(name):
    if not is_file_hash(name):
        raise FileError(BAD_REQUEST, f"not a SHA-1 file name: {str(name)[:60]!r}")


def sha1_of(path: str) -> str:
    digest = hashlib.sha1()
    with open(path, "rb") as f:
        for block in iter(lambda: f.read(1 << 16), b""):
            digest.update(block)
    return digest.hexdigest()


class FileStore:
    def __init__(self, state_dir: str, quota: int = DEFAULT_QUOTA, log=lambda text: None):
        self.quota = quota
        self._log = log
        self._folder = os.path.join(state_dir, "files")
        for sub in ("partial", "data", "offers"):
            os.makedirs(os.path.join(self._folder, sub), exist_ok=True)
        self._index_path = os.path.join(self._folder, "index.json")
        self._index = read_json(self._index_path)

    # -- paths ----------------------------------------------------------------------------

    def data_path(self, file_hash: str) -> str:
        check_hash(file_hash)
        return os.path.join(self._folder, "data", file_hash)

    def _partial_path(self, file_hash: str) -> str:
        check_hash(file_hash)
        return os.path.join(self._folder, "partial", file_hash)

    def _offers_path(self, user: str) -> str:
        if not is_safe_name(user):
            raise FileError(BAD_REQUEST, f"no file list for {user[:40]!r}")
        return os.path.join(self._folder, "offers", f"{user}.json")

    def _save_index(self):
        write_atomically(self._index_path, self._index)

    # -- what is stored -------------------------------------------------------------------

    def is_complete(self, file_hash: str) -> bool:
        return is_file_hash(file_hash) and os.path.exists(self.data_path(file_hash))

    def size_of(self, file_hash: str) -> int:
        return self._index.get(file_hash, {}).get("size", 0) if is_file_hash(file_hash) else 0

    def used(self, user: str) -> int:
        """Bytes charged to the user: stored files and uploads in progress."""
        return sum(record["size"] for record in self._index.values()
                   if record.get("owner") == user)

    def stored_offset(self, file_hash: str) -> int:
        """How many bytes of an upload in progress are on disk."""
        try:
            text = os.readlink(self._partial_path(file_hash) + ".offset")
        except OSError:  # none yet, or not ours: nothing is known to be whole
            return 0
        return int(text) if text.isdigit() and text.isascii() else 0

    # -- uploads --------------------------------------------------------------------------

    def start_upload(self, user: str, file_hash: str, size: int, request=None):
        """An upload request: the offset to send from, or None when the file is stored
        already. request holds what the uploader said of the file (name, MIME, group, index)
        for the offers that follow."""
        check_hash(file_hash)
        record = self._index.get(file_hash)
        if record is not None and record["size"] != size and not self.is_complete(file_hash):
            raise FileError(BAD_REQUEST, f"{file_hash} is being uploaded with another size")
        if record is None:
            if not isinstance(size, int) or size < 1:
                raise FileError(BAD_REQUEST, f"impossible file size {size!r}")
            used = self.used(user)
            if used + size > self.quota:
                raise FileError(QUOTA_FULL, f"file store of {user} full: {used} of {self.quota}"
                                f" bytes used, {size} more asked for")
            record = {"size": size, "owner": user, "uploaders": [], "audience": [],
                      "rooms": [], "requests": {}}
            self._index[file_hash] = record
        if user not in record["uploaders"]:
            record["uploaders"].append(user)
        record["requests"][user] = request or {}
        self._save_index()
        if self.is_complete(file_hash):
            return None
        offset = self.stored_offset(file_hash)
        partial = self._partial_path(file_hash)
        if os.path.exists(partial) and os.path.getsize(partial) > offset:
            os.truncate(partial, offset)  # bytes a chunk wrote before its offset was stored
        return offset

    def write_chunk(self, user: str, file_hash: str, offset: int, data: bytes) -> bool:
        """Stores one chunk; True when it completed the file. A chunk the store holds already
        (sent again after a lost acknowledgement) is taken without a write."""
        check_hash(file_hash)
        record = self._index.get(file_hash)
        if record is None or user not in record["uploaders"]:
            raise FileError(NOT_ALLOWED, f"{user} started no upload of {file_hash}")
        size = record["size"]
        if not data or len(data) > MAX_CHUNK or offset < 0 or offset + len(data) > size:
            raise FileError(BAD_REQUEST, f"chunk of {len(data)} bytes at {offset} does not fit"
                            f" a file of {size}")
        if self.is_complete(file_hash):
            return False
        stored = self.stored_offset(file_hash)
        if offset + len(data) <= stored:
            return False
        if offset != stored:
            raise FileError(WRONG_OFFSET, f"chunk at {offset}, the store holds {stored} bytes")
        partial = self._partial_path(file_hash)
        fd = os.open(partial, os.O_WRONLY | os.O_CREAT, 0o600)
        try:
            view, at = memoryview(data), offset
            while view:
                written = os.pwrite(fd, view, at)
                view, at = view[written:], at + written
            os.fdatasync(fd)
        finally:
            os.close(fd)
        if at < size:
            self._store_offset(file_hash, at)
            return False
        self._complete(file_hash, partial)
        return True

    def _store_offset(self, file_hash: str, offset: int):
        # The bytes are synced already; the rename makes the new offset replace the old whole.
        # The offset is the target of a symbolic link, which has no data blocks to flush.
        path = self._partial_path(file_hash) + ".offset"
        _remove(path + ".tmp")
        os.symlink(str(offset), path + ".tmp")
        os.replace(path + ".tmp", path)

    def _complete(self, file_hash: str, partial: str):
        actual = sha1_of(partial)
        offset_file = partial + ".offset"
        if actual != file_hash:
            for path in (partial, offset_file):
                _remove(path)
            del self._index[file_hash]
            self._save_index()
            raise FileError(HASH_MISMATCH, f"upload of {file_hash} arrived as {actual}; dropped")
        os.replace(partial, self.data_path(file_hash))
        _sync_folder(os.path.dirname(self.data_path(file_hash)))
        _remove(offset_file)
        self._log(f"file {file_hash} stored ({self.size_of(file_hash)} bytes)")

    def uploaded_by(self, user: str, file_hash: str) -> bool:
        record = self._index.get(file_hash) if is_file_hash(file_hash) else None
        return record is not None and user in record["uploaders"]

    # -- rooms and offers -----------------------------------------------------------------

    def share_with_room(self, file_hash: str, room: str):
        record = self._index.get(file_hash)
        if record is not None and room not in record["rooms"]:
            record["rooms"].append(room)
            self._save_index()

    def rooms_of(self, file_hash: str) -> list:
        return list(self._index.get(file_hash, {}).get("rooms", ())) if is_file_hash(
            file_hash) else []

    def may_offer(self, user: str, file_hash: str) -> bool:
        """Whether the user holds a stored file: uploaded it, or was offered it."""
        if not self.is_complete(file_hash):
            return False
        record = self._index.get(file_hash, {})
        return user in record.get("uploaders", ()) or user in record.get("audience", ())

    def offer(self, sender: str, recipient: str, file_hash: str, offered: dict):
        """Records that sender offered a stored file to recipient: the recipient may download
        it and finds it in the offline file list until confirming it. offered: what the
        offer said (name, mime-type); the size is the stored one."""
        if not self.may_offer(sender, file_hash):
            raise FileError(NOT_FOUND, f"{sender} holds no stored file {file_hash}")
        path = self._offers_path(recipient)
        record = self._index[file_hash]
        if recipient not in record["audience"]:
            record["audience"].append(recipient)
            self._save_index()
        request = record["requests"].get(sender, {})
        name = offered.get("name") or request.get("name") or ""
        mime = offered.get("mime-type") or request.get("mime-type") or ""
        entry = {"from": sender, "hash": file_hash,
                 "name": name if SAFE_FILE_NAME.fullmatch(name) else file_hash[:8],
                 "time": time.strftime(TIME_FORMAT, time.localtime()),
                 "mime-type": mime if SAFE_MIME.fullmatch(mime) else "file",
                 "size": record["size"],
                 "group": _number(request.get("group")), "index": _number(request.get("index"))}
        entries = [e for e in self.offered(recipient)
                   if (e["hash"], e["from"]) != (file_hash, sender)]
        entries.append(entry)
        write_atomically(path, entries)

    def offered(self, user: str) -> list:
        """The files offered to the user and not confirmed, oldest first; each entry's count
        is the number of listed files of its sender's group."""
        entries = read_json(self._offers_path(user), list, aside=True)
        entries = [e for e in entries if isinstance(e, dict) and is_file_hash(e.get("hash"))]
        for entry in entries:
            group = entry.get("group", 0)
            entry["count"] = sum(1 for e in entries
                                 if group and (e["from"], e.get("group")) == (entry["from"], group))
        return entries

    def confirm(self, user: str, file_hash: str) -> bool:
        """The user has the file: it leaves the user's list (the right to fetch it stays)."""
        entries = self.offered(user)
        kept = [e for e in entries if e["hash"] != file_hash]
        if len(kept) == len(entries):
            return False
        for entry in kept:
            entry.pop("count", None)
        write_atomically(self._offers_path(user), kept)
        return True

    def offered_to(self, user: str, file_hash: str) -> bool:
        record = self._index.get(file_hash) if is_file_hash(file_hash) else None
        return record is not None and user in record["audience"]

    # -- downloads ------------------------------------------------------------------------

    def read(self, file_hash: str, offset: int, length: int) -> bytes:
        """Bytes of a complete file; FileError when there is none or the offset is outside."""
        check_hash(file_hash)
        size = self.size_of(file_hash)
        if not self.is_complete(file_hash):
            raise FileError(NOT_FOUND, f"no stored file {file_hash}")
        if offset < 0 or offset >= size or length < 1:
            raise FileError(BAD_REQUEST, f"offset {offset} outside a file of {size} bytes")
        with open(self.data_path(file_hash), "rb") as f:
            f.seek(offset)
            return f.read(min(length, MAX_CHUNK))



def _number(value) -> int:
    try:
        return int(value)
    except (TypeError, ValueError):
        return 0


def _remove(path: str):
    try:
        os.remove(path)
    except FileNotFoundError:
        pass


def _sync_folder(folder: str):
    fd = os.open(folder, os.O_RDONLY)
    try:
        os.fsync(fd)
    finally:
        os.close(fd)
