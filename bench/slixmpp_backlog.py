#!/usr/bin/python3
"""The sender's side of login_backlog_bench, and its reference: a python3-slixmpp client leaves
COUNT texts for a user who is away on the local service, then counts the user's receipts.

    slixmpp_backlog.py ADDRESS SENDER RECEIVER PASSWORD COUNT [reference]

SENDER and RECEIVER are phone numbers with accounts on the service at ADDRESS. Prints, flushed:
    stored                 every text is kept by the service (a round trip after the last one)
    acked MS (N ...)       the last text has its receipt, MS after "stored" was printed; N
                           receipts came back (the service keeps the way back for 1024 texts)
With "reference", a second slixmpp client then logs in as RECEIVER, answers every text with the
service's receipt (an IQ result with the text's id and an empty m) and the line is
    reference MS           from the receiver's connecting to the last receipt
"""

import asyncio
import sys
import time
from xml.sax.saxutils import quoteattr

import slixmpp
from slixmpp.xmlstream.handler import Callback
from slixmpp.xmlstream.matcher import MatchXPath

CLIENT_NS = "{jabber:client}"


def say(line):
    print(line, flush=True)


class Receiver(slixmpp.ClientXMPP):
    def __init__(self, jid, password):
        super().__init__(jid, password)
        self.add_event_handler("session_start", self.start)
        self.add_event_handler("message", self.on_message)

    async def start(self, _event):
        self.send_presence()

    def on_message(self, msg):
        if msg["body"] and msg["id"]:
            self.send_raw(f"<iq type='result' id={quoteattr(msg['id'])}><m/></iq>")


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
        receiver = Receiver(f"{receiver_phone}@{address}", password)
        receiver.connect((address, 5222), force_starttls=False, disable_starttls=True)
    await asyncio.wait_for(sender.done.wait(), 600)
    elapsed = (time.perf_counter() - started) * 1000
    say(f"{'reference' if reference else 'acked'} {elapsed:.1f} ({len(sender.acked)} receipts came back)")
    for client in (sender, receiver):
        if client is not None:
            client.disconnect()


def main():
    address, sender, receiver, password = sys.argv[1:5]
    count = int(sys.argv[5])
    reference = len(sys.argv) > 6 and sys.argv[6] == "reference"
    asyncio.get_event_loop().run_until_complete(
        run(address, sender, receiver, password, count, reference))
    return 0


if __name__ == "__main__":
    sys.exit(main())
