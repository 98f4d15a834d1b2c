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
- files/index.json and files/index.journal (jsonstore.JournaledStore): per stored file its
  size, the user it is charged to, who holds it (uploaded its bytes), what each of them said
  of it, whom it was offered to and the rooms it went to; per upload in progress its user,
  size and when it last moved. files/offers/<phone>.json: the files offered to a user that
  the user has not confirmed yet (the offline file list).
Names are SHA-1 texts (40 lower-case hex digits), checked before any path is made of them.

Rights: an upload request for a stored file is answered "stored" only for a user who may read
it already (holds it, or was offered it). Anyone else is answered as for a new file and sends
the bytes into an upload of their own; each upload in progress takes chunks only from the
user who asked for it. An upload without a chunk for UPLOAD_IDLE_SECONDS is dropped.
Limits: each user may have at most `quota` bytes stored, being uploaded or in the album's
inline pictures (photos/<phone>/ in the state folder), counted by the size of the files
charged to the user (the first to store a file pays for it); at most MAX_FILES_PER_USER files
held and MAX_UPLOADS_PER_USER uploads in progress; at most MAX_OFFERS_PER_SENDER unconfirmed
offers from one sender in a user's list. What an upload request says of its file is bounded
(MAX_NAME, MAX_MIME, group and index 32-bit numbers).
"""

import os
import re
import time

from .jsonstore import JournaledStore, read_json, sha1_of, sync_folder, write_atomically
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
                 clock=time.time):
        self.quota = quota
        self._log = log
        self._clock = clock
        self._photos = os.path.join(state_dir, "photos")
        self._folder = os.path.join(state_dir, "files")
        self._data_folder = os.path.join(self._folder, "data") + os.sep
        for sub in ("partial", "data", "offers"):
            os.makedirs(os.path.join(self._folder, sub), exist_ok=True)
        self._index = JournaledStore(os.path.join(self._folder, "index.json"),
                                     ("files", "uploads"), self._upgrade)
        self._files = self._index.tables["files"]
        self._uploads = self._index.tables["uploads"]
        self._held = {}  # user -> hashes of the stored files the user holds
        self._stored = {}  # upload key -> its stored offset, once this process read or wrote it
        self._open = {}  # upload key -> (bytes, offset record) file descriptors, oldest first
        for file_hash, record in self._files.items():
            for user in record["uploaders"]:
                self._held.setdefault(user, set()).add(file_hash)
        for key, upload in self._uploads.items():
            # A chunk moves an upload without a note in the index: its offset's time says when.
            try:
                moved = os.lstat(self._partial_path(upload["hash"], upload["user"]) +
                                 ".offset").st_mtime
            except OSError:
                moved = 0
            upload["moved"] = max(upload.get("moved", 0), moved)
        self._next_sweep = 0
        self._expire()

    # -- paths ----------------------------------------------------------------------------

    def data_path(self, file_hash: str) -> str:
        check_hash(file_hash)
        return os.path.join(self._folder, "data", file_hash)

    def _partial_path(self, file_hash: str, user: str) -> str:
        check_hash(file_hash)
        return os.path.join(self._folder, "partial", _upload_key(file_hash, user))

    def _offers_path(self, user: str) -> str:
        if not is_safe_name(user):
            raise FileError(BAD_REQUEST, f"no file list for {user[:40]!r}")
        return os.path.join(self._folder, "offers", f"{user}.json")

    # -- what is stored -------------------------------------------------------------------

    def is_complete(self, file_hash: str) -> bool:
        return (file_hash in self._files and is_file_hash(file_hash) and
                os.path.exists(self._data_folder + file_hash))

    def size_of(self, file_hash: str) -> int:
        record = self._files.get(file_hash)
        return record["size"] if record is not None else 0

    def used(self, user: str) -> int:
        """Bytes charged to the user: stored files, uploads in progress, inline pictures."""
        stored = sum(self._files[h]["size"] for h in self._held.get(user, ())
                     if self._files[h]["owner"] == user)
        uploading = sum(u["size"] for u in self._uploads_of(user))
        return stored + uploading + self.inline_bytes(user)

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

    def start_upload(self, user: str, file_hash: str, size: int, request=None, room=None):
        """An upload request: the offset to send from, or None when the user may read the
        stored file already. request holds what the uploader said of the file (name, MIME,
        group, index) for the offers that follow; room, a room the file goes to once the
        user has it stored."""
        check_hash(file_hash)
        if not isinstance(size, int) or isinstance(size, bool) or size < 1:
            raise FileError(BAD_REQUEST, f"impossible file size {size!r}")
        said = checked_request(request)
        self._expire()
        key = _upload_key(file_hash, user)
        if self.may_offer(user, file_hash):
            self._drop_upload(key)  # one begun before the file was offered to the user
            self._hold(user, file_hash, said, [room] if room else [])
            return None
        upload = self._uploads.get(key)
        if upload is not None and upload["size"] != size:
            self._drop_upload(key, "asked for again with another size")
            upload = None
        if upload is None:
            self._check_records(user)
            self.check_room(user, size)
            upload = {"user": user, "hash": file_hash, "size": size, "rooms": []}
        upload.update(request=said, moved=self._clock())
        if room and room not in upload["rooms"]:
            upload["rooms"].append(room)
        self._index.put("uploads", key, upload)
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
        upload = self._uploads.get(key)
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
            upload["moved"] = self._clock()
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
        file_hash, user = upload["hash"], upload["user"]
        self._close_upload(_upload_key(file_hash, user))
        actual = sha1_of(partial)
        if actual != file_hash:
            self._drop_upload(_upload_key(file_hash, user), "dropped: its bytes differ")
            raise FileError(HASH_MISMATCH, f"upload of {file_hash} arrived as {actual}; dropped")
        if file_hash not in self._files or not os.path.exists(self.data_path(file_hash)):
            os.replace(partial, self.data_path(file_hash))
            sync_folder(os.path.dirname(self.data_path(file_hash)))
            self._files[file_hash] = {"size": upload["size"], "owner": user, "uploaders": [],
                                      "audience": [], "rooms": [], "requests": {}}
            self._log(f"file {file_hash} stored ({upload['size']} bytes)")
        else:
            self._log(f"{user} sent the bytes of the stored file {file_hash}")
        self._hold(user, file_hash, upload["request"], upload["rooms"])
        self._drop_upload(_upload_key(file_hash, user))

    def _hold(self, user: str, file_hash: str, said: dict, rooms: list):
        """The user holds the stored file: may fetch and offer it; what the user said of it
        and the rooms it goes to are recorded."""
        record = self._files[file_hash]
        rooms = [room for room in rooms if room not in record["rooms"]]
        if user in record["uploaders"] and record["requests"].get(user) == said and not rooms:
            return
        if user not in record["uploaders"]:
            record["uploaders"].append(user)
            self._held.setdefault(user, set()).add(file_hash)
        record["requests"][user] = said
        record["rooms"].extend(rooms)
        self._index.put("files", file_hash, record)

    def _drop_upload(self, key: str, why: str = ""):
        upload = self._uploads.get(key)
        if upload is None:
            return
        self._close_upload(key)
        partial = self._partial_path(upload["hash"], upload["user"])
        for path in (partial, partial + ".offset"):
            _remove(path)
        self._index.drop("uploads", key)
        if why:
            self._log(f"upload of {upload['hash']} by {upload['user']} {why}")

    def _uploads_of(self, user: str) -> list:
        return [u for u in self._uploads.values() if u["user"] == user]

    def _check_records(self, user: str):
        """FileError QUOTA_FULL when the user may start no further upload."""
        uploading = len(self._uploads_of(user))
        if uploading >= MAX_UPLOADS_PER_USER:
            raise FileError(QUOTA_FULL, f"{user} has {uploading} uploads in progress: at most "
                            f"{MAX_UPLOADS_PER_USER}")
        held = len(self._held.get(user, ())) + uploading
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
        for key, upload in list(self._uploads.items()):
            if now - upload.get("moved", 0) > UPLOAD_IDLE_SECONDS:
                self._drop_upload(key, f"dropped after {UPLOAD_IDLE_SECONDS} s without a chunk")

    def uploaded_by(self, user: str, file_hash: str) -> bool:
        """Whether the user holds the stored file: uploaded its bytes."""
        return file_hash in self._held.get(user, ()) and self.is_complete(file_hash)

    def _upgrade(self, index: dict) -> dict:
        """The tables of an index kept as one JSON object of records by hash: the records of
        complete files stay; an upload in progress becomes its owner's upload."""
        files, uploads = {}, {}
        for file_hash, record in index.items():
            if not is_file_hash(file_hash) or not isinstance(record, dict):
                continue
            requests = {user: _within_limits(said) for user, said in
                        record.get("requests", {}).items() if isinstance(said, dict)}
            if os.path.exists(self.data_path(file_hash)):
                record["requests"] = requests
                files[file_hash] = record
                continue
            owner = record.get("owner")
            if not is_safe_name(owner):
                continue
            old = os.path.join(self._folder, "partial", file_hash)
            for suffix in ("", ".offset"):
                if os.path.lexists(old + suffix):
                    os.replace(old + suffix, self._partial_path(file_hash, owner) + suffix)
            uploads[_upload_key(file_hash, owner)] = {
                "user": owner, "hash": file_hash, "size": record["size"],
                "rooms": record.get("rooms", []), "request": requests.get(owner, {}),
                "moved": self._clock()}
        return {"files": files, "uploads": uploads}

    # -- rooms and offers -----------------------------------------------------------------

    def share_with_room(self, file_hash: str, room: str):
        record = self._files.get(file_hash)
        if record is not None and room not in record["rooms"]:
            record["rooms"].append(room)
            self._index.put("files", file_hash, record)

    def rooms_of(self, file_hash: str) -> list:
        return list(self._files.get(file_hash, {}).get("rooms", ())) if is_file_hash(
            file_hash) else []

    def may_offer(self, user: str, file_hash: str) -> bool:
        """Whether the user holds a stored file: uploaded it, or was offered it."""
        if not self.is_complete(file_hash):
            return False
        record = self._files[file_hash]
        return user in record["uploaders"] or user in record["audience"]

    def offer(self, sender: str, recipient: str, file_hash: str, offered: dict):
        """Records that sender offered a stored file to recipient: the recipient may download
        it and finds it in the offline file list until confirming it. offered: what the
        offer said (name, mime-type); the size is the stored one."""
        if not self.may_offer(sender, file_hash):
            raise FileError(NOT_FOUND, f"{sender} holds no stored file {file_hash}")
        path = self._offers_path(recipient)
        entries = [e for e in self.offered(recipient)
                   if (e["hash"], e["from"]) != (file_hash, sender)]
        waiting = sum(1 for e in entries if e["from"] == sender)
        if waiting >= MAX_OFFERS_PER_SENDER:
            raise FileError(QUOTA_FULL, f"{recipient} has {waiting} unconfirmed files of "
                            f"{sender}: at most {MAX_OFFERS_PER_SENDER}")
        record = self._files[file_hash]
        if recipient not in record["audience"]:
            record["audience"].append(recipient)
            self._index.put("files", file_hash, record)
        request = record["requests"].get(sender, {})
        name = offered.get("name") or request.get("name") or ""
        mime = offered.get("mime-type") or request.get("mime-type") or ""
        entry = {"from": sender, "hash": file_hash,
                 "name": name if SAFE_FILE_NAME.fullmatch(name) else file_hash[:8],
                 "time": time.strftime(TIME_FORMAT, time.localtime()),
                 "mime-type": mime if SAFE_MIME.fullmatch(mime) else "file",
                 "size": record["size"],
                 "group": _number(request.get("group")), "index": _number(request.get("index"))}
        for e in entries:
            e.pop("count", None)
        entries.append(entry)
        write_atomically(path, entries)

    def offered(self, user: str) -> list:
        """The files offered to the user and not confirmed, oldest first; each entry's count
        is the number of listed files of its sender's group."""
        entries = read_json(self._offers_path(user), list, aside=True)
        entries = [e for e in entries if isinstance(e, dict) and is_file_hash(e.get("hash"))]
        groups = {}
        for entry in entries:
            key = (entry["from"], entry.get("group", 0))
            groups[key] = groups.get(key, 0) + 1
        for entry in entries:
            group = entry.get("group", 0)
            entry["count"] = groups[(entry["from"], group)] if group else 0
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
        record = self._files.get(file_hash)
        return record is not None and user in record["audience"]

    # -- downloads ------------------------------------------------------------------------

    def read(self, file_hash: str, offset: int, length: int) -> bytes:
        """Bytes of a complete file; FileError when there is none or the offset is outside."""
        check_hash(file_hash)
        record = self._files.get(file_hash)
        size = record["size"] if record is not None else 0
        if record is not None and 0 <= offset < size and length >= 1:
            try:
                fd = os.open(self._data_folder + file_hash, os.O_RDONLY)
            except FileNotFoundError:
                record = None
            else:
                try:
                    return os.pread(fd, min(length, MAX_CHUNK), offset)
                finally:
                    os.close(fd)
        if record is None or not self.is_complete(file_hash):
            raise FileError(NOT_FOUND, f"no stored file {file_hash}")
        raise FileError(BAD_REQUEST, f"offset {offset} outside a file of {size} bytes")


def _within_limits(said: dict) -> dict:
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
