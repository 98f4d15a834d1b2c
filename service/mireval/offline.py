"""Texts waiting for their recipients: rows of the service's database, one a text, in the order
they arrived. A text for a user who is not logged in waits here for the next login; one handed
to a session with acks on waits here too until the client acknowledged it, so that what its
stream never delivered is this user's backlog as it stands, whether the stream ended, the
client was killed or the service itself. A new text is one short insert however long the
backlog; a user's texts are read at login. A text for a user who is away is synced to the disk
before the service reads more (store.Database.durable); one on its way to the user's session is
committed, which a killed service keeps, and reaches the disk with the next sync.

Texts handed out at login stay kept until the client shows it has them all (`acknowledge`): a
connection that drops before that gets them again at the next login.

What waits for one recipient is capped: BACKLOG_TEXTS texts and BACKLOG_BYTES bytes, and of
that per sender SENDER_TEXTS texts and SENDER_BYTES bytes, and from senders who are not in the
recipient's roster (strangers) together STRANGER_TEXTS texts and STRANGER_BYTES bytes, so that
strangers never fill the room that the recipient's contacts have. A text past a cap is not
taken; one taken is never dropped by a cap later. A text is kept for KEPT_SECONDS: one its
user has not come for by then is dropped."""

import time

from .store import Database
from .vcard import is_safe_name
from .xmlstream import parse_element

BACKLOG_TEXTS = 1000
BACKLOG_BYTES = 4 * 1024 * 1024
SENDER_TEXTS = 200
SENDER_BYTES = 1024 * 1024
STRANGER_TEXTS = 500
STRANGER_BYTES = 2 * 1024 * 1024
KEPT_SECONDS = 30 * 86400.0
FORGOTTEN_AT_ONCE = 500  # ids in one statement, well within SQLite's bound on parameters
EXPIRED_AT_ONCE = 256  # texts dropped for their age in one go, so that no one turn takes long


def sender_of(record: dict) -> str:
    """The bare address a record came from ('' when it cannot be told)."""
    if "from" in record:
        return str(record["from"])
    try:
        return (parse_element(record.get("xml", "")).get("from") or "").split("/", 1)[0]
    except ValueError:
        return ""


class OfflineStore:
    def __init__(self, database: Database, log, clock=time.time):
        self._db = database
        self._log = log
        self._clock = clock
        self._expiry_due = float("-inf")  # no kept text is too old before this time

    def append(self, user: str, record: dict) -> bool:
        """Keeps one record for the user; False, and nothing kept, when it is past a cap."""
        return self.keep(user, record) is not None

    def keep(self, user: str, record: dict, roster_owner=None, synced=True):
        """Keeps one record for the user ({"xml": the stanza, "from": the sender's bare
        address}); its id, or None, and nothing kept, when it is past a cap. roster_owner: the
        user's address in the rosters, whose contacts are no strangers (None: no sender is).
        synced=False: committed (a killed service keeps it), not synced to the disk on its own
        account (a text on its way to the user's session, which a crash of the machine
        interrupts anyway)."""
        if not is_safe_name(user):
            raise ValueError(f"no offline store for {user!r}")
        xml = record["xml"]
        sender = sender_of(record)
        size = len(xml.encode("utf-8"))
        now = self._clock()
        with self._db.write():
            self._expire(now)
            if not self._has_room(user, sender, size, roster_owner):
                return None
            [(kept,)] = self._db.all("INSERT INTO offline (recipient, sender, xml, bytes, kept) "
                                     "VALUES (?, ?, ?, ?, ?) RETURNING id",
                                     (user, sender, xml, size, now))
        if synced:
            self._db.durable()
        return kept

    def _has_room(self, user, sender, size, roster_owner) -> bool:
        texts, kept, senders_texts, senders_bytes, contact = self._db.one(
            "SELECT COUNT(*), TOTAL(bytes), TOTAL(sender = ?1), "
            "TOTAL(CASE WHEN sender = ?1 THEN bytes END), "
            "EXISTS (SELECT 1 FROM roster WHERE owner = ?3 AND contact = ?1) "
            "FROM offline WHERE recipient = ?2", (sender, user, roster_owner))
        if texts >= BACKLOG_TEXTS or kept + size > BACKLOG_BYTES or \
                senders_texts >= SENDER_TEXTS or senders_bytes + size > SENDER_BYTES:
            return False
        if roster_owner is None or contact:
            return True
        texts, kept = self._db.one(
            "SELECT COUNT(*), TOTAL(bytes) FROM offline WHERE recipient = ? AND sender NOT IN "
            "(SELECT contact FROM roster WHERE owner = ?)", (user, roster_owner))
        return texts < STRANGER_TEXTS and kept + size <= STRANGER_BYTES

    def pending(self, user: str):
        """(the user's records, oldest first, each with its "id"; how far they reach, for
        `acknowledge`), or ([], None) when nothing is kept."""
        rows = self._db.all("SELECT id, xml, sender FROM offline WHERE recipient = ? AND "
                            "kept >= ? ORDER BY id", (user, self._clock() - KEPT_SECONDS))
        if not rows:
            return [], None
        return ([{"xml": xml, "from": sender, "id": kept} for kept, xml, sender in rows],
                rows[-1][0])

    def acknowledge(self, user: str, reach: int):
        """Forgets the records `pending` gave with that reach; later ones stay."""
        self._db.run("DELETE FROM offline WHERE recipient = ? AND id <= ?", (user, reach))

    def forget(self, user: str, ids):
        """Forgets the user's records of those ids (their client has them)."""
        ids = list(ids)
        for start in range(0, len(ids), FORGOTTEN_AT_ONCE):
            part = ids[start:start + FORGOTTEN_AT_ONCE]
            self._db.run(f"DELETE FROM offline WHERE recipient = ? AND id IN "
                         f"({', '.join('?' * len(part))})", (user, *part))

    def _expire(self, now: float):
        if now < self._expiry_due:
            return
        expired = self._db.run(
            "DELETE FROM offline WHERE id IN (SELECT id FROM offline WHERE kept < ? LIMIT ?)",
            (now - KEPT_SECONDS, EXPIRED_AT_ONCE))
        if expired:
            self._log(f"{expired} offline texts dropped: kept {KEPT_SECONDS / 86400:g} days "
                      "without their users coming for them")
        # Texts are kept in the order of their time: the oldest one left says when to look
        # again (once this change holds).
        due = self._db.value("SELECT MIN(kept) FROM offline", default=now) + KEPT_SECONDS
        self._db.after_commit(lambda: setattr(self, "_expiry_due", due))
