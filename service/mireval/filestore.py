"""The offline file store: files users upload in chunks for peers, rooms and their albums,
kept in the state folder's "files" folder under their SHA-1.

- files/partial/<hash>-<user>: the bytes of that user's upload in progress of that file;
  <same>.offset: how many of them are stored, as decimal digits overwritten in place (earlier
  versions kept the number as the target of a symbolic link, still read). A chunk's bytes are
  written before the new offset, so the offset never counts bytes a chunk did not write; an
  upload resumes from it after the service restarts, and bytes beyond it are written again.
  Chunks are not synced one by one: the whole upload is synced once, before its SHA-1 check.
  After a crash of the machine itself the offset may count bytes that never reached the disk;
  the SHA-1 check then refuses the upload and drops it, so no wrong file is ever stored.
  The files of the uploads that moved last stay open (at most OPEN_UPLOADS of them).
- files/data/<hash>: a complete file. The last chunk makes the service sync the upload and
  check the SHA-1 of all its bytes; only one that matches its name becomes the stored file (or,
  when the file is stored already, proves its uploader has it); one that does not is dropped.
  The file is moved into place and recorded in one transaction of the database; a stop
  between the two is mended when the store opens. A stored file is checked against its name
  again before this process first serves it, and after any change on the disk: one whose
  bytes no longer match is moved to files/damaged/ and served to no one.
- The service's database (store.py): per stored file its size and the user it is charged to;
  who holds it (uploaded its bytes) and what each of them said of it; whom it was offered to
  and the rooms it went to; per upload in progress its user, size and when it last moved; the
  files offered to each user that the user has not confirmed yet (the offline file list).
Names are SHA-1 texts (40 lower-case hex digits), checked before any path is made of them.

Rights: an upload request for a stored file is answered "stored" only for a user who may read
it already (holds it, or was offered it). Anyone else is answered as for a new file and sends
the bytes into an upload of their own; each upload in progress takes chunks only from the
user who asked for it. An upload without a chunk for UPLOAD_IDLE_SECONDS is dropped.
Limits: each user may have at most `quota` bytes stored, being uploaded or in the album's
inline pictures (photos/<phone>/ in the state folder), counted by the size of the files
charged to the user (the first to store a file pays for it); at most MAX_FILES_PER_USER files
held and MAX_UPLOADS_PER_USER uploads in progress on open connections (an upload whose
connection is gone, or that the service was stopped in, counts no more until it is asked for
again, and is resumed then); at most MAX_OFFERS_PER_SENDER unconfirmed
offers from one sender in a user's list. What an upload request says of its file is bounded
(MAX_NAME, MAX_MIME, group and index 32-bit numbers).
"""

import asyncio
import hashlib
import json
import os
import re
import time
from collections import OrderedDict

from .jsonstore import sha1_of, sync_folder
from .statefiles import open_state
from .vcard import is_safe_name

HASH_PATTERN = re.compile(r"^[0-9a-f]{40}$")
DEFAULT_QUOTA = 256 * 1024 * 1024
MAX_CHUNK = 0xFFFF
MAX_NAME = 64
MAX_MIME = 40
MAX_FILES_PER_USER = 10_000
MAX_UPLOADS_PER_USER = 8
MAX_OFFERS_PER_SENDER = 500
UPLOAD_IDLE_SECONDS = 3600
OPEN_UPLOADS = 16
CHECK_SLICE = 1 << 20  # bytes of a stored file checked in one turn of the service's loop
CHECKED_KEPT = 4096  # stored files remembered as checked
OFFSET_DIGITS = 20  # width of an offset record, so that a shorter number leaves no digits behind
TIME_FORMAT = "%Y-%m-%d %H:%M:%S"
SAFE_FILE_NAME = re.compile(r"^[0-9A-Za-z_-]{1,40}(\.[0-9A-Za-z]{1,8})?$")
SAFE_MIME = re.compile(r"^[0-9A-Za-z/._+-]{1,40}$")
NUMBER = re.compile(r"^-?[0-9]{1,10}$")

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


def checked_request(request) -> dict:
    """What an upload request says of its file (name, mime-type, group, index), as kept; a
    FileError when a field is over its limit or group or index is no 32-bit number."""
    request = request or {}
    said = {"name": request.get("name") or "", "mime-type": request.get("mime-type") or "",
            "group": request.get("group") or "0", "index": request.get("index") or "0"}
    for field, limit in (("name", MAX_NAME), ("mime-type", MAX_MIME)):
        if len(said[field]) > limit:
            raise FileError(BAD_REQUEST, f"{field} of {len(said[field])} characters: at most "
                            f"{limit}")
    for field in ("group", "index"):
        if not _is_number(said[field]):
            raise FileError(BAD_REQUEST, f"{field} is no 32-bit number: {said[field][:20]!r}")
    return said


def _is_number(text: str) -> bool:
    return NUMBER.fullmatch(text) is not None and -(1 << 31) <= int(text) < (1 << 32)


def _upload_key(file_hash: str, user: str) -> str:
    if not is_safe_name(user):
        raise FileError(NOT_ALLOWED, f"no uploads for {str(user)[:40]!r}")
    return f"{file_hash}-{user}"


class FileStore:
    def __init__(self, state_dir: str, quota: int = DEFAULT_QUOTA, log=lambda text: None,
                 clock=time.time, database=None):
        """database: the service's database (else the state folder's is opened)."""
        self.quota = quota
        self._log = log
        self._clock = clock
        self._db = database if database is not None else open_state(state_dir, log)
        self._photos = os.path.join(state_dir, "photos")
        self._folder = os.path.join(state_dir, "files")
        self._data_folder = os.path.join(self._folder, "data") + os.sep
        for sub in ("partial", "data"):
            os.makedirs(os.path.join(self._folder, sub), exist_ok=True)
        self._stored = {}  # upload key -> its stored offset, once this process read or wrote it
        self._open = {}  # upload key -> (bytes, offset record) file descriptors, oldest first
        self._moved = {}  # upload key -> when a chunk of this process last moved it
        self._verified = OrderedDict()  # hash -> the stored file's (inode, size, time) checked
        self._verifying = OrderedDict()  # hash -> what waits for its check, in turn
        self._held = {}  # user -> {hash: the connection its upload in progress goes on}
        self._holding = {}  # connection -> {(user, hash) of the uploads that go on it}
        self._next_sweep = 0
        self._mend()
        self._expire()

    # -- paths ----------------------------------------------------------------------------

    def data_path(self, file_hash: str) -> str:
        check_hash(file_hash)
        return os.path.join(self._folder, "data", file_hash)

    def _partial_path(self, file_hash: str, user: str) -> str:
        check_hash(file_hash)
        return os.path.join(self._folder, "partial", _upload_key(file_hash, user))

    # -- what is stored -------------------------------------------------------------------

    def _size_and_owner(self, file_hash: str):
        return self._db.one("SELECT size, owner FROM files WHERE hash = ?", (file_hash,))

    def is_complete(self, file_hash: str) -> bool:
        return (is_file_hash(file_hash) and self._size_and_owner(file_hash) is not None and
                os.path.exists(self._data_folder + file_hash))

    def size_of(self, file_hash: str) -> int:
        record = self._size_and_owner(file_hash)
        return record[0] if record is not None else 0

    def used(self, user: str) -> int:
        """Bytes charged to the user: stored files, uploads in progress, inline pictures."""
        stored = self._db.value(
            "SELECT TOTAL(f.size) FROM file_holders h JOIN files f ON f.hash = h.hash "
            "WHERE h.user = ? AND f.owner = ?", (user, user), 0)
        uploading = self._db.value("SELECT TOTAL(size) FROM uploads WHERE user = ?", (user,), 0)
        return int(stored + uploading) + self.inline_bytes(user)

    def inline_bytes(self, user: str) -> int:
        """Bytes of the inline pictures of the user's album."""
        if not is_safe_name(user):
            return 0
        try:
            with os.scandir(os.path.join(self._photos, user)) as pictures:
                return sum(p.stat().st_size for p in pictures if p.is_file())
        except FileNotFoundError:
            return 0

    def check_room(self, user: str, size: int):
        """FileError QUOTA_FULL unless size more bytes fit the user's quota."""
        used = self.used(user)
        if used + size > self.quota:
            raise FileError(QUOTA_FULL, f"file store of {user} full: {used} of {self.quota}"
                            f" bytes used, {size} more asked for")

    def stored_offset(self, file_hash: str, user: str) -> int:
        """How many bytes of the user's upload in progress are on disk."""
        partial = self._partial_path(file_hash, user)
        try:
            text = _read_offset_record(partial + ".offset")
            offset = int(text) if text.isdigit() and text.isascii() else 0
            return offset if os.path.getsize(partial) >= offset else 0
        except (OSError, UnicodeDecodeError):  # none yet, or not ours: nothing is whole
            return 0

    # -- uploads --------------------------------------------------------------------------

    def _upload(self, file_hash: str, user: str):
        """The user's upload in progress of the file, or None."""
        row = self._db.one("SELECT size, rooms, request, moved FROM uploads WHERE hash = ? AND "
                           "user = ?", (file_hash, user))
        if row is None:
            return None
        size, rooms, request, moved = row
        return {"user": user, "hash": file_hash, "size": size, "rooms": json.loads(rooms),
                "request": json.loads(request), "moved": moved}

    def _put_upload(self, upload: dict):
        self._db.run("INSERT OR REPLACE INTO uploads (hash, user, size, rooms, request, moved) "
                     "VALUES (?, ?, ?, ?, ?, ?)",
                     (upload["hash"], upload["user"], upload["size"],
                      json.dumps(upload["rooms"]), json.dumps(upload["request"]),
                      upload["moved"]))

    def start_upload(self, user: str, file_hash: str, size: int, request=None, room=None,
                     connection=None):
        """An upload request: the offset to send from, or None when the user may read the
        stored file already. request holds what the uploader said of the file (name, MIME,
        group, index) for the offers that follow; room, a room the file goes to once the
        user has it stored; connection, what the upload goes on (see `release`)."""
        check_hash(file_hash)
        if not isinstance(size, int) or isinstance(size, bool) or size < 1:
            raise FileError(BAD_REQUEST, f"impossible file size {size!r}")
        said = checked_request(request)
        key = _upload_key(file_hash, user)
        with self._db.write():
            self._expire()
            if self.may_offer(user, file_hash):
                self._drop_upload(file_hash, user)  # one begun before the file was offered
                self._hold(user, file_hash, said, [room] if room else [])
                return None
            upload = self._upload(file_hash, user)
            if upload is not None and upload["size"] != size:
                self._drop_upload(file_hash, user, "asked for again with another size")
                upload = None
            if upload is None:
                self._check_records(user)
                self.check_room(user, size)
                upload = {"user": user, "hash": file_hash, "size": size, "rooms": []}
            upload.update(request=said, moved=self._clock())
            if room and room not in upload["rooms"]:
                upload["rooms"].append(room)
            self._put_upload(upload)
        self._hold_upload(user, file_hash, connection)
        self._moved[key] = upload["moved"]
        self._close_upload(key)
        offset = self.stored_offset(file_hash, user)
        partial = self._partial_path(file_hash, user)
        if os.path.exists(partial) and os.path.getsize(partial) > offset:
            os.truncate(partial, offset)  # bytes a chunk wrote before its offset was stored
        self._stored[key] = offset
        return offset

    def write_chunk(self, user: str, file_hash: str, offset: int, data: bytes) -> bool:
        """Stores one chunk of the user's upload; True when it completed the file. A chunk the
        store holds already (sent again after a lost acknowledgement) is taken without a
        write."""
        check_hash(file_hash)
        key = _upload_key(file_hash, user)
        upload = self._upload(file_hash, user)
        if upload is None and not self.uploaded_by(user, file_hash):
            raise FileError(NOT_ALLOWED, f"{user} started no upload of {file_hash}")
        size = upload["size"] if upload is not None else self.size_of(file_hash)
        if not data or len(data) > MAX_CHUNK or offset < 0 or offset + len(data) > size:
            raise FileError(BAD_REQUEST, f"chunk of {len(data)} bytes at {offset} does not fit"
                            f" a file of {size}")
        if upload is None:
            return False  # stored already, the last acknowledgement was lost
        stored = self._stored.get(key)
        if stored is None:
            stored = self._stored[key] = self.stored_offset(file_hash, user)
        if offset + len(data) <= stored:
            return False
        if offset != stored:
            raise FileError(WRONG_OFFSET, f"chunk at {offset}, the store holds {stored} bytes")
        partial = os.path.join(self._folder, "partial", key)
        try:
            data_fd, offset_fd = self._open_upload(key, partial)
            view, at = memoryview(data), offset
            while view:
                written = os.pwrite(data_fd, view, at)
                view, at = view[written:], at + written
            self._moved[key] = self._clock()
            if at < size:
                os.pwrite(offset_fd, b"%0*d" % (OFFSET_DIGITS, at), 0)
                self._stored[key] = at
                return False
            os.fdatasync(data_fd)
        except OSError:
            self._close_upload(key)  # the next chunk looks at what the files hold
            raise
        self._complete(upload, partial)
        return True

    def _open_upload(self, key: str, partial: str):
        """The open files of an upload (its bytes, its offset record): the one that moved
        last; the longest unused closes when more than OPEN_UPLOADS are open."""
        fds = self._open.pop(key, None)
        if fds is None:
            data_fd = os.open(partial, os.O_WRONLY | os.O_CREAT, 0o600)
            try:
                fds = data_fd, _open_offset_record(partial + ".offset")
            except OSError:
                os.close(data_fd)
                raise
            while len(self._open) >= OPEN_UPLOADS:
                self._close_upload(next(iter(self._open)))
        self._open[key] = fds
        return fds

    def _close_upload(self, key: str):
        self._stored.pop(key, None)
        for fd in self._open.pop(key, ()):
            os.close(fd)

    def _complete(self, upload: dict, partial: str):
        """The whole upload is on disk: it becomes the stored file (or proves its user holds
        the one stored), moved into place and recorded in one transaction, synced before the
        last chunk is acknowledged."""
        file_hash, user = upload["hash"], upload["user"]
        self._close_upload(_upload_key(file_hash, user))
        actual = sha1_of(partial)
        if actual != file_hash:
            self._drop_upload(file_hash, user, "dropped: its bytes differ")
            raise FileError(HASH_MISMATCH, f"upload of {file_hash} arrived as {actual}; dropped")
        with self._db.write():
            self._store(upload, partial)
            self._db.durable_now()

    def _store(self, upload: dict, whole: str):
        """Stores the upload whose bytes, checked, are in the file whole (which may be the
        stored file itself)."""
        file_hash, user = upload["hash"], upload["user"]
        target = self.data_path(file_hash)
        if not self.is_complete(file_hash):
            if whole != target:
                os.replace(whole, target)
            sync_folder(os.path.dirname(target))
            self._db.run("INSERT OR IGNORE INTO files (hash, size, owner) VALUES (?, ?, ?)",
                         (file_hash, upload["size"], user))
            self._log(f"file {file_hash} stored ({upload['size']} bytes)")
        else:
            self._log(f"{user} sent the bytes of the stored file {file_hash}")
        self._hold(user, file_hash, upload["request"], upload["rooms"])
        self._drop_upload(file_hash, user)

    def _hold(self, user: str, file_hash: str, said: dict, rooms: list):
        """The user holds the stored file: may fetch and offer it; what the user said of it
        and the rooms it goes to are recorded."""
        self._db.run("INSERT INTO file_holders (hash, user, request) VALUES (?, ?, ?) "
                     "ON CONFLICT (hash, user) DO UPDATE SET request = excluded.request",
                     (file_hash, user, json.dumps(said, sort_keys=True)))
        self._db.run_many("INSERT OR IGNORE INTO file_rooms (hash, room) VALUES (?, ?)",
                          [(file_hash, room) for room in rooms])

    def _drop_upload(self, file_hash: str, user: str, why: str = ""):
        key = _upload_key(file_hash, user)
        self._close_upload(key)
        self._let_go(user, file_hash)
        self._moved.pop(key, None)
        if not self._db.run("DELETE FROM uploads WHERE hash = ? AND user = ?",
                            (file_hash, user)):
            return
        partial = self._partial_path(file_hash, user)
        for path in (partial, partial + ".offset"):
            _remove(path)
        if why:
            self._log(f"upload of {file_hash} by {user} {why}")

    def _uploads_of(self, user: str) -> int:
        return self._db.value("SELECT COUNT(*) FROM uploads WHERE user = ?", (user,))

    def _hold_upload(self, user: str, file_hash: str, connection):
        self._let_go(user, file_hash)
        self._held.setdefault(user, {})[file_hash] = connection
        self._holding.setdefault(connection, set()).add((user, file_hash))

    def _let_go(self, user: str, file_hash: str):
        held = self._held.get(user)
        if held is None or file_hash not in held:
            return
        connection = held.pop(file_hash)
        if not held:
            del self._held[user]
        holding = self._holding.get(connection)
        if holding is not None:
            holding.discard((user, file_hash))
            if not holding:
                del self._holding[connection]

    def release(self, connection):
        """The connection is gone: the uploads that went on it count no more against their
        users' uploads in progress. Each stays, to be resumed (or dropped when idle)."""
        for user, file_hash in list(self._holding.get(connection, ())):
            self._let_go(user, file_hash)

    def _check_records(self, user: str):
        """FileError QUOTA_FULL when the user may start no further upload."""
        uploading = len(self._held.get(user, ()))
        if uploading >= MAX_UPLOADS_PER_USER:
            raise FileError(QUOTA_FULL, f"{user} has {uploading} uploads in progress: at most "
                            f"{MAX_UPLOADS_PER_USER}")
        held = self._db.value("SELECT COUNT(*) FROM file_holders WHERE user = ?",
                              (user,)) + self._uploads_of(user)
        if held >= MAX_FILES_PER_USER:
            raise FileError(QUOTA_FULL, f"{user} holds {held} files: at most "
                            f"{MAX_FILES_PER_USER}")

    def _expire(self):
        """Drops the uploads that have not moved for UPLOAD_IDLE_SECONDS (looked for at most
        once a minute)."""
        now = self._clock()
        if now < self._next_sweep:
            return
        self._next_sweep = now + 60
        with self._db.write():
            for file_hash, user, moved in self._db.all(
                    "SELECT hash, user, moved FROM uploads WHERE moved < ?",
                    (now - UPLOAD_IDLE_SECONDS,)):
                moved = max(moved, self._moved.get(_upload_key(file_hash, user), 0))
                if now - moved > UPLOAD_IDLE_SECONDS:
                    self._drop_upload(file_hash, user, f"dropped after {UPLOAD_IDLE_SECONDS} s "
                                      "without a chunk")
                else:
                    self._db.run("UPDATE uploads SET moved = ? WHERE hash = ? AND user = ?",
                                 (moved, file_hash, user))

    def _mend(self):
        """Brings what the uploads' files hold and their records together after a stop: an
        upload whose bytes were moved into place before its record was written is stored;
        a chunk moves an upload without a note in the database, so its offset's time says
        when it last moved."""
        with self._db.write():
            for file_hash, user, moved in self._db.all("SELECT hash, user, moved FROM uploads"):
                partial = self._partial_path(file_hash, user)
                if not os.path.exists(partial) and os.path.exists(self.data_path(file_hash)) \
                        and (self.is_complete(file_hash) or
                             sha1_of(self.data_path(file_hash)) == file_hash):
                    self._store(self._upload(file_hash, user), self.data_path(file_hash))
                    continue
                try:
                    moved = max(moved, os.lstat(partial + ".offset").st_mtime)
                except OSError:
                    continue
                self._db.run("UPDATE uploads SET moved = ? WHERE hash = ? AND user = ?",
                             (moved, file_hash, user))

    def uploaded_by(self, user: str, file_hash: str) -> bool:
        """Whether the user holds the stored file: uploaded its bytes."""
        return self._db.one("SELECT 1 FROM file_holders WHERE hash = ? AND user = ?",
                            (file_hash, user)) is not None and self.is_complete(file_hash)

    # -- rooms and offers -----------------------------------------------------------------

    def share_with_room(self, file_hash: str, room: str):
        if self._size_and_owner(file_hash) is not None:
            self._db.run("INSERT OR IGNORE INTO file_rooms (hash, room) VALUES (?, ?)",
                         (file_hash, room))

    def rooms_of(self, file_hash: str) -> list:
        return [room for room, in self._db.all("SELECT room FROM file_rooms WHERE hash = ? "
                                               "ORDER BY room", (file_hash,))]

    def may_offer(self, user: str, file_hash: str) -> bool:
        """Whether the user holds a stored file: uploaded it, or was offered it."""
        return self.is_complete(file_hash) and self._db.one(
            "SELECT 1 FROM file_holders WHERE hash = ?1 AND user = ?2 UNION ALL "
            "SELECT 1 FROM file_audience WHERE hash = ?1 AND user = ?2",
            (file_hash, user)) is not None

    def offer(self, sender: str, recipient: str, file_hash: str, offered: dict):
        """Records that sender offered a stored file to recipient: the recipient may download
        it and finds it in the offline file list until confirming it. offered: what the
        offer said (name, mime-type); the size is the stored one."""
        if not self.may_offer(sender, file_hash):
            raise FileError(NOT_FOUND, f"{sender} holds no stored file {file_hash}")
        _check_user(recipient)
        with self._db.write():
            waiting = self._db.value("SELECT COUNT(*) FROM offers WHERE recipient = ? AND "
                                     "sender = ? AND hash != ?", (recipient, sender, file_hash))
            if waiting >= MAX_OFFERS_PER_SENDER:
                raise FileError(QUOTA_FULL, f"{recipient} has {waiting} unconfirmed files of "
                                f"{sender}: at most {MAX_OFFERS_PER_SENDER}")
            self._db.run("INSERT OR IGNORE INTO file_audience (hash, user) VALUES (?, ?)",
                         (file_hash, recipient))
            request = json.loads(self._db.value(
                "SELECT request FROM file_holders WHERE hash = ? AND user = ?",
                (file_hash, sender), "{}"))
            name = offered.get("name") or request.get("name") or ""
            mime = offered.get("mime-type") or request.get("mime-type") or ""
            self._db.run(
                "INSERT OR REPLACE INTO offers (recipient, sender, hash, name, time, mime, size, "
                "grp, idx) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?)",
                (recipient, sender, file_hash,
                 name if SAFE_FILE_NAME.fullmatch(name) else file_hash[:8],
                 time.strftime(TIME_FORMAT, time.localtime()),
                 mime if SAFE_MIME.fullmatch(mime) else "file", self.size_of(file_hash),
                 _number(request.get("group")), _number(request.get("index"))))

    def offered(self, user: str) -> list:
        """The files offered to the user and not confirmed, oldest first; each entry's count
        is the number of listed files of its sender's group."""
        _check_user(user)
        entries = [dict(zip(("from", "hash", "name", "time", "mime-type", "size", "group",
                             "index"), row)) for row in self._db.all(
            "SELECT sender, hash, name, time, mime, size, grp, idx FROM offers "
            "WHERE recipient = ? ORDER BY id", (user,))]
        groups = {}
        for entry in entries:
            key = (entry["from"], entry["group"])
            groups[key] = groups.get(key, 0) + 1
        for entry in entries:
            entry["count"] = groups[(entry["from"], entry["group"])] if entry["group"] else 0
        return entries

    def confirm(self, user: str, file_hash: str) -> bool:
        """The user has the file: it leaves the user's list (the right to fetch it stays)."""
        return self._db.run("DELETE FROM offers WHERE recipient = ? AND hash = ?",
                            (user, file_hash)) > 0

    def offered_to(self, user: str, file_hash: str) -> bool:
        return self._db.one("SELECT 1 FROM file_audience WHERE hash = ? AND user = ?",
                            (file_hash, user)) is not None

    # -- downloads ------------------------------------------------------------------------

    def read(self, file_hash: str, offset: int, length: int) -> bytes:
        """Bytes of a complete file, whose bytes are checked first unless they were since
        they last changed; FileError when there is none (or it is damaged) or the offset is
        outside."""
        check_hash(file_hash)
        size = self.size_of(file_hash)
        if not self.is_complete(file_hash):
            raise FileError(NOT_FOUND, f"no stored file {file_hash}")
        if not (0 <= offset < size and length >= 1):
            raise FileError(BAD_REQUEST, f"offset {offset} outside a file of {size} bytes")
        if not self.checked(file_hash):
            self._check(file_hash, self._signature(file_hash),
                        sha1_of(self.data_path(file_hash)))
        try:
            fd = os.open(self._data_folder + file_hash, os.O_RDONLY)
        except FileNotFoundError:
            raise FileError(NOT_FOUND, f"no stored file {file_hash}") from None
        try:
            return os.pread(fd, min(length, MAX_CHUNK), offset)
        finally:
            os.close(fd)

    def _signature(self, file_hash: str):
        """What tells whether a stored file changed on the disk: its inode, size and time."""
        try:
            found = os.stat(self._data_folder + file_hash)
        except FileNotFoundError:
            return None
        return found.st_ino, found.st_size, found.st_mtime_ns

    def checked(self, file_hash: str) -> bool:
        """Whether the stored file's bytes were checked against its name since they last
        changed (or it is not there: nothing to check)."""
        signature = self._signature(file_hash)
        return signature is None or self._verified.get(file_hash) == signature

    def check_soon(self, file_hash: str, then):
        """Checks the stored file's bytes against its name, CHECK_SLICE bytes a turn of the
        loop, one file after another; then() once it is done."""
        waiting = self._verifying.get(file_hash)
        if waiting is not None:
            waiting.append(then)
            return
        self._verifying[file_hash] = [then]
        if len(self._verifying) == 1:
            self._check_next()

    def _check_next(self):
        if not self._verifying:
            return
        file_hash = next(iter(self._verifying))
        loop = asyncio.get_running_loop()
        signature = self._signature(file_hash)
        try:
            source = open(self._data_folder + file_hash, "rb")
        except OSError:
            self._checked_one(file_hash)
            return
        digest = hashlib.sha1()

        def step():
            block = source.read(CHECK_SLICE)
            if block:
                digest.update(block)
                loop.call_soon(step)
                return
            source.close()
            try:
                self._check(file_hash, signature, digest.hexdigest())
            except FileError:
                pass  # moved aside: the requests that wait meet its absence
            self._checked_one(file_hash)
        loop.call_soon(step)

    def _checked_one(self, file_hash: str):
        for then in self._verifying.pop(file_hash, ()):
            then()
        self._check_next()

    def _check(self, file_hash: str, signature, actual: str):
        """Remembers the file as checked when its bytes match its name; else moves it aside
        (FileError NOT_FOUND for the request that met it)."""
        if actual == file_hash:
            self._verified.pop(file_hash, None)
            self._verified[file_hash] = signature
            while len(self._verified) > CHECKED_KEPT:
                self._verified.popitem(last=False)
            return
        damaged = os.path.join(self._folder, "damaged")
        os.makedirs(damaged, exist_ok=True)
        kept = os.path.join(damaged, f"{file_hash}-{time.strftime('%Y%m%dT%H%M%S')}")
        try:
            os.replace(self._data_folder + file_hash, kept)
        except FileNotFoundError:
            pass
        self._log(f"stored file {file_hash} is damaged (its bytes are {actual}): kept as {kept}"
                  ", served to no one until a holder sends it again")
        raise FileError(NOT_FOUND, f"stored file {file_hash} is damaged")


def _check_user(user: str):
    if not is_safe_name(user):
        raise FileError(BAD_REQUEST, f"no file list for {str(user)[:40]!r}")


def within_limits(said: dict) -> dict:
    """What an earlier request said, its fields that are over their limits left out."""
    kept = {}
    for field in ("name", "mime-type", "group", "index"):
        try:
            kept[field] = checked_request({field: said.get(field)})[field]
        except (FileError, TypeError):
            pass
    return kept


def _number(value) -> int:
    try:
        return int(value)
    except (TypeError, ValueError):
        return 0


def _open_offset_record(path: str) -> int:
    """The offset record opened for writing; one in the earlier form, a symbolic link, is
    replaced by a file (its number is no longer needed: the caller knows the offset)."""
    flags = os.O_WRONLY | os.O_CREAT | os.O_NOFOLLOW
    try:
        return os.open(path, flags, 0o600)
    except OSError:
        if not os.path.islink(path):
            raise
    os.remove(path)
    return os.open(path, flags, 0o600)


def _read_offset_record(path: str) -> str:
    """The text of an offset record: a file's digits, or the target of an earlier link."""
    if os.path.islink(path):
        return os.readlink(path)
    with open(path, "rb") as f:
        return f.read(OFFSET_DIGITS + 1).decode("ascii")


def _remove(path: str):
    try:
        os.remove(path)
    except FileNotFoundError:
        pass
