"""The database's files as they lie, read before SQLite opens them. SQLite takes an empty file
for a new database, reads a file cut short as far as it goes, and replays its write-ahead log
only up to the first frame it cannot read, dropping every commit after it without a word; its
first connection then checkpoints what it replayed into the database and deletes the log. Each
of these is found here from the files' headers, the log's frame headers and checksums, and the
index the last process left beside the log (no page of the tables is read; the log is read
whole, as SQLite's own recovery does).

Also who holds a lock on them: SQLite's locks are POSIX record locks, which can be asked about
without taking them. Each file is opened here only while no connection of this process has the
database open, since closing any descriptor of a file drops every lock the process holds on it."""

import fcntl
import os
import struct
import sys

# The database file's header.
HEADER_SIZE = 100
MAGIC = b"SQLite format 3\0"
# The write-ahead log: its header, then frames, each a header and one page.
LOG_HEADER = 32
FRAME_HEADER = 24
LOG_MAGIC = 0x377F0682  # the low bit: the checksums read the bytes as big-endian words
LOG_VERSION = 3007000
# The log's index (-shm): two copies of its header, then the checkpoint's progress and the locks.
INDEX_HEADER = 48
INDEX_VERSION = 3007000
BACKFILLED_AT = 2 * INDEX_HEADER
WRITER_LOCK_AT = 120  # the writer's, the checkpointer's and recovery's locks, a byte each
OPEN_LOCK_AT = 128  # held shared by every connection that has the database open
# The database file's lock bytes: pending, reserved, then the shared range.
PENDING_BYTE = 0x40000000
LOCK_BYTES = 2 + 510

WORD = 0xFFFFFFFF
FLOCK = "hhqqi4x"  # struct flock on Linux: type, whence, start, length, pid


class Finding:
    """What is wrong with the files; lost says that committed changes would be dropped, and
    keep_bytes how much of the log SQLite can still replay (what it is cut to when the operator
    accepts the loss); empty, that the file holds no byte."""

    def __init__(self, what: str, lost=False, keep_bytes=0, empty=False):
        self.what = what
        self.lost = lost
        self.keep_bytes = keep_bytes
        self.empty = empty


def valid_page_size(size: int) -> bool:
    return 512 <= size <= 65536 and size & (size - 1) == 0


def checksum(data: bytes, first: int, second: int, big_endian: bool):
    """SQLite's log checksum: the bytes as pairs of 32-bit words, two running sums."""
    words = struct.unpack(f"{'>' if big_endian else '<'}{len(data) // 4}I", data)
    for a, b in zip(words[0::2], words[1::2]):
        first = (first + a + second) & WORD
        second = (second + b + first) & WORD
    return first, second


class LogScan:
    """What the log holds that SQLite replays, and what it holds that SQLite would not."""

    def __init__(self):
        self.present = False
        self.salts = None
        self.page_size = 0
        self.frame_size = 0
        self.frames = 0  # frames through the last one SQLite replays (the last readable commit)
        self.page_count = 0  # the database's pages at that commit; 0 without one
        self.pages = set()  # the pages that readable commits wrote
        self.damage = None  # what committed changes SQLite would not replay
        self.frame_bytes = 0  # bytes of frames in the file, whole or not

    @property
    def replayed_bytes(self) -> int:
        return LOG_HEADER + self.frames * self.frame_size if self.salts else 0


def scan_log(path: str) -> LogScan:
    scan = LogScan()
    try:
        f = open(path, "rb")
    except FileNotFoundError:
        return scan
    with f:
        size = os.fstat(f.fileno()).st_size
        scan.present = size > 0
        scan.frame_bytes = max(size - LOG_HEADER, 0)
        header = f.read(LOG_HEADER)
        if not scan.present:
            return scan
        _read_frames(f, header, size, scan)
    return scan


def _read_frames(f, header: bytes, size: int, scan: LogScan):
    magic, version, page_size = struct.unpack(">III", header[:12]) if len(header) == \
        LOG_HEADER else (0, 0, 0)
    big_endian = bool(magic & 1)
    sums = checksum(header[:24], 0, 0, big_endian)
    if magic & ~1 != LOG_MAGIC or version != LOG_VERSION or not valid_page_size(page_size) \
            or sums != struct.unpack(">II", header[24:32]):
        # SQLite ignores the whole log then; a log that holds a frame held changes.
        if size >= LOG_HEADER + FRAME_HEADER + 512:
            scan.damage = f"its header cannot be read: SQLite would ignore all {size} bytes"
        return
    scan.salts, scan.page_size = header[16:24], page_size
    scan.frame_size = FRAME_HEADER + page_size
    uncommitted = []
    number = 0
    while True:
        frame = f.read(scan.frame_size)
        if len(frame) < scan.frame_size:
            return  # the end, or a frame cut short by a crash while it was written
        page, committed_size = struct.unpack(">II", frame[:8])
        # SQLite replays frames up to the first that is not of this generation of the log (an
        # earlier one's frames follow after a restart) or does not add up.
        if page == 0 or frame[8:16] != scan.salts:
            break
        sums = checksum(frame[FRAME_HEADER:], *checksum(frame[:8], *sums, big_endian),
                        big_endian)
        if sums != struct.unpack(">II", frame[16:24]):
            break
        number += 1
        uncommitted.append(page)
        if committed_size:
            scan.pages.update(uncommitted)
            uncommitted.clear()
            scan.page_count, scan.frames = committed_size, number
    # A later frame of this generation that ends a transaction was a commit that SQLite will
    # not replay, nor any before it since the frame that stopped the replay.
    stopped, lost, last = number + 1, 0, 0
    for later in range(stopped + 1, (size - LOG_HEADER) // scan.frame_size + 1):
        f.seek(LOG_HEADER + (later - 1) * scan.frame_size)
        frame_header = f.read(FRAME_HEADER)
        if frame_header[8:16] == scan.salts and frame_header[4:8] != b"\0\0\0\0":
            lost, last = lost + 1, later
    if lost:
        scan.damage = (f"frame {stopped} cannot be read: SQLite would replay the log up to it "
                       f"and drop the {_commits(lost)} in frames {stopped + 1} to {last} after it")


def _commits(count: int) -> str:
    return f"{count} commit{'s' if count != 1 else ''}"


class IndexHeader:
    """The log's index as the last process that had the database open left it: how far the log
    reached (frames), how much of it was copied into the database (backfilled), and the log's
    salts then. Read as SQLite checks it: both copies alike, and their checksum right."""

    def __init__(self, frames: int, backfilled: int, salts: bytes):
        self.frames = frames
        self.backfilled = backfilled
        self.salts = salts


def read_index(path: str):
    """The index's header, or None when there is none that can be trusted."""
    try:
        with open(path, "rb") as f:
            data = f.read(BACKFILLED_AT + 4)
    except OSError:
        return None
    if len(data) < BACKFILLED_AT + 4 or data[:INDEX_HEADER] != data[INDEX_HEADER:2 * INDEX_HEADER]:
        return None
    order = "<" if sys.byteorder == "little" else ">"  # written in the machine's own order
    version, _unused, _change, initialised = struct.unpack(order + "IIIB", data[:13])
    frames = struct.unpack(order + "I", data[16:20])[0]
    sums = checksum(data[:40], 0, 0, order == ">")
    if version != INDEX_VERSION or not initialised or \
            sums != struct.unpack(order + "II", data[40:48]):
        return None
    backfilled = struct.unpack(order + "I", data[BACKFILLED_AT:BACKFILLED_AT + 4])[0]
    return IndexHeader(frames, backfilled, data[32:40])


def inspect(path: str):
    """What is wrong with the database at path, its log path-wal and its index path-shm, or
    None when nothing the checks can see is (or there is no database yet)."""
    try:
        with open(path, "rb") as f:
            size = os.fstat(f.fileno()).st_size
            header = f.read(HEADER_SIZE)
    except FileNotFoundError:
        return None
    if size == 0:
        return Finding("it holds no byte", empty=True)
    if header[:len(MAGIC)] != MAGIC[:len(header)]:
        return Finding("it is not a database")
    if len(header) < HEADER_SIZE:
        return Finding(f"it is cut short inside its header ({size} bytes)")
    page_size = struct.unpack(">H", header[16:18])[0]
    page_size = 65536 if page_size == 1 else page_size
    if not valid_page_size(page_size):
        return Finding(f"it is not a database (its header's page size is {page_size})")
    index = read_index(path + "-shm")  # first: a writer adds to the log before its index
    log = scan_log(path + "-wal")
    if log.damage:
        return Finding(f"its log {os.path.basename(path)}-wal is damaged: {log.damage}",
                       lost=True, keep_bytes=log.replayed_bytes)
    cut = _log_cut(log, index, os.path.basename(path) + "-wal")
    if cut:
        return Finding(cut, lost=True, keep_bytes=log.replayed_bytes)
    return _pages_missing(header, size, page_size, log)


def _log_cut(log: LogScan, index, name: str):
    """Whether the log holds fewer frames than the index says the last process committed (and
    had not yet copied into the database): the log lost its end, or is gone."""
    if index is None or index.frames <= max(index.backfilled, log.frames):
        return None
    if log.salts is not None and log.salts != index.salts:
        return None  # the index is of an earlier generation of the log
    if not log.present:
        return (f"its log {name} is gone: the last service had committed {index.frames} "
                f"frames to it, {index.frames - index.backfilled} of them not yet in the "
                "database")
    return (f"its log {name} is cut short: SQLite would replay {log.frames} of the "
            f"{index.frames} frames the last service had committed to it and drop the rest")


def _pages_missing(header: bytes, size: int, page_size: int, log: LogScan):
    """The database's size: as its last readable commit in the log left it, else as its header
    says (when that count is kept up to date), else the file's."""
    file_pages = size // page_size
    header_pages = struct.unpack(">I", header[28:32])[0]
    header_count_valid = header_pages and header[24:28] == header[92:96]
    pages = log.page_count or (header_pages if header_count_valid else file_pages)
    for page in range(file_pages + 1, pages + 1):
        if page not in log.pages:
            return Finding(f"it is cut short: the file holds {file_pages} of its {pages} pages, "
                           f"and page {page} is not in its log either")
    return None


def writer(path: str):
    """The process id of one that holds the database's write lock (its writer's lock in the
    log's index, or a reserved, pending or exclusive lock on the file), 0 when its id is not
    known, None when none does."""
    return _first_holder(((path + "-shm", WRITER_LOCK_AT, 3), (path, PENDING_BYTE, LOCK_BYTES)),
                         fcntl.F_RDLCK)


def user(path: str):
    """The process id of one that has the database open (0 when its id is not known), or None
    when none has."""
    return _first_holder(((path + "-shm", OPEN_LOCK_AT, 1), (path, PENDING_BYTE, LOCK_BYTES)),
                         fcntl.F_WRLCK)


def _first_holder(ranges, kind: int):
    for name, start, length in ranges:
        holder = _lock_holder(name, start, length, kind)
        if holder is not None:
            return holder
    return None


def _lock_holder(path: str, start: int, length: int, kind: int):
    """The process holding a lock on those bytes of the file that a lock of kind would
    conflict with (0: its id is not known), or None."""
    try:
        fd = os.open(path, os.O_RDONLY)
    except OSError:
        return None
    try:
        found = fcntl.fcntl(fd, fcntl.F_GETLK, struct.pack(FLOCK, kind, os.SEEK_SET, start,
                                                           length, 0))
    except OSError:
        return None
    finally:
        os.close(fd)
    held, _whence, _start, _length, pid = struct.unpack(FLOCK, found)
    return None if held == fcntl.F_UNLCK else max(pid, 0)
