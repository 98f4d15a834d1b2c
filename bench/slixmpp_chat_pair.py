#!/usr/bin/python3
"""The reference for chat_bench: the same text exchange between two python3-slixmpp clients
on the local service. The receiver answers every text with the service's receipt (an IQ
result with the text's id and an empty m, no to); the sender times each text from sending to
its receipt. Both turn stream-management acks on, as the program does, so that the service
does the same for them: it keeps each text until its receiver acknowledges it.

    slixmpp_chat_pair.py ADDRESS CERTIFICATE SENDER RECEIVER PASSWORD COUNT WINDOW [TICK_MS]

SENDER and RECEIVER are phone numbers with accounts on the service at ADDRESS, whose certificate
(the file CERTIFICATE) both trust for their TLS, as the program does. With TICK_MS each
client runs in a thread of its own, as each user's program is a process of its own, and sees its
socket's input only at its own ticks, as the program's hub reads its client: every TICK_MS
milliseconds (the receiver's half a tick after the sender's) and 5 ms after a tick that found
input. Prints one line:
    rate MESSAGES_PER_SECOND median MS p99 MS
"""

import asyncio
import selectors
import sys
import threading
import time
from xml.sax.saxutils import quoteattr

import slixmpp
from slixmpp.xmlstream.handler import Callback
from slixmpp.xmlstream.matcher import MatchXPath

CLIENT_NS = "{jabber:client}"


def acks_on(client):
    """Stream-management acks, as the program has them: the service keeps each text until the
    receiving client acknowledges it."""
    client.register_plugin("xep_0198")


class Receiver(slixmpp.ClientXMPP):
    def __init__(self, jid, password):
        super().__init__(jid, password)
        acks_on(self)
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
        acks_on(self)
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


class PacedSelector(selectors.DefaultSelector):
    """Hands socket events to the event loop only at a tick, as the program's hub runs its
    client: every `tick` seconds, and FOLLOW_UP seconds after a tick that found input."""

    FOLLOW_UP = 0.005

    def __init__(self, tick, first_tick):
        super().__init__()
        self.tick = tick
        self.next_tick = first_tick
        self.follow_up = None

    def select(self, timeout=None):
        due = self.next_tick if self.follow_up is None else min(self.next_tick, self.follow_up)
        now = time.monotonic()
        if now < due:
            wait = due - now if timeout is None else min(timeout, due - now)
            if wait > 0:
                time.sleep(wait)
            now = time.monotonic()
            if now < due:
                return []  # a timer of the loop is due before the tick
        if self.follow_up is not None and now >= self.follow_up:
            self.follow_up = None
        while self.next_tick <= now:
            self.next_tick += self.tick
        events = super().select(0)
        if events and self.follow_up is None:
            self.follow_up = now + self.FOLLOW_UP
        return events


def percentile(values, fraction):
    ordered = sorted(values)
    return ordered[min(len(ordered) - 1, int(fraction * len(ordered)))]


def connect(client, address, cafile):
    """Connects over TLS, trusting the service's certificate."""
    client.ca_certs = cafile
    client.connect((address, 5222))


async def exchange(address, cafile, sender_phone, receiver_phone, password, count, window):
    receiver = Receiver(f"{receiver_phone}@{address}", password)
    sender = Sender(f"{sender_phone}@{address}", password, f"{receiver_phone}@{address}",
                    count, window)
    for client in (receiver, sender):
        connect(client, address, cafile)
    await asyncio.wait_for(asyncio.gather(receiver.ready.wait(), sender.ready.wait()), 30)
    sender.run()
    await asyncio.wait_for(sender.done.wait(), 300)
    for client in (receiver, sender):
        client.disconnect()
    return count / sender.elapsed, sender.latencies


def close_loop(loop):
    """Ends the tasks a client leaves behind, then the loop."""
    pending = asyncio.all_tasks(loop)
    for task in pending:
        task.cancel()
    loop.run_until_complete(asyncio.gather(*pending, return_exceptions=True))
    loop.close()


def paced_loop(tick, first_tick):
    loop = asyncio.SelectorEventLoop(PacedSelector(tick, first_tick))
    asyncio.set_event_loop(loop)
    return loop


def paced_exchange(address, cafile, sender_phone, receiver_phone, password, count, window,
                   tick):
    """The exchange with each client on a paced loop in a thread of its own."""
    epoch = time.monotonic()
    receiver_ready = threading.Event()
    stop = threading.Event()
    failure = []

    def receive():
        loop = paced_loop(tick, epoch + tick / 2)

        async def serve():
            receiver = Receiver(f"{receiver_phone}@{address}", password)
            connect(receiver, address, cafile)
            await asyncio.wait_for(receiver.ready.wait(), 30)
            receiver_ready.set()
            while not stop.is_set():
                await asyncio.sleep(tick)
            await asyncio.wait_for(receiver.disconnect(), 5)

        try:
            loop.run_until_complete(serve())
        except Exception as error:  # reported by the sender's side
            failure.append(error)
            receiver_ready.set()
        finally:
            close_loop(loop)

    thread = threading.Thread(target=receive)
    thread.start()
    try:
        if not receiver_ready.wait(30) or failure:
            raise RuntimeError(f"the receiver did not log in: {failure}")
        loop = paced_loop(tick, epoch)

        async def send():
            sender = Sender(f"{sender_phone}@{address}", password, f"{receiver_phone}@{address}",
                            count, window)
            connect(sender, address, cafile)
            await asyncio.wait_for(sender.ready.wait(), 30)
            sender.run()
            await asyncio.wait_for(sender.done.wait(), 300)
            await asyncio.wait_for(sender.disconnect(), 5)
            return count / sender.elapsed, sender.latencies

        try:
            return loop.run_until_complete(send())
        finally:
            close_loop(loop)
    finally:
        stop.set()
        thread.join()


def main():
    address, cafile, sender, receiver, password = sys.argv[1:6]
    count, window = int(sys.argv[6]), int(sys.argv[7])
    tick_ms = float(sys.argv[8]) if len(sys.argv) > 8 else 0
    if tick_ms > 0:
        rate, latencies = paced_exchange(address, cafile, sender, receiver, password, count,
                                         window, tick_ms / 1000)
    else:
        loop = asyncio.new_event_loop()
        asyncio.set_event_loop(loop)
        rate, latencies = loop.run_until_complete(
            exchange(address, cafile, sender, receiver, password, count, window))
    print(f"rate {rate:.1f} median {percentile(latencies, 0.5) * 1000:.3f} "
          f"p99 {percentile(latencies, 0.99) * 1000:.3f}", flush=True)
    return 0


if __name__ == "__main__":
    sys.exit(main())
