#!/usr/bin/python3
"""The reference for chat_bench: the same text exchange between two python3-slixmpp clients
on the local service. The receiver answers every text with the service's receipt (an IQ
result with the text's id and an empty m, no to); the sender times each text from sending to
its receipt.

    slixmpp_chat_pair.py ADDRESS SENDER RECEIVER PASSWORD COUNT WINDOW

SENDER and RECEIVER are phone numbers with accounts on the service at ADDRESS. Prints one line:
    rate MESSAGES_PER_SECOND median MS p99 MS
"""

import asyncio
import sys
import time
from xml.sax.saxutils import quoteattr

import slixmpp
from slixmpp.xmlstream.handler import Callback
from slixmpp.xmlstream.matcher import MatchXPath

CLIENT_NS = "{jabber:client}"


class Receiver(slixmpp.ClientXMPP):
    def __init__(self, jid, password):
        super().__init__(jid, password)
        self.ready = asyncio.Event()
        self.add_event_handler("session_start", self.start)
        self.add_event_handler("message", self.on_message)

    async def start(self, _event):
        self.send_presence()
        self.ready.set()

    def on_message(self, msg):
        if msg["body"] and msg["id"]:
            self.send_raw(f"<iq type='result' id={quoteattr(msg['id'])}><m/></iq>")


class Sender(slixmpp.ClientXMPP):
    def __init__(self, jid, password, to, count, window):
        super().__init__(jid, password)
        self.to, self.count, self.window = to, count, window
        self.ready = asyncio.Event()
        self.done = asyncio.Event()
        self.sent_at = {}
        self.latencies = []
        self.next_index = 0
        self.add_event_handler("session_start", self.start)
        self.register_handler(Callback("Receipt", MatchXPath(f"{CLIENT_NS}iq/{CLIENT_NS}m"),
                                       self.on_receipt))

    async def start(self, _event):
        self.send_presence()
        self.ready.set()

    def run(self):
        self.started = time.perf_counter()
        for _ in range(min(self.window, self.count)):
            self.send_next()

    def send_next(self):
        index = self.next_index
        self.next_index += 1
        message_id = f"msg{index % 100}"
        self.sent_at[message_id] = time.perf_counter()
        message = self.make_message(mto=self.to, mbody=f"text {index}", mtype="chat")
        message["id"] = message_id
        message.send()

    def on_receipt(self, iq):
        sent = self.sent_at.pop(iq["id"], None)
        if sent is None:
            return
        self.latencies.append(time.perf_counter() - sent)
        if len(self.latencies) == self.count:
            self.elapsed = time.perf_counter() - self.started
            self.done.set()
        elif self.next_index < self.count:
            self.send_next()


def percentile(values, fraction):
    ordered = sorted(values)
    return ordered[min(len(ordered) - 1, int(fraction * len(ordered)))]


async def exchange(address, sender_phone, receiver_phone, password, count, window):
    receiver = Receiver(f"{receiver_phone}@{address}", password)
    sender = Sender(f"{sender_phone}@{address}", password, f"{receiver_phone}@{address}",
                    count, window)
    for client in (receiver, sender):
        client.connect((address, 5222), force_starttls=False, disable_starttls=True)
    await asyncio.wait_for(asyncio.gather(receiver.ready.wait(), sender.ready.wait()), 30)
    sender.run()
    await asyncio.wait_for(sender.done.wait(), 300)
    for client in (receiver, sender):
        client.disconnect()
    return count / sender.elapsed, sender.latencies


def main():
    address, sender, receiver, password = sys.argv[1:5]
    count, window = int(sys.argv[5]), int(sys.argv[6])
    loop = asyncio.get_event_loop()
    rate, latencies = loop.run_until_complete(
        exchange(address, sender, receiver, password, count, window))
    print(f"rate {rate:.1f} median {percentile(latencies, 0.5) * 1000:.3f} "
          f"p99 {percentile(latencies, 0.99) * 1000:.3f}", flush=True)
    return 0


if __name__ == "__main__":
    sys.exit(main())
