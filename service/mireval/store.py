"""The service's state: one SQLite database in the state folder (service.db), read and written
record by record: a change costs the same however much the others keep.

Every process that opens the state (the service and its command line) has a connection of its
own on each thread it uses; SQLite keeps them apart (WAL: a reader never waits for the writer,
a writer waits up to BUSY_SECONDS for another). A change is one transaction (`write`), committed
before the service answers the request that made it, so a service killed at any moment keeps
everything it answered for; what it sends while a transaction is open goes out once that
transaction commits (`after_commit`). Commits are not synced to the disk one by one: what a
client's acceptance depends on is synced before the next turn of the loop reads anything more
(`durable`), or at once where an answer follows directly (`durable_now`).

Schema changes are numbered steps, each in one transaction; PRAGMA user_version counts those
done. A new database comes into place whole, its header written, so an empty file is never one
of this service's: it is taken for a database that lost its content.

Before the first connection of a process opens them, the files are checked (dbfiles.py): a
database that cannot be written (read-only, or another process holds its write lock) or cannot
be read (empty, cut short, damaged, of a newer service) stops every start with a message that
tells them apart and says what to do; such a database is never moved away, the service never
starts on an empty one in its place, and the check reads through a connection that writes
nothing, so a refused database and its log stay byte for byte. A log whose committed changes
SQLite would drop stops the start too, until the operator accepts the loss (ACCEPT_LOG_LOSS):
the log is then copied aside and cut to what SQLite can replay."""

import asyncio
import os
import sqlite3
import threading
import urllib.request
import weakref

from . import dbfiles
from .jsonstore import CorruptStore, StateRefused, copy_aside, sync_folder

DB_NAME = "service.db"
LOCK_NAME = "service.lock"  # held by the process that has the state folder (statefiles.py)
BUSY_SECONDS = 10.0
ACCEPT_LOG_LOSS = "--accept-log-loss"  # the service's option: go on without what is lost
RECOVER_ADVICE = ("put back a copy that can be read (from a backup, or what the sqlite3 "
                  "shell's .recover command makes of it)")
# SQLite's primary result codes the start tells apart.
SQLITE_BUSY, SQLITE_LOCKED, SQLITE_READONLY, SQLITE_FULL = 5, 6, 8, 13

SCHEMA_STEPS = (
    # 1: accounts and SMS codes; the state files that were taken in.
    """
    CREATE TABLE accounts (
        phone TEXT PRIMARY KEY,
        salt TEXT, iterations INTEGER, stored_key TEXT, server_key TEXT,
        handed_out INTEGER NOT NULL DEFAULT 0,
        code_like INTEGER NOT NULL DEFAULT 0,
        nickname TEXT NOT NULL DEFAULT '',
        flags TEXT NOT NULL DEFAULT ''
    );
    CREATE TABLE codes (
        phone TEXT PRIMARY KEY,
        salt TEXT, hash TEXT, expires REAL, wrong INTEGER NOT NULL DEFAULT 0,
        spent REAL NOT NULL DEFAULT 0, spent_at REAL,
        requests TEXT NOT NULL DEFAULT '',
        forget_at REAL NOT NULL
    ) WITHOUT ROWID;
    CREATE INDEX codes_by_forget_at ON codes (forget_at);
    CREATE TABLE taken_in (
        path TEXT NOT NULL, digest TEXT NOT NULL, PRIMARY KEY (path, digest)
    ) WITHOUT ROWID;
    CREATE TABLE meta (key TEXT PRIMARY KEY, value) WITHOUT ROWID;
    """,
    # 2: rosters, the subscription requests waiting for an answer, privacy lists.
    """
    CREATE TABLE roster (
        owner TEXT NOT NULL, contact TEXT NOT NULL, name TEXT NOT NULL DEFAULT '',
        subscription TEXT NOT NULL DEFAULT 'none', ask TEXT,
        PRIMARY KEY (owner, contact)
    ) WITHOUT ROWID;
    CREATE TABLE requests (
        receiver TEXT NOT NULL, requester TEXT NOT NULL, status TEXT NOT NULL DEFAULT '',
        UNIQUE (receiver, requester)
    );
    CREATE TABLE privacy_lists (
        owner TEXT NOT NULL, name TEXT NOT NULL, PRIMARY KEY (owner, name)
    ) WITHOUT ROWID;
    CREATE TABLE privacy_items (
        owner TEXT NOT NULL, list TEXT NOT NULL, position INTEGER NOT NULL,
        type TEXT, value TEXT, value_key TEXT NOT NULL, action TEXT NOT NULL,
        ord INTEGER NOT NULL, kinds TEXT NOT NULL DEFAULT '', kind_mask INTEGER NOT NULL DEFAULT 0,
        PRIMARY KEY (owner, list, position)
    ) WITHOUT ROWID;
    CREATE INDEX privacy_items_by_value ON privacy_items (owner, list, value_key);
    CREATE TABLE privacy_defaults (owner TEXT PRIMARY KEY, list TEXT NOT NULL) WITHOUT ROWID;
    """,
    # 3: texts kept for users who are away.
    """
    CREATE TABLE offline (
        id INTEGER PRIMARY KEY AUTOINCREMENT, recipient TEXT NOT NULL, sender TEXT NOT NULL,
        xml TEXT NOT NULL, bytes INTEGER NOT NULL, kept REAL NOT NULL
    );
    CREATE INDEX offline_by_recipient ON offline (recipient, sender, bytes);
    CREATE INDEX offline_by_age ON offline (kept);
    """,
    # 4: the file store's records: stored files, who holds them and may fetch them, the rooms
    # they went to, uploads in progress and the files offered to a user and not confirmed.
    """
    CREATE TABLE files (
        hash TEXT PRIMARY KEY, size INTEGER NOT NULL, owner TEXT NOT NULL
    ) WITHOUT ROWID;
    CREATE TABLE file_holders (
        hash TEXT NOT NULL, user TEXT NOT NULL, request TEXT NOT NULL DEFAULT '{}',
        PRIMARY KEY (hash, user)
    ) WITHOUT ROWID;
    CREATE INDEX file_holders_by_user ON file_holders (user);
    CREATE TABLE file_audience (
        hash TEXT NOT NULL, user TEXT NOT NULL, PRIMARY KEY (hash, user)
    ) WITHOUT ROWID;
    CREATE TABLE file_rooms (
        hash TEXT NOT NULL, room TEXT NOT NULL, PRIMARY KEY (hash, room)
    ) WITHOUT ROWID;
    CREATE TABLE uploads (
        hash TEXT NOT NULL, user TEXT NOT NULL, size INTEGER NOT NULL,
        rooms TEXT NOT NULL DEFAULT '[]', request TEXT NOT NULL DEFAULT '{}',
        moved REAL NOT NULL, PRIMARY KEY (hash, user)
    ) WITHOUT ROWID;
    CREATE INDEX uploads_by_user ON uploads (user);
    CREATE INDEX uploads_by_moved ON uploads (moved);
    CREATE TABLE offers (
        id INTEGER PRIMARY KEY AUTOINCREMENT, recipient TEXT NOT NULL, sender TEXT NOT NULL,
        hash TEXT NOT NULL, name TEXT NOT NULL, time TEXT NOT NULL, mime TEXT NOT NULL,
        size INTEGER NOT NULL, grp INTEGER NOT NULL, idx INTEGER NOT NULL,
        UNIQUE (recipient, hash, sender)
    );
    CREATE INDEX offers_by_sender ON offers (recipient, sender);
    """,
    # 5: what the people search looks at in each profile (profiles.py).
    """
    CREATE TABLE profiles (
        phone TEXT PRIMARY KEY,
        nickname TEXT NOT NULL DEFAULT '', nickname_key TEXT NOT NULL DEFAULT '',
        email TEXT NOT NULL DEFAULT '', sex TEXT NOT NULL DEFAULT '',
        sex_code TEXT NOT NULL DEFAULT '', birthday TEXT NOT NULL DEFAULT '',
        fixed_age INTEGER, birth_key INTEGER, signature TEXT NOT NULL DEFAULT '',
        city TEXT NOT NULL DEFAULT '', province TEXT NOT NULL DEFAULT '',
        avatar TEXT NOT NULL DEFAULT '', photos INTEGER NOT NULL DEFAULT 0,
        city_lat REAL, city_lon REAL, own_lat REAL, own_lon REAL,
        online INTEGER NOT NULL DEFAULT 0, joined INTEGER NOT NULL DEFAULT -1,
        vcard_signature TEXT
    ) WITHOUT ROWID;
    """,
    # 6: rooms, their registered members (in order of registration) and their histories.
    """
    CREATE TABLE rooms (
        name TEXT PRIMARY KEY, owner TEXT NOT NULL, subject TEXT NOT NULL DEFAULT '',
        config TEXT NOT NULL DEFAULT '{}',
        history_count INTEGER NOT NULL DEFAULT 0, history_bytes INTEGER NOT NULL DEFAULT 0
    ) WITHOUT ROWID;
    CREATE INDEX rooms_by_owner ON rooms (owner);
    CREATE TABLE room_members (
        id INTEGER PRIMARY KEY AUTOINCREMENT, room TEXT NOT NULL, member TEXT NOT NULL,
        UNIQUE (room, member)
    );
    CREATE INDEX room_members_by_member ON room_members (member);
    CREATE TABLE room_history (
        id INTEGER PRIMARY KEY AUTOINCREMENT, room TEXT NOT NULL, nick TEXT NOT NULL,
        time TEXT NOT NULL, children TEXT NOT NULL, bytes INTEGER NOT NULL
    );
    CREATE INDEX room_history_by_room ON room_history (room);
    """,
    # 7: the keys handed to the devices that logged in, as hashes (accounts.py).
    """
    CREATE TABLE device_keys (
        phone TEXT NOT NULL, key_hash TEXT NOT NULL, used REAL NOT NULL,
        PRIMARY KEY (phone, key_hash)
    ) WITHOUT ROWID;
    """,
    # 8: invitations into rooms that wait for their invitee's answer.
    """
    CREATE TABLE room_invitations (
        id INTEGER PRIMARY KEY AUTOINCREMENT, room TEXT NOT NULL, invitee TEXT NOT NULL,
        inviter TEXT NOT NULL, UNIQUE (room, invitee)
    );
    CREATE INDEX room_invitations_by_invitee ON room_invitations (invitee);
    CREATE INDEX room_invitations_by_inviter ON room_invitations (inviter);
    """,
)


class UnreadableDatabase(CorruptStore):
    """The database cannot be read (empty, cut short, damaged, not a database, or written by a
    newer service)."""

    def __init__(self, path: str, why, advice=RECOVER_ADVICE):
        Exception.__init__(
            self, f"the database {path} cannot be read ({why}). It is left as it is and the "
            f"service does not start on it: {advice}")
        self.path = path
        self.kept = None


class LostCommits(UnreadableDatabase):
    """SQLite would open the database without changes that were committed to it; kept: where
    the log was copied (None: there is no log, False: no copy could be made)."""

    def __init__(self, path: str, why, kept):
        copy = f"a copy of the log is kept as {kept}" if kept else \
            "there is no log to keep" if kept is None else "no copy of the log could be kept"
        UnreadableDatabase.__init__(
            self, path, why, f"put back copies of the database and its log that can be read, "
            f"or start the service with {ACCEPT_LOG_LOSS} to go on without what would be lost "
            f"({copy})")


class UnwritableDatabase(StateRefused):
    """The database can be read but not written: the service does not start on it."""

    def __init__(self, path: str, why: str, advice: str):
        super().__init__(
            f"the database {path} cannot be written ({why}). The service does not start on a "
            f"database it cannot write, and leaves it as it is: {advice}")


class LockedDatabase(UnwritableDatabase):
    def __init__(self, path: str, pid):
        holder = _process(pid)
        UnwritableDatabase.__init__(
            self, path, f"it is locked by {holder}, which is writing to it",
            f"stop {holder} or let it finish, then start the service again")


def _process(pid) -> str:
    return f"process {pid}" if pid else "another process"


def _read_only(path: str, why: str) -> UnwritableDatabase:
    return UnwritableDatabase(path, why, "give the user the service runs as write access to "
                              "it and its folder, then start the service again")


# Databases of this process with a connection open: the files of one are not checked again
# while another is open (see dbfiles.py: looking would drop the process's locks).
_OPEN = weakref.WeakSet()


class _Transaction:
    def __init__(self, database):
        self._database = database

    def __enter__(self):
        local = self._database._local_state()
        if local.depth == 0:
            local.connection.execute("BEGIN IMMEDIATE")
        local.depth += 1
        return local.connection

    def __exit__(self, kind, error, trace):
        local = self._database._local_state()
        local.depth -= 1
        if local.depth:
            return False
        connection = local.connection
        held, local.after = local.after, []
        if kind is None:
            try:
                connection.execute("COMMIT")
            except BaseException:
                if connection.in_transaction:
                    connection.execute("ROLLBACK")
                raise
            for send in held:
                send()
        elif connection.in_transaction:  # SQLite may have rolled back itself (a full disk)
            connection.execute("ROLLBACK")
        return False


class Database:
    def __init__(self, state_dir: str, log=lambda text: None, check_files=True,
                 accept_log_loss=False):
        """check_files: whether this process may look at the files before opening them (not
        while another process holds the state folder); accept_log_loss: the operator's word
        that a damaged log may lose what SQLite cannot replay from it."""
        self.path = os.path.join(state_dir, DB_NAME)
        self._log = log
        self._check_files = check_files and not any(
            os.path.realpath(other.path) == os.path.realpath(self.path) for other in _OPEN)
        self._accept_log_loss = accept_log_loss
        self._local = threading.local()
        self._sync_due = False
        self._checked = False
        self._local_state()  # opens, checks and brings the schema up to date

    # -- connections ---------------------------------------------------------------------------

    def _local_state(self):
        local = self._local
        if getattr(local, "connection", None) is None:
            local.connection = self._open()
            local.depth = 0
            local.after = []
            _OPEN.add(self)
        return local

    def _open(self):
        if not self._checked:
            if self._check_files:
                self._check_before_opening()
            if not os.path.exists(self.path):
                self._create()
        try:
            connection = sqlite3.connect(self.path, timeout=BUSY_SECONDS, isolation_level=None,
                                         check_same_thread=False)
        except sqlite3.Error as error:
            raise self._refusal(error) from error
        try:
            mode = connection.execute("PRAGMA journal_mode=WAL").fetchone()[0]
            if mode != "wal":
                raise sqlite3.DatabaseError(f"journal mode {mode}")
            connection.execute("PRAGMA synchronous=NORMAL")
            if not self._checked:
                self._bring_up_to_date(connection)
                self._checked = True
        except sqlite3.Error as error:
            connection.close()
            raise self._refusal(error) from error
        return connection

    def _refusal(self, error: sqlite3.Error) -> StateRefused:
        """What stops the start, told apart by SQLite's result code."""
        code = getattr(error, "sqlite_errorcode", 0) & 0xFF
        if code in (SQLITE_BUSY, SQLITE_LOCKED):
            return LockedDatabase(self.path,
                                  dbfiles.writer(self.path) if self._check_files else None)
        if code == SQLITE_READONLY:
            return _read_only(self.path, f"SQLite can open it for reading only: {error}")
        if code == SQLITE_FULL:
            return UnwritableDatabase(self.path, str(error), "make room on its disk, then start "
                                      "the service again")
        return UnreadableDatabase(self.path, error)

    # -- the files before the first connection -------------------------------------------------

    def _check_before_opening(self):
        self._refuse_read_only()
        holder = dbfiles.writer(self.path)
        if holder is not None:
            raise LockedDatabase(self.path, holder)
        finding = dbfiles.inspect(self.path)
        if finding is not None and finding.lost:
            self._take_log_loss(finding)
        elif finding is not None and finding.empty:
            raise self._empty_refusal(finding)
        elif finding is not None:
            raise UnreadableDatabase(self.path, finding.what)
        self._check_readable()

    def _refuse_read_only(self):
        folder = os.path.dirname(self.path)
        if not os.access(folder, os.W_OK | os.X_OK):
            raise _read_only(self.path, f"its folder {folder} is read-only to the service")
        for path in (self.path, self.path + "-wal", self.path + "-shm"):
            if os.path.exists(path) and not os.access(path, os.W_OK):
                raise _read_only(self.path, f"{os.path.basename(path)} is read-only to the "
                                 "service")

    def _empty_refusal(self, finding) -> UnreadableDatabase:
        """An empty database is one that lost its content, not the first of a new state: the
        refusal names what else of a state its folder holds."""
        others = sorted(name for name in os.listdir(os.path.dirname(self.path))
                        if not name.startswith(DB_NAME) and name != LOCK_NAME)
        if not others:
            return UnreadableDatabase(self.path, finding.what, RECOVER_ADVICE + "; or, as its "
                                      "folder holds nothing else, remove it to begin a new state")
        shown = ", ".join(others[:6]) + (", ..." if len(others) > 6 else "")
        return UnreadableDatabase(self.path, f"{finding.what}, though its folder holds an "
                                  f"earlier state: {shown}")

    def _take_log_loss(self, finding):
        """A log that lost committed changes is copied aside; without the operator's word the
        start stops there, with it the log is cut to what SQLite can replay from it (while no
        other process has the database open: it would go on reading the frames cut away)."""
        log_path = self.path + "-wal"
        try:
            kept = copy_aside(log_path, "damaged") if os.path.exists(log_path) else None
        except OSError as error:
            if self._accept_log_loss:
                raise UnreadableDatabase(self.path, f"{finding.what}; no copy of the log can "
                                         f"be kept: {error.strerror}") from error
            kept = False
        if not self._accept_log_loss:
            raise LostCommits(self.path, finding.what, kept)
        other = dbfiles.user(self.path)
        if other is not None:
            holder = _process(other)
            raise UnwritableDatabase(self.path, f"{finding.what}, and {holder} has it open",
                                     f"stop {holder}, then start the service again")
        if kept:
            with open(log_path, "r+b") as f:
                f.truncate(finding.keep_bytes)
                os.fsync(f.fileno())
        self._log(f"{self.path}: {finding.what}; dropped as {ACCEPT_LOG_LOSS} allows. " + (
            f"The log as it was is kept as {kept}" if kept else "There was no log to keep"))

    def _check_readable(self):
        """Reads every page through a connection that writes nothing (not even the log's
        index when one lies there, nor a checkpoint when it closes); what it had to make
        beside the database is removed again when the database is refused."""
        if not os.path.exists(self.path):
            return
        made = [path for path in (self.path + "-wal", self.path + "-shm")
                if not os.path.exists(path)]
        uri = f"file:{urllib.request.pathname2url(self.path)}?mode=ro" + (
            "" if self.path + "-shm" in made else "&readonly_shm=1")
        try:
            connection = sqlite3.connect(uri, uri=True, timeout=BUSY_SECONDS,
                                         isolation_level=None)
            try:
                found = connection.execute("PRAGMA quick_check").fetchall()
                done = connection.execute("PRAGMA user_version").fetchone()[0]
            finally:
                connection.close()
            if found != [("ok",)]:
                raise sqlite3.DatabaseError("; ".join(str(row[0]) for row in found[:3]))
            if done > len(SCHEMA_STEPS):
                raise sqlite3.DatabaseError(f"schema step {done} is of a newer service than "
                                            "this one")
        except sqlite3.Error as error:
            if getattr(error, "sqlite_errorcode", 0) & 0xFF == SQLITE_READONLY:
                return  # it needs a writer first (a rollback journal): the writer checks it
            for path in made:
                try:
                    os.remove(path)
                except FileNotFoundError:
                    pass
            raise self._refusal(error) from error

    def _create(self):
        """Makes a new database beside its place and moves it in whole, its header written:
        a crash meanwhile leaves no empty file under the database's name."""
        made = self.path + ".new"
        for suffix in ("", "-wal", "-shm", "-journal"):
            try:
                os.remove(made + suffix)  # an earlier attempt's, cut short
            except FileNotFoundError:
                pass
        try:
            connection = sqlite3.connect(made, isolation_level=None)
            try:
                connection.execute("PRAGMA journal_mode=WAL")
            finally:
                connection.close()
            with open(made, "rb") as f:
                os.fsync(f.fileno())
            os.link(made, self.path)  # never over one that came meanwhile
        except FileExistsError:
            pass
        except (OSError, sqlite3.Error) as error:
            raise UnreadableDatabase(self.path, f"a new one cannot be made: {error}",
                                     "see that its folder can be written") from error
        finally:
            try:
                os.remove(made)
            except FileNotFoundError:
                pass
        sync_folder(os.path.dirname(self.path))

    @staticmethod
    def _bring_up_to_date(connection):
        """Runs the schema steps this database has not had, each in one transaction; the
        last one writes, so a database that cannot be written is found here."""
        while True:
            connection.execute("BEGIN IMMEDIATE")
            try:
                done = connection.execute("PRAGMA user_version").fetchone()[0]
                if done > len(SCHEMA_STEPS):
                    raise sqlite3.DatabaseError(
                        f"schema step {done} is of a newer service than this one")
                if done == len(SCHEMA_STEPS):
                    connection.execute(f"PRAGMA user_version = {done}")
                    connection.execute("COMMIT")
                    return
                for statement in SCHEMA_STEPS[done].split(";"):
                    if statement.strip():
                        connection.execute(statement)
                connection.execute(f"PRAGMA user_version = {done + 1}")
                connection.execute("COMMIT")
            except BaseException:
                if connection.in_transaction:
                    connection.execute("ROLLBACK")
                raise

    def close(self):
        """Closes this thread's connection (others close with their threads)."""
        local = self._local
        if getattr(local, "connection", None) is not None:
            local.connection.close()
            local.connection = None
            _OPEN.discard(self)

    # -- reading and writing -------------------------------------------------------------------

    def write(self) -> _Transaction:
        """A transaction for a change: `with database.write(): ...`. Nested ones join the
        outermost, which commits when it ends, or rolls back when it ends by an exception."""
        return _Transaction(self)

    def one(self, sql: str, parameters=()):
        """The first row the query finds, or None."""
        return self._local_state().connection.execute(sql, parameters).fetchone()

    def all(self, sql: str, parameters=()) -> list:
        return self._local_state().connection.execute(sql, parameters).fetchall()

    def value(self, sql: str, parameters=(), default=None):
        """The first column of the first row the query finds, or default."""
        row = self.one(sql, parameters)
        return default if row is None or row[0] is None else row[0]

    def run(self, sql: str, parameters=()) -> int:
        """Carries out one change (in the open transaction, or in one of its own); the number
        of rows it changed."""
        with self.write() as connection:
            return connection.execute(sql, parameters).rowcount

    def run_many(self, sql: str, rows):
        with self.write() as connection:
            connection.executemany(sql, rows)

    @property
    def writing(self) -> bool:
        """Whether this thread has a transaction open."""
        return self._local_state().depth > 0

    def after_commit(self, action):
        """Runs action once the open transaction commits (dropped if it rolls back); at once
        when none is open."""
        local = self._local_state()
        if local.depth:
            local.after.append(action)
        else:
            action()

    # -- durability ----------------------------------------------------------------------------

    def durable(self):
        """What was committed must survive a crash of the machine: it is synced before the
        loop's next turn handles more input (at once when no loop runs)."""
        was_due, self._sync_due = self._sync_due, True
        if was_due:
            return
        try:
            asyncio.get_running_loop().call_soon(self.sync)
        except RuntimeError:
            self.sync()

    def durable_now(self):
        """What was committed is synced before this returns (within a transaction: before
        what is sent after this call goes out)."""
        self._sync_due = True
        self.after_commit(self.sync)

    def sync(self):
        """Syncs the committed changes to the disk (the write-ahead log holds them). When
        that fails (no descriptor to spare), the next sync does it."""
        if not self._sync_due:
            return
        for path in (self.path + "-wal", self.path):
            try:
                fd = os.open(path, os.O_RDONLY)
            except FileNotFoundError:
                continue
            except OSError:
                return
            try:
                os.fsync(fd)
                self._sync_due = False
            except OSError:
                pass
            finally:
                os.close(fd)
            return


def meta(database: Database, key: str, default=None):
    return database.value("SELECT value FROM meta WHERE key = ?", (key,), default)


def set_meta(database: Database, key: str, value):
    database.run("INSERT OR REPLACE INTO meta (key, value) VALUES (?, ?)", (key, value))
