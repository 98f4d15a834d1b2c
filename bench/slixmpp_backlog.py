#!/usr/bin/python3
"""The sender's side of login_backlog_bench, and its reference: a python3-slixmpp client leaves
COUNT texts for a user who is away on the local service, then counts the user's receipts.

    slixmpp_backlog.py ADDRESS SENDER RECEIVER PASSWORD COUNT [reference SCHEMA STORE]

SENDER and RECEIVER are phone numbers with accounts on the service at ADDRESS. Prints, flushed:
    stored                 every text is kept by the service (a round trip after the last one)
    acked MS (N ...)       the last text has its receipt, MS after "stored" was printed; N
                           receipts came back (the service keeps the way back for 1024 texts)
With "reference", a second slixmpp client then logs in as RECEIVER without TLS (as the hub does
on this service) and takes the texts as the hub does: for each one it sends the service's
receipt (an IQ result with the text's id and an empty m), then writes its row to the database
STORE in a transaction of its own (the text's row, and its sender's conversation row made or
updated), with the tables and indexes of the hub's database SCHEMA, in WAL mode with
synchronous NORMAL like the hub. Its line is
    reference MS           from the receiver's connect to its last text committed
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
    """The receiver's database: the hub's tables and indexes, one transaction per text."""

    def __init__(self, schema, path):
        self.db = sqlite3.connect(path, isolation_level=None)
        self.db.execute("PRAGMA journal_mode = WAL")
        self.db.execute("PRAGMA synchronous = NORMAL")
        source = sqlite3.connect(f"file:{schema}?mode=ro", uri=True)
        statements = [row[0] for row in source.execute(
            "SELECT sql FROM sqlite_master WHERE sql IS NOT NULL AND name NOT LIKE 'sqlite_%' "
            "ORDER BY type DESC")]  # tables before indexes
        source.close()
        for statement in statements:
            self.db.execute(statement)

    def add(self, sender, text):
        now = int(time.time() * 1000)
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
        self.db.execute("COMMIT")


class Receiver(slixmpp.ClientXMPP):
    def __init__(self, jid, password, count, store):
        super().__init__(jid, password)
        self.count = count
        self.store = store
        self.taken = 0
        self.started = None
        self.elapsed = None
        self.done = asyncio.Event()
        self.add_event_handler("session_start", self.start)
        self.add_event_handler("message", self.on_message)

    async def start(self, _event):
        self.send_presence()

    def on_message(self, msg):
        if msg["body"] and msg["id"]:
            self.send_raw(f"<iq type='result' id={quoteattr(msg['id'])}><m/></iq>")
            self.store.add(msg["from"].bare, msg["body"])
            self.taken += 1
            if self.taken == self.count:
                self.elapsed = (time.perf_counter() - self.started) * 1000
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


async def run(address, sender_phone, receiver_phone, password, count, reference):
    sender = Sender(f"{sender_phone}@{address}", password, count)
    sender.connect((address, 5222), force_starttls=False, disable_starttls=True)
    await asyncio.wait_for(sender.ready.wait(), 30)
    sender.leave(f"{receiver_phone}@{address}")
    await sender.get_roster()  # answered after every text before it was handled
    say("stored")
    started = time.perf_counter()
    receiver = None
    if reference:
        receiver = Receiver(f"{receiver_phone}@{address}", password, count, Store(*reference))
        receiver.started = time.perf_counter()
        receiver.connect((address, 5222), force_starttls=False, disable_starttls=True)
    await asyncio.wait_for(sender.done.wait(), 600)
    elapsed = (time.perf_counter() - started) * 1000
    say(f"acked {elapsed:.1f} ({len(sender.acked)} receipts came back)")
    if receiver is not None:
        await asyncio.wait_for(receiver.done.wait(), 600)
        say(f"reference {receiver.elapsed:.1f}")
    for client in (sender, receiver):
        if client is not None:
            client.disconnect()


def main():
    address, sender, receiver, password = sys.argv[1:5]
    count = int(sys.argv[5])
    reference = tuple(sys.argv[7:9]) if len(sys.argv) > 8 and sys.argv[6] == "reference" else None
    asyncio.get_event_loop().run_until_complete(
        run(address, sender, receiver, password, count, reference))
    return 0


if __name__ == "__main__":
    sys.exit(main())
