"""Texts kept for users who are not logged in: rows of the service's database, one a text, in
the order they arrived. A new text is one short insert however long the backlog; a user's
texts are read at login. What a text's acceptance depends on is synced before the service
reads more (store.Database.durable).

Texts handed out at login stay kept until the client shows it has them all (`acknowledge`): a
connection that drops before that gets them again at the next login.

A backlog is capped: per recipient BACKLOG_TEXTS texts and BACKLOG_BYTES bytes, and of that
per sender SENDER_TEXTS texts and SENDER_BYTES bytes. A text past a cap is not kept. A text
is kept for KEPT_SECONDS: one its user has not come for by then is dropped."""

import time

from .store import Database
from .vcard import is_safe_name
from .xmlstream import parse_element

BACKLOG_TEXTS = 1000
BACKLOG_BYTES = 4 * 1024 * 1024
SENDER_TEXTS = 200
SENDER_BYTES = 1024 * 1024
KEPT_SECONDS = 30 * 86400.0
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

    def append(self, user: str, record: dict) -> bool:
        """Keeps one record for the user ({"xml": the stanza, "from": the sender's bare
        address}); False, and nothing kept, when it is past a cap."""
        if not is_safe_name(user):
            raise ValueError(f"no offline store for {user!r}")
        xml = record["xml"]
        sender = sender_of(record)
        size = len(xml.encode("utf-8"))
        now = self._clock()
        with self._db.write():
            self._expire(now)
            texts, kept = self._db.one("SELECT COUNT(*), TOTAL(bytes) FROM offline "
                                       "WHERE recipient = ?", (user,))
            from_sender, from_sender_bytes = self._db.one(
                "SELECT COUNT(*), TOTAL(bytes) FROM offline WHERE recipient = ? AND "
                "sender = ?", (user, sender))
            if not (texts < BACKLOG_TEXTS and kept + size <= BACKLOG_BYTES and
                    from_sender < SENDER_TEXTS and from_sender_bytes + size <= SENDER_BYTES):
                return False
            self._db.run("INSERT INTO offline (recipient, sender, xml, bytes, kept) "
                         "VALUES (?, ?, ?, ?, ?)", (user, sender, xml, size, now))
        self._db.durable()
        return True

    def pending(self, user: str):
        """(the user's records, oldest first; how far they reach, for `acknowledge`), or
        ([], None) when nothing is kept."""
        rows = self._db.all("SELECT id, xml, sender FROM offline WHERE recipient = ? AND "
                            "kept >= ? ORDER BY id", (user, self._clock() - KEPT_SECONDS))
        if not rows:
            return [], None
        return [{"xml": xml, "from": sender} for _id, xml, sender in rows], rows[-1][0]

    def acknowledge(self, user: str, reach: int):
        """Forgets the records `pending` gave with that reach; later ones stay."""
        self._db.run("DELETE FROM offline WHERE recipient = ? AND id <= ?", (user, reach))

    def _expire(self, now: float):
        expired = self._db.run(
            "DELETE FROM offline WHERE id IN (SELECT id FROM offline WHERE kept < ? LIMIT ?)",
            (now - KEPT_SECONDS, EXPIRED_AT_ONCE))
        if expired:
            self._log(f"{expired} offline texts dropped: kept {KEPT_SECONDS / 86400:g} days "
                      "without their users coming for them")
