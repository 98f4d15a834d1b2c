#!/usr/bin/python3
"""The service's memory while one client acknowledges nothing of what it is sent, and how fast
the others' pings are answered meanwhile.

    /usr/bin/python3 bench/unacked_memory.py [--messages COUNT] [--children N]

The client (acks on, as the program logs in; it reads everything and never answers the
service's <r/>) owns a room in which a member sends COUNT messages of N empty children each
(default 500 of 60,000: 240 KB, as a room echo carries them); then a contact sends it COUNT chat
texts of the same size. Three other users ping the service every PING_EVERY seconds
throughout. Printed: the service's resident memory every 50 messages and its peak, where the
client's stream was closed for leaving too much unacknowledged (limits.UNACKED_BYTES), what
became of the texts, and the slowest ping answer against the goal of GOAL_MS."""

import argparse
import multiprocessing
import os
import sys
import threading
import time

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path[:0] = [os.path.join(HERE, "..", "service"), os.path.join(HERE, "..", "tests", "service")]

from mireval import limits  # noqa: E402
from servicefixture import ServiceProcess  # noqa: E402

IDLE, MEMBER, FRIEND = "13900000001", "13900000002", "13900000003"
PINGERS = ("13900000011", "13900000012", "13900000013")
MUC = "http://jabber.org/protocol/muc"
SM = "urn:xmpp:sm:3"
PING_EVERY = 0.02
GOAL_MS = 100.0
MIB = 1024 * 1024


class Reader(threading.Thread):
    """Reads a client's stream as it comes, counting its stanzas; answers the service's <r/>
    unless it is the client that acknowledges nothing."""

    def __init__(self, client, acknowledges):
        super().__init__(daemon=True)
        self.client = client
        self.acknowledges = acknowledges
        self.handled = 0
        self.owed = False  # an answer to the service's <r/>
        self.errors = 0
        self.answered = set()  # ids of the IQ results it had
        self.present = set()  # addresses it had a presence from
        self.closed = threading.Event()
        self.lock = threading.Lock()
        client.sock.settimeout(None)
        # The client's parser, fed here: what it parsed is counted and dropped.
        self.client._parser._on_element = self._on_element

    def _on_element(self, stanza):
        if stanza.tag in ("message", "iq", "presence"):
            self.handled += 1
            self.errors += stanza.get("type") == "error"
            if stanza.tag == "iq" and stanza.get("type") == "result":
                self.answered.add(stanza.get("id"))
            elif stanza.tag == "presence":
                self.present.add(stanza.get("from"))
        elif stanza.tag == "r" and self.acknowledges:
            self.owed = True
            self.pay()

    def pay(self):
        """Answers the service's <r/> now, unless the stream is being written to: then it goes
        out with what is written next (reading never waits for writing)."""
        if self.owed and self.lock.acquire(blocking=False):
            try:
                self._send("")
            finally:
                self.lock.release()

    def run(self):
        try:
            while True:
                data = self.client.sock.recv(1 << 16)
                if not data:
                    break
                for text, _block in self.client._splitter.feed(data):
                    self.client._parser.feed(text)
        except (OSError, ValueError):
            pass
        self.closed.set()

    def send(self, text):
        with self.lock:
            self._send(text)

    def _send(self, text):
        if self.owed:
            self.owed = False
            text = f"<a xmlns='{SM}' h='{self.handled}'/>" + text
        if text:
            self.client.send(text)


PHASES = ("nothing is sent", "the room echoes", "the chat texts")


class Pings:
    """Users who ping the service, one after the other, every PING_EVERY seconds, from a process
    of their own: the clients here parse what they are sent (60,000 children a message) under
    this process's interpreter lock, which would delay the pings' answers as read, not as
    sent."""

    def __init__(self, service, phones):
        context = multiprocessing.get_context("fork")
        self._phase = context.Value("i", 0)
        self._stop = context.Event()
        self._results = context.Queue()
        self._process = context.Process(target=self._run, args=(service, phones), daemon=True)
        self.slowest = {}  # phase -> the slowest answer in seconds
        self.count = 0

    @property
    def phase(self):
        return PHASES[self._phase.value]

    @phase.setter
    def phase(self, name):
        self._phase.value = PHASES.index(name)

    def start(self):
        self._process.start()

    def stop_and_join(self):
        self._stop.set()
        self.slowest, self.count = self._results.get(timeout=60)
        self._process.join(10)

    def _run(self, service, phones):
        clients = [service.login(phone) for phone in phones]
        slowest, count = {}, 0
        while not self._stop.is_set():
            for client in clients:
                started = time.monotonic()
                client.iq("get", None, "<ping xmlns='urn:xmpp:ping'/>")
                took = time.monotonic() - started
                phase = PHASES[self._phase.value]
                slowest[phase] = max(slowest.get(phase, 0.0), took)
                count += 1
                self._stop.wait(PING_EVERY)
        self._results.put((slowest, count))


def resident_mib(pid, field="VmRSS"):
    with open(f"/proc/{pid}/status") as f:
        for line in f:
            if line.startswith(field + ":"):
                return int(line.split()[1]) / 1024
    return 0.0


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("--messages", type=int, default=500)
    parser.add_argument("--children", type=int, default=60000)
    args = parser.parse_args()
    service = ServiceProcess()
    try:
        for phone in (IDLE, MEMBER, FRIEND, *PINGERS):
            service.add_account(phone)
        service.start()
        pid = service.process.pid
        pings = Pings(service, PINGERS)
        pings.start()
        print(f"load average at the start: {os.getloadavg()[0]:.2f}")
        print(f"service memory with nothing sent: {resident_mib(pid):.1f} MiB")
        room = f"{IDLE}_echo@conference.{service.address}"
        # Each stream is read from its login on, so that the member counts all it had.
        pings.phase = "the room echoes"
        readers = {phone: Reader(service.login(phone), phone != IDLE) for phone in (IDLE, MEMBER)}
        for reader in readers.values():
            reader.start()
        join(readers[IDLE], f"{room}/{IDLE}")
        readers[IDLE].send(f"<message to='{room}'><x xmlns='{MUC}#user'><invite "
                           f"to='{service.jid(MEMBER)}'/></x></message>")
        settle(readers[IDLE], "invited")
        join(readers[MEMBER], f"{room}/{MEMBER}")
        echo = f"<message type='groupchat' to='{room}'>{'<e/>' * args.children}</message>"
        bound = getattr(limits, "UNACKED_BYTES", None)  # (an earlier service has none)
        print(f"room messages of {len(echo) / 1024:.0f} KB ({args.children} empty children) "
              f"to a client that acknowledges nothing (the bound: "
              f"{f'{bound / MIB:g} MiB or ' if bound else ''}{limits.UNACKED_MESSAGES} "
              "messages):")
        closed_at = None
        for n in range(1, args.messages + 1):
            readers[MEMBER].send(echo)
            settle(readers[MEMBER], f"e{n}")  # its echo is read before the next
            if closed_at is None and readers[IDLE].closed.wait(0):
                closed_at = n
            if n % 50 == 0:
                print(f"  {n:4d} sent: service memory {resident_mib(pid):7.1f} MiB")
        readers[IDLE].closed.wait(30)
        print(f"  its stream was closed {'after message ' + str(closed_at) if closed_at else ''}"
              if readers[IDLE].closed.is_set() else "  its stream is still open")
        pings.phase = "the chat texts"
        member_texts(service, args, pid)
        pings.stop_and_join()
        print(f"service memory at its peak: {resident_mib(pid, 'VmHWM'):.1f} MiB")
        print(f"pings of the other users: {pings.count}; the slowest answer against the goal of "
              f"{GOAL_MS:g} ms:")
        for phase, slowest in pings.slowest.items():
            print(f"  while {phase}: {slowest * 1000:.1f} ms "
                  f"({'within' if slowest * 1000 <= GOAL_MS else 'over'} the goal)")
        print(f"load average at the end: {os.getloadavg()[0]:.2f}")
    except (OSError, ConnectionError):
        print("the run broke off; the service's log ends:\n" + service.log()[-3000:])
        raise
    finally:
        service.close()


def join(reader, occupant):
    reader.send(f"<presence to='{occupant}'><x xmlns='{MUC}'/></presence>")
    read_until(reader, lambda: occupant in reader.present, 60)


def settle(reader, ping_id):
    """Sends a ping and waits for its answer: what the client sent before it is handled."""
    reader.send(f"<iq type='get' id='{ping_id}'><ping xmlns='urn:xmpp:ping'/></iq>")
    read_until(reader, lambda: ping_id in reader.answered, 300)


def read_until(reader, done, seconds):
    """Lets the reader read until done() or the seconds have passed."""
    deadline = time.monotonic() + seconds
    while not done() and time.monotonic() < deadline:
        reader.pay()
        time.sleep(0.01)


def member_texts(service, args, pid):
    """A contact sends chat texts of the same size to the client, logged in again."""
    readers = [Reader(service.login(IDLE), False), Reader(service.login(FRIEND), True)]
    for reader in readers:
        reader.start()
    body = "x" * (args.children * 4)
    for n in range(args.messages):
        readers[1].send(f"<message type='chat' to='{service.jid(IDLE)}' id='c{n}'><body>{body}"
                        "</body></message>")
        settle(readers[1], f"c{n}")  # its bounce (the text back) is read before the next
    print(f"chat texts of {len(body) / 1024:.0f} KB from a contact to it, logged in again: "
          f"{readers[1].errors} of {args.messages} bounced (what waits for one recipient from "
          f"one sender is capped), service memory {resident_mib(pid):.1f} MiB")
    for reader in readers:
        reader.client.close()


if __name__ == "__main__":
    main()
