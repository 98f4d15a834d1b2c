"""The state files of earlier services (whole JSON stores, journals and files of lines), taken
into the database when the state is opened, then kept aside in before-database/ under their
own paths.

Everything found is taken in by one transaction, and each file is remembered by its path and
the digest of its bytes, so a file met again (a stop between the commit and the move) is only
moved. A file that appears beside a database that has its state already (an operator or a test
writing one of these stores while the service is stopped) is taken in over what the database
holds, record by record.

A whole store that cannot be read is kept aside as NAME.corrupt-TIME, nothing is taken in, and
the start is refused. While the database has never taken in a state folder's files, such a
kept store, with no NAME beside it, refuses every start: the operator puts a repaired copy
back as NAME, or removes the kept one to go on without what it held. A last line cut short in
a file of lines was never written whole: it is dropped; any other line that cannot be read is
left out, reported, and its file kept aside.

One service at a time runs on a state folder: it holds the folder's lock file for its whole life
(`hold_state`), and a second one says which process holds it and does not start. The command
line works beside a running service, and holds the folder itself while none runs."""

import fcntl
import hashlib
import json
import os
import time

from . import limits
from .jsonstore import CorruptStore, StateRefused, keep_aside, read_json, sha1_of
from .store import LOCK_NAME, Database, meta, set_meta

KEPT_FOLDER = "before-database"
TAKEN_IN = "state files taken in"  # meta key: the database has had its state folder's files
WHOLE_STORES = ("accounts.json", "codes.json", "rosters.json", "subscription-requests.json",
                "privacy.json", "people.json", "rooms.json", os.path.join("files", "index.json"),
                os.path.join("files", "index.journal"))


class KeptStore(CorruptStore):
    """A store kept aside that the database never took in: the service does not start."""

    def __init__(self, path: str, kept: str):
        Exception.__init__(
            self, f"store file {path} cannot be read: it was kept as {kept}, and the database "
            f"never took in what it held. Put a repaired copy back as {os.path.basename(path)}"
            f", or remove {os.path.basename(kept)} to start without it")
        self.path = path
        self.kept = kept


SERVICE, COMMAND = "service", "command"  # who holds a state folder
LOCK_WAIT = 10.0  # seconds a command waits for another to let go of the state folder
_held = {}  # real path of a state folder -> the lock file this process holds it by


class StateHeld(StateRefused):
    def __init__(self, state_dir: str, holder: str):
        super().__init__(
            f"the state folder {state_dir} is held by {holder}: one service at a time runs on "
            "a state folder. Stop that one first, or give this one a state folder of its own")


def hold_state(state_dir: str, role: str) -> bool:
    """Holds the state folder for the rest of this process's life (the kernel lets go of it
    when the process ends, however it ends), so that no other service starts on it meanwhile.
    A service raises StateHeld when another process holds it. A command waits a while for
    another command and raises StateHeld after that; it returns False when a service holds the
    folder (the command then works beside the service, which checked the files at its start)."""
    key = os.path.realpath(state_dir)
    if key in _held:
        return True
    try:
        lock = open(os.path.join(state_dir, LOCK_NAME), "a+")
    except OSError as error:
        raise StateRefused(
            f"the state folder {state_dir} cannot be written ({error.strerror}): the service "
            "does not start on a state it cannot write. Give the user it runs as write access "
            "to the folder, then start it again") from None
    deadline = time.monotonic() + (LOCK_WAIT if role == COMMAND else 1.0)
    while True:
        try:
            fcntl.flock(lock, fcntl.LOCK_EX | fcntl.LOCK_NB)
            break
        except BlockingIOError:
            pid, holder_role = _holder(lock)
            if role == COMMAND and holder_role == SERVICE:
                lock.close()
                return False
            # Another command, or one looking whether the folder is held (for an instant).
            if holder_role == SERVICE or time.monotonic() > deadline:
                lock.close()
                raise StateHeld(state_dir, _holder_text(pid, holder_role)) from None
            time.sleep(0.05)
    lock.truncate(0)
    lock.write(f"{os.getpid()} {role}\n")
    lock.flush()
    _held[key] = lock
    return True


def _holder(lock):
    """(pid, role) written in the lock file by its holder (None for what is not there)."""
    lock.seek(0)
    words = lock.read(100).split()
    pid = int(words[0]) if words and words[0].isdigit() else None
    return pid, words[1] if len(words) > 1 else None


def _holder_text(pid, role) -> str:
    if pid is None:
        return "another process"
    return f"process {pid} ({'a service' if role == SERVICE else 'a command of the service'})"


def held_elsewhere(state_dir: str) -> bool:
    """Whether another process holds the state folder (one that does not hold it itself only
    looks: it takes a shared hold for an instant)."""
    if os.path.realpath(state_dir) in _held:
        return False
    try:
        lock = open(os.path.join(state_dir, LOCK_NAME), "rb")
    except FileNotFoundError:
        return False
    with lock:
        try:
            fcntl.flock(lock, fcntl.LOCK_SH | fcntl.LOCK_NB)
        except BlockingIOError:
            return True
        fcntl.flock(lock, fcntl.LOCK_UN)
    return False


def open_state(state_dir: str, log=lambda text: None, accept_log_loss=False) -> Database:
    """The state folder's database, with the files of earlier services taken in. Its files
    are checked before they are opened unless another process holds the folder (that one
    checked them, and writes to them while this one would look)."""
    database = Database(state_dir, log, check_files=not held_elsewhere(state_dir),
                        accept_log_loss=accept_log_loss)
    take_in(database, state_dir, log)
    return database


def _found(state_dir: str) -> list:
    """(path in the state folder, taker) of every state file of an earlier service there."""
    found = [(path, TAKERS[path]) for path in WHOLE_STORES
             if os.path.exists(os.path.join(state_dir, path))]
    for folder, takers in FOLDER_TAKERS.items():
        try:
            names = sorted(os.listdir(os.path.join(state_dir, folder)))
        except (FileNotFoundError, NotADirectoryError):
            continue
        for name in names:  # a user's texts of the earlier form come before its later ones
            ending = "." + name.rpartition(".")[2]
            if ending in takers:
                found.append((os.path.join(folder, name), takers[ending]))
    return found


def take_in(database: Database, state_dir: str, log):
    found = _found(state_dir)
    if not found and meta(database, TAKEN_IN):
        return
    if not meta(database, TAKEN_IN):
        _refuse_kept_stores(state_dir)
    with database.write():
        for path, taker in found:
            full = os.path.join(state_dir, path)
            digest = sha1_of(full)
            if database.one("SELECT 1 FROM taken_in WHERE path = ? AND digest = ?",
                            (path, digest)):
                continue
            taker(database, full, log)
            database.run("INSERT INTO taken_in (path, digest) VALUES (?, ?)", (path, digest))
        set_meta(database, TAKEN_IN, 1)
    database.durable_now()
    for path, _taker in found:
        _keep_aside(state_dir, path)
        log(f"{path} taken into the database, kept as {os.path.join(KEPT_FOLDER, path)}")
    for folder in {os.path.dirname(path) for path, _taker in found} - {""}:
        try:
            os.rmdir(os.path.join(state_dir, folder))
        except OSError:  # something else is still in it
            pass


def _refuse_kept_stores(state_dir: str):
    for folder in sorted({os.path.dirname(path) for path in WHOLE_STORES}):
        try:
            names = sorted(os.listdir(os.path.join(state_dir, folder)))
        except FileNotFoundError:
            continue
        for name in names:
            store, dot, _stamp = os.path.join(folder, name).partition(".corrupt-")
            if dot and store in WHOLE_STORES and not os.path.exists(os.path.join(state_dir,
                                                                                 store)):
                raise KeptStore(os.path.join(state_dir, store),
                                os.path.join(state_dir, folder, name))


def _keep_aside(state_dir: str, path: str):
    """Moves a file that was taken in to the same path under KEPT_FOLDER (never over one kept
    before)."""
    target = os.path.join(state_dir, KEPT_FOLDER, path)
    os.makedirs(os.path.dirname(target), exist_ok=True)
    kept, n = target, 1
    while os.path.exists(kept):
        kept, n = f"{target}.{n}", n + 1
    try:
        os.rename(os.path.join(state_dir, path), kept)
    except FileNotFoundError:  # another process moved it meanwhile
        pass


def _records(path: str, log):
    """The (key, record) pairs of a whole JSON store whose records are objects; a record of
    another kind is left out and reported."""
    stored = read_json(path)
    for key, record in stored.items():
        if isinstance(record, dict):
            yield key, record
        else:
            log(f"{path}: the record of {key[:40]!r} cannot be read; left out")


def _take_accounts(database: Database, path: str, log):
    for phone, record in _records(path, log):
        keys = {name: record.get(name) for name in
                ("salt", "iterations", "stored_key", "server_key")}
        if not all(isinstance(keys[name], str) for name in ("salt", "stored_key",
                                                            "server_key")):
            keys = dict.fromkeys(keys)
        flags = record.get("flags") if isinstance(record.get("flags"), dict) else {}
        database.run(
            "INSERT OR REPLACE INTO accounts (phone, salt, iterations, stored_key, server_key, "
            "handed_out, code_like, nickname, flags) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?)",
            (phone, keys["salt"], keys["iterations"], keys["stored_key"], keys["server_key"],
             int(bool(record.get("handed_out"))), int(bool(record.get("code_like"))),
             str(record.get("nickname") or ""),
             " ".join(sorted(name for name, on in flags.items() if on))))


def _take_codes(database: Database, path: str, log):
    from .accounts import AccountStore  # which opens its state through this module

    accounts = AccountStore(database, log)
    for phone, entry in _records(path, log):
        requests = [t for t in entry.get("requests", []) if isinstance(t, (int, float))]
        kept = {key: entry[key] for key in ("salt", "hash", "expires", "wrong", "spent",
                                            "spent_at") if key in entry}
        if not all(isinstance(kept.get(key), str) for key in ("salt", "hash")) or \
                not isinstance(kept.get("expires"), (int, float)):
            for key in ("salt", "hash", "expires", "wrong"):
                kept.pop(key, None)
        accounts.put_code_record(phone, dict(kept, requests=sorted(requests)))


def _take_rosters(database: Database, path: str, log):
    rows = []
    for owner, items in _records(path, log):
        for contact, item in items.items():
            if not isinstance(item, dict) or item.get("subscription") not in (
                    "none", "to", "from", "both"):
                log(f"{path}: the roster item {contact[:40]!r} of {owner[:40]!r} cannot be "
                    "read; left out")
                continue
            ask = item.get("ask") if isinstance(item.get("ask"), str) else None
            rows.append((owner, contact, str(item.get("name") or ""), item["subscription"],
                         ask))
    database.run_many("INSERT OR REPLACE INTO roster (owner, contact, name, subscription, ask) "
                      "VALUES (?, ?, ?, ?, ?)", rows)


def _take_requests(database: Database, path: str, log):
    database.run_many(
        "INSERT INTO requests (receiver, requester, status) VALUES (?, ?, ?) ON CONFLICT "
        "(receiver, requester) DO UPDATE SET status = excluded.status",
        [(receiver, requester, status if isinstance(status, str) else "")
         for receiver, waiting in _records(path, log) for requester, status in waiting.items()])


def _take_privacy(database: Database, path: str, log):
    from .privacy import kind_mask

    for owner, settings in _records(path, log):
        lists = settings.get("lists") if isinstance(settings.get("lists"), dict) else {}
        for name, items in lists.items():
            items = [item for item in items if _is_privacy_item(item)] \
                if isinstance(items, list) else []
            database.run("INSERT OR IGNORE INTO privacy_lists (owner, name) VALUES (?, ?)",
                         (owner, name))
            database.run("DELETE FROM privacy_items WHERE owner = ? AND list = ?", (owner, name))
            database.run_many(
                "INSERT INTO privacy_items (owner, list, position, type, value, value_key, "
                "action, ord, kinds, kind_mask) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?)",
                [(owner, name, position, item.get("type"), item.get("value"),
                  (item.get("value") or "").lower(), item["action"], item["order"],
                  " ".join(item["kinds"]), kind_mask(item["kinds"]))
                 for position, item in enumerate(items)])
        default = settings.get("default")
        if isinstance(default, str) and default in lists:
            database.run("INSERT OR REPLACE INTO privacy_defaults (owner, list) VALUES (?, ?)",
                         (owner, default))


def _is_privacy_item(item) -> bool:
    from .privacy import KINDS

    return (isinstance(item, dict) and item.get("action") in ("allow", "deny") and
            isinstance(item.get("order"), int) and isinstance(item.get("kinds"), list) and
            all(kind in KINDS for kind in item["kinds"]) and
            all(isinstance(item.get(key), (str, type(None))) for key in ("type", "value")))


def _lines(path: str, log) -> list:
    """The JSON objects of a file of lines. A last line cut short is dropped; any other line
    that cannot be read is left out and reported."""
    with open(path, "rb") as f:
        lines = f.read().split(b"\n")
    records, unreadable = [], 0
    for number, line in enumerate(lines, 1):
        if not line.strip():
            continue
        try:
            record = json.loads(line)
        except ValueError:
            record = None
        if isinstance(record, dict):
            records.append(record)
        elif number == len(lines):
            log(f"{path}: its last line was cut short; dropped")
        else:
            unreadable += 1
    if unreadable:
        log(f"{path}: {unreadable} lines cannot be read; left out")
    return records


def _keep_offline(database: Database, path: str, records: list):
    from .offline import sender_of

    user = os.path.basename(path).rpartition(".")[0]
    now = time.time()
    database.run_many("INSERT INTO offline (recipient, sender, xml, bytes, kept) "
                      "VALUES (?, ?, ?, ?, ?)",
                      [(user, sender_of(record), record["xml"],
                        len(record["xml"].encode("utf-8")), now)
                       for record in records if isinstance(record.get("xml"), str)])


def _take_offline_lines(database: Database, path: str, log):
    _keep_offline(database, path, _lines(path, log))


def _take_offline_list(database: Database, path: str, log):
    """Texts kept in the earliest form: one JSON list of stanza texts."""
    try:
        stored = read_json(path, list, aside=False)
    except CorruptStore as corrupt:
        log(f"offline texts: {corrupt}; left out")
        return
    _keep_offline(database, path, [{"xml": text} for text in stored if isinstance(text, str)])


def _journaled(snapshot: str, tables, upgrade) -> dict:
    """The tables of a store kept as a snapshot (a JSON object {"tables": {name: {key:
    record}}}, or an earlier form that upgrade(data) turns into tables) and a journal beside
    it, a change a line ({"t": table, "k": key, "v": record, or null for its removal}). A last
    line that cannot be read was cut short and is dropped; any other one makes the journal a
    store that cannot be read."""
    data = read_json(snapshot)
    earlier = bool(data) and "tables" not in data
    loaded = upgrade(data) if earlier else data.get("tables", {})
    if not isinstance(loaded, dict) or not all(
            isinstance(loaded.get(name, {}), dict) for name in tables):
        raise CorruptStore(snapshot, keep_aside(snapshot))
    found = {name: dict(loaded.get(name, {})) for name in tables}
    journal = os.path.splitext(snapshot)[0] + ".journal"
    try:
        with open(journal, "rb") as f:
            lines = f.read().split(b"\n")
    except FileNotFoundError:
        return found
    for number, line in enumerate(lines, 1):
        if not line:
            continue
        try:
            change = json.loads(line)
            table, key, record = found[change["t"]], change["k"], change["v"]
            if not isinstance(key, str):
                raise TypeError(key)
        except (ValueError, KeyError, TypeError):
            if number == len(lines):
                break
            raise CorruptStore(journal, keep_aside(journal)) from None
        if record is None:
            table.pop(key, None)
        else:
            table[key] = record
    return found


def _take_file_index(database: Database, path: str, log):
    """The file store's index: its snapshot with the journal beside it (taken in once with
    the snapshot, or alone when there is none)."""
    from .filestore import is_file_hash, within_limits

    snapshot = os.path.join(os.path.dirname(path), "index.json")
    if path != snapshot and os.path.exists(snapshot):
        return
    tables = _journaled(snapshot, ("files", "uploads"),
                        lambda index: _upgraded_index(os.path.dirname(path), index))
    for file_hash, record in tables["files"].items():
        if not is_file_hash(file_hash) or not isinstance(record, dict) or \
                not isinstance(record.get("size"), int):
            log(f"{path}: the record of {file_hash[:40]!r} cannot be read; left out")
            continue
        requests = record.get("requests") if isinstance(record.get("requests"), dict) else {}
        database.run("INSERT OR REPLACE INTO files (hash, size, owner) VALUES (?, ?, ?)",
                     (file_hash, record["size"], str(record.get("owner", ""))))
        database.run_many(
            "INSERT OR REPLACE INTO file_holders (hash, user, request) VALUES (?, ?, ?)",
            [(file_hash, user, json.dumps(within_limits(requests.get(user) if isinstance(
                requests.get(user), dict) else {}), sort_keys=True))
             for user in _texts(record.get("uploaders"))])
        for table, column in (("file_audience", "user"), ("file_rooms", "room")):
            database.run_many(f"INSERT OR IGNORE INTO {table} (hash, {column}) VALUES (?, ?)",
                              [(file_hash, value) for value in _texts(record.get(
                                  "audience" if table == "file_audience" else "rooms"))])
    for upload in tables["uploads"].values():
        if not isinstance(upload, dict) or not is_file_hash(upload.get("hash")) or \
                not isinstance(upload.get("user"), str) or \
                not isinstance(upload.get("size"), int):
            log(f"{path}: an upload record cannot be read; left out")
            continue
        said = upload.get("request") if isinstance(upload.get("request"), dict) else {}
        database.run("INSERT OR REPLACE INTO uploads (hash, user, size, rooms, request, moved) "
                     "VALUES (?, ?, ?, ?, ?, ?)",
                     (upload["hash"], upload["user"], upload["size"],
                      json.dumps(_texts(upload.get("rooms"))),
                      json.dumps(within_limits(said)), float(upload.get("moved") or 0)))


def _texts(values) -> list:
    return [value for value in values if isinstance(value, str)] \
        if isinstance(values, list) else []


def _upgraded_index(folder: str, index: dict) -> dict:
    """The tables of an index of the earliest form, one JSON object of records by hash: the
    records of complete files stay; an upload in progress becomes its owner's upload, its
    partial files renamed as such."""
    from .filestore import is_file_hash, within_limits
    from .vcard import is_safe_name

    files, uploads = {}, {}
    for file_hash, record in index.items():
        if not is_file_hash(file_hash) or not isinstance(record, dict):
            continue
        requests = {user: within_limits(said) for user, said in
                    record.get("requests", {}).items() if isinstance(said, dict)}
        if os.path.exists(os.path.join(folder, "data", file_hash)):
            files[file_hash] = dict(record, requests=requests)
            continue
        owner = record.get("owner")
        if not is_safe_name(owner):
            continue
        old = os.path.join(folder, "partial", file_hash)
        for suffix in ("", ".offset"):
            if os.path.lexists(old + suffix):
                os.replace(old + suffix, f"{old}-{owner}{suffix}")
        uploads[f"{file_hash}-{owner}"] = {
            "user": owner, "hash": file_hash, "size": record["size"],
            "rooms": record.get("rooms", []), "request": requests.get(owner, {}),
            "moved": time.time()}
    return {"files": files, "uploads": uploads}


def _take_offers(database: Database, path: str, log):
    """A user's offline file list: the files offered and not confirmed, oldest first."""
    from .filestore import is_file_hash

    recipient = os.path.basename(path).rpartition(".")[0]
    try:
        entries = read_json(path, list, aside=False)
    except CorruptStore as corrupt:
        log(f"offered files: {corrupt}; left out")
        return
    for entry in entries:
        if not isinstance(entry, dict) or not is_file_hash(entry.get("hash")) or \
                not isinstance(entry.get("from"), str):
            continue
        database.run(
            "INSERT OR REPLACE INTO offers (recipient, sender, hash, name, time, mime, size, "
            "grp, idx) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?)",
            (recipient, entry["from"], entry["hash"], str(entry.get("name", "")),
             str(entry.get("time", "")), str(entry.get("mime-type", "")),
             _integer(entry.get("size")), _integer(entry.get("group")),
             _integer(entry.get("index"))))


def _integer(value) -> int:
    return value if isinstance(value, int) else 0


def _take_people(database: Database, path: str, log):
    """The generated people's state beside their vCards."""
    from .profiles import remember_generated

    for phone, person in _records(path, log):
        lat, lon = person.get("lat"), person.get("lon")
        remember_generated(database, phone, person.get("online") is True,
                           lat if isinstance(lat, (int, float)) else None,
                           lon if isinstance(lon, (int, float)) else None,
                           person.get("joined") if isinstance(person.get("joined"), int)
                           else -1)


def _take_rooms(database: Database, path: str, log):
    """The room list: each room's owner, subject, owner form and members (and, as the earliest
    services kept it, its history)."""
    for name, room in _records(path, log):
        config = room.get("config") if isinstance(room.get("config"), dict) else {}
        database.run("INSERT INTO rooms (name, owner, subject, config) VALUES (?, ?, ?, ?) "
                     "ON CONFLICT (name) DO UPDATE SET owner = excluded.owner, "
                     "subject = excluded.subject, config = excluded.config",
                     (name, str(room.get("owner") or ""), str(room.get("subject") or ""),
                      json.dumps({var: [str(value) for value in values] for var, values in
                                  config.items() if isinstance(values, list)}, sort_keys=True)))
        database.run("DELETE FROM room_members WHERE room = ?", (name,))
        database.run_many("INSERT OR IGNORE INTO room_members (room, member) VALUES (?, ?)",
                          [(name, member) for member in _texts(room.get("members"))])
        if isinstance(room.get("history"), list):
            _keep_room_history(database, name, room["history"])


def _take_room_history(database: Database, path: str, log):
    """A room's history file: a line a message, named by the room name's bytes in hexadecimal
    (or, for a name too long for that, "long-" and its SHA-256)."""
    named = os.path.basename(path).rpartition(".")[0]
    if named.startswith("long-"):
        found = [name for name, in database.all("SELECT name FROM rooms")
                 if hashlib.sha256(name.encode("utf-8")).hexdigest() == named[5:]]
    else:
        try:
            found = [bytes.fromhex(named).decode("utf-8")]
        except ValueError:
            found = []
    if not found or database.one("SELECT 1 FROM rooms WHERE name = ?", (found[0],)) is None:
        log(f"{path}: the history of no room; left out")
        return
    _keep_room_history(database, found[0], _lines(path, log))


def _keep_room_history(database: Database, name: str, entries: list):
    from .rooms import _history_line, trim_history

    rows = [(name, str(entry.get("nick") or ""), str(entry.get("time") or ""),
             json.dumps(entry["children"], sort_keys=True), len(_history_line(entry)))
            for entry in entries[-limits.ROOM_HISTORY_KEPT:]
            if isinstance(entry, dict) and isinstance(entry.get("children"), list)]
    database.run_many("INSERT INTO room_history (room, nick, time, children, bytes) "
                      "VALUES (?, ?, ?, ?, ?)", rows)
    database.run("UPDATE rooms SET history_count = history_count + ?, history_bytes = "
                 "history_bytes + ? WHERE name = ?",
                 (len(rows), sum(row[4] for row in rows), name))
    trim_history(database, name)


# folder: {ending of a file's name: taker}
FOLDER_TAKERS = {"offline": {".jsonl": _take_offline_lines, ".json": _take_offline_list},
                 "room-history": {".jsonl": _take_room_history},
                 os.path.join("files", "offers"): {".json": _take_offers}}
TAKERS = {"accounts.json": _take_accounts, "codes.json": _take_codes,
          "rosters.json": _take_rosters, "subscription-requests.json": _take_requests,
          "privacy.json": _take_privacy, "people.json": _take_people, "rooms.json": _take_rooms,
          os.path.join("files", "index.json"): _take_file_index,
          os.path.join("files", "index.journal"): _take_file_index}
