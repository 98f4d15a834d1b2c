#!/usr/bin/python3
"""Both python3-slixmpp sides of login_backlog_bench: the sender that leaves a backlog of texts
for a user who is away, and the reference client that logs in and takes it.

    slixmpp_backlog.py leave ADDRESS SENDER RECEIVER PASSWORD COUNT CAFILE
    slixmpp_backlog.py take ADDRESS RECEIVER PASSWORD COUNT SCHEMA STORE CAFILE

The phone numbers have accounts on the service at ADDRESS, and both sides log in over STARTTLS
trusting the service's certificate CAFILE, as the program does. "leave" prints, flushed:
    stored                 every text is kept by the service (a round trip after the last one)
    acked MS (N ...)       the last text has its receipt, MS after "stored" was printed; N
                           receipts came back (the service keeps the way back for 1024 texts)
"take" logs in as RECEIVER in a process of its own as the hub is, and takes COUNT texts as the
hub does: for each one it sends the service's
receipt (an IQ result with the text's id and an empty m), then writes its row to the database
STORE (the text's row, and its sender's conversation row made or updated), with the tables and
indexes of the hub's database SCHEMA, in WAL mode, committed with synchronous FULL as the hub commits
received texts. Its texts
are committed in batches as the hub's are: every 100 texts, and what one read of the stream
brought once that read is handled. It prints
    taken MS CPU           from its connect to its last text committed, and its CPU time then
"""

import asyncio
import sqlite3
import sys
import time
from xml.sax.saxutils import quoteattr

import slixmpp
from slixmpp.xmlstream.handler import Callback
from slixmpp.xmlstream.matcher import MatchXPath

CLIENT_NS = "{jabber:client}"


def say(line):
    print(line, flush=True)


class Store:
    """The receiver's database: the hub's tables and indexes, texts committed in batches."""

    BATCH_LIMIT = 100  # the hub's texts a commit

    def __init__(self, schema, path):
        self.pending = 0  # texts written since the last commit
        self.db = sqlite3.connect(path, isolation_level=None)
        self.db.execute("PRAGMA journal_mode = WAL")
        self.db.execute("PRAGMA synchronous = FULL")
        source = sqlite3.connect(f"file:{schema}?mode=ro", uri=True)
        statements = [row[0] for row in source.execute(
            "SELECT sql FROM sqlite_master WHERE sql IS NOT NULL AND name NOT LIKE 'sqlite_%' "
            "ORDER BY type DESC")]  # tables before indexes
        source.close()
        for statement in statements:
            self.db.execute(statement)

    def add(self, sender, text):
        """Writes a text's rows; true when that committed the batch."""
        now = int(time.time() * 1000)
        if self.pending == 0:
            self.db.execute("BEGIN IMMEDIATE")
        self.db.execute(
            'INSERT INTO "MessageTabel" ("UserJid", "MessageText", "MessageType", '
            '"MessageStatus", "MessageFrom", "FromChatRoom", "SendTime") '
            "VALUES (?, ?, 0, 5, 0, 0, ?)", (sender, text, now))
        contact = self.db.execute('SELECT "Z_PK" FROM "ContactsTable" WHERE "UserJid" = ?',
                                  (sender,)).fetchone()
        if contact is None:
            self.db.execute(
                'INSERT INTO "ContactsTable" ("UserJid", "PhoneNumber", "NewMessageCount", '
                '"RecentContacts", "LastTimeOnline", "LastMessage") VALUES (?, ?, 1, 1, ?, ?)',
                (sender, sender.split("@")[0], now, text))
        else:
            self.db.execute(
                'UPDATE "ContactsTable" SET "NewMessageCount" = "NewMessageCount" + 1, '
                '"LastTimeOnline" = ?, "LastMessage" = ? WHERE "Z_PK" = ?',
                (now, text, contact[0]))
        self.pending += 1
        if self.pending < self.BATCH_LIMIT:
            return False
        self.commit()
        return True

    def commit(self):
        """Commits the texts written since the last commit; their number."""
        committed = self.pending
        if committed > 0:
            self.db.execute("COMMIT")
            self.pending = 0
        return committed


class Receiver(slixmpp.ClientXMPP):
    def __init__(self, jid, password, count, store):
        super().__init__(jid, password)
        self.count = count
        self.store = store
        self.taken = 0
        self.committed = 0
        self.commit_queued = False
        self.started = time.perf_counter()  # made just before its connect
        self.cpu_started = time.process_time()
        self.elapsed = None
        self.cpu = None
        self.done = asyncio.Event()
        self.add_event_handler("session_start", self.start)
        self.add_event_handler("message", self.on_message)

    async def start(self, _event):
        self.send_presence()

    def on_message(self, msg):
        if msg["body"] and msg["id"]:
            self.send_raw(f"<iq type='result' id={quoteattr(msg['id'])}><m/></iq>")
            if self.store.add(msg["from"].bare, msg["body"]):
                self.took(self.store.BATCH_LIMIT)
            elif not self.commit_queued:
                # Handlers of one read run before the loop's next callback: the rest of the
                # batch is committed once the read is handled.
                self.commit_queued = True
                asyncio.get_event_loop().call_soon(self.commit_read)
            self.taken += 1

    def commit_read(self):
        self.commit_queued = False
        self.took(self.store.commit())

    def took(self, committed):
        self.committed += committed
        if self.elapsed is None and self.committed >= self.count:
            self.elapsed = (time.perf_counter() - self.started) * 1000
            self.cpu = (time.process_time() - self.cpu_started) * 1000
            self.done.set()


class Sender(slixmpp.ClientXMPP):
    def __init__(self, jid, password, count):
        super().__init__(jid, password)
        self.count = count
        self.acked = set()
        self.ready = asyncio.Event()
        self.done = asyncio.Event()
        self.add_event_handler("session_start", self.start)
        self.register_handler(Callback("Receipt", MatchXPath(f"{CLIENT_NS}iq/{CLIENT_NS}m"),
                                       self.on_receipt))

    async def start(self, _event):
        self.send_presence()
        self.ready.set()

    def leave(self, to):
        for index in range(self.count):
            message = self.make_message(mto=to, mbody=f"text {index} while you were away",
                                        mtype="chat")
            message["id"] = f"b{index}"
            message.send()

    def on_receipt(self, iq):
        if iq["id"].startswith("b"):
            self.acked.add(iq["id"])
            # Receipts leave the receiver in the order of the texts, and the service keeps the
            # way back for the latest 1024 texts only: the last receipt stands for all.
            if iq["id"] == f"b{self.count - 1}":
                self.done.set()


async def leave(address, sender_phone, receiver_phone, password, count, cafile):
    sender = Sender(f"{sender_phone}@{address}", password, count)
    sender.ca_certs = cafile
    sender.connect((address, 5222))
    await asyncio.wait_for(sender.ready.wait(), 30)
    sender.leave(f"{receiver_phone}@{address}")
    await sender.get_roster()  # answered after every text before it was handled
    say("stored")
    started = time.perf_counter()
    await asyncio.wait_for(sender.done.wait(), 600)
    elapsed = (time.perf_counter() - started) * 1000
    say(f"acked {elapsed:.1f} ({len(sender.acked)} receipts came back)")
    sender.disconnect()


async def take(address, receiver_phone, password, count, schema, path, cafile):
    receiver = Receiver(f"{receiver_phone}@{address}", password, count, Store(schema, path))
    receiver.ca_certs = cafile
    receiver.connect((address, 5222))
    await asyncio.wait_for(receiver.done.wait(), 600)
    say(f"taken {receiver.elapsed:.1f} {receiver.cpu:.1f}")
    receiver.disconnect()


def main():
    mode, address = sys.argv[1:3]
    loop = asyncio.get_event_loop()
    if mode == "leave":
        sender, receiver, password, count, cafile = sys.argv[3:8]
        loop.run_until_complete(leave(address, sender, receiver, password, int(count), cafile))
    else:
        receiver, password, count, schema, path, cafile = sys.argv[3:9]
        loop.run_until_complete(
            take(address, receiver, password, int(count), schema, path, cafile))
    return 0


if __name__ == "__main__":
    sys.exit(main())
