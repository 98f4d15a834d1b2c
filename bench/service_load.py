#!/usr/bin/python3
"""The local service under many connected users, on loopback: what a text costs it and how long
it takes to arrive with 10, 100 and 1,000 accounts all logged in, and its memory as the room
histories it keeps grow.

    /usr/bin/python3 bench/service_load.py [--rate TEXTS_A_SECOND] [--seconds SECONDS]

For each number of accounts (all logged in over TLS, each idle but for the texts) random pairs
exchange texts at the rate for the seconds given (default 200 a second for 4 s, after half a
second of the same that is not counted, so that every client has had texts); printed: the
service's CPU per text (user and system time of its process over the texts sent) and the
delivery time's p50 and p99 (send to arrival at the other client), then the 1,000-account
figures against 1.2 times the 10-account ones, and the CPU a ping of those 1,000 clients (each
pinging five times, at the rate). Then, the service started again with one user
logged in, that user fills the histories of rooms to 4 MiB, then 32 MiB in all (each room keeps
at most 4 MiB), and the service's resident memory is printed after each, and after another
restart once every room's first history page was read.
The whole run is bounded in time (RUN_LIMIT seconds)."""

import argparse
import os
import random
import select
import selectors
import socket
import ssl
import sys
import time

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path[:0] = [os.path.join(HERE, "..", "service"), os.path.join(HERE, "..", "tests", "service")]

from mireval.accounts import AccountStore  # noqa: E402
from servicefixture import ServiceProcess, StreamClient  # noqa: E402

ACCOUNTS = (10, 100, 1000)
GOAL = 1.2  # the 1,000-account figures against the 10-account ones
RUN_LIMIT = 600.0
WARM_UP = 0.5  # seconds of texts before each measure
MUC = "http://jabber.org/protocol/muc"
HISTORY_ROOMS = 8
HISTORY_TEXT = 16 * 1024
MIB = 1024 * 1024


def phone_of(n):
    return f"139{n:08d}"


class Run:
    def __init__(self, rate, seconds):
        self.rate, self.seconds = rate, seconds
        self.started = time.monotonic()
        self.service = ServiceProcess()
        self.clients = []
        self.made = 0
        self.selector = selectors.DefaultSelector()

    def check_time(self):
        if time.monotonic() - self.started > RUN_LIMIT:
            raise SystemExit(f"the run took over {RUN_LIMIT:g} s: stopped")

    # -- the service's process --------------------------------------------------------------

    def cpu(self) -> float:
        with open(f"/proc/{self.service.process.pid}/stat") as f:
            fields = f.read().rpartition(")")[2].split()
        return (int(fields[11]) + int(fields[12])) / os.sysconf("SC_CLK_TCK")

    def resident_mib(self) -> float:
        with open(f"/proc/{self.service.process.pid}/status") as f:
            for line in f:
                if line.startswith("VmRSS:"):
                    return int(line.split()[1]) / 1024
        return 0.0

    # -- users --------------------------------------------------------------------------------

    def log_in_up_to(self, count):
        """Makes accounts up to count and logs each in (the service writes them while it runs,
        as its command line does)."""
        store = AccountStore(self.service.state)
        try:
            for n in range(self.made, count):
                store.create(phone_of(n))
            codes = [(phone_of(n), store.issue_code(phone_of(n)))
                     for n in range(self.made, count)]
        finally:
            store.close()
        for phone, code in codes:
            self.check_time()
            self.add(StreamClient(self.service.address, phone, code, self.service.certificate))
        self.made = count

    @staticmethod
    def ready(client):
        """The client's socket made ready for this run's loop: it does not wait, and a text
        goes out at once (not held back until the one before it is acknowledged)."""
        client.sock.setblocking(False)
        client.sock.setsockopt(socket.IPPROTO_TCP, socket.TCP_NODELAY, 1)
        return client

    def add(self, client):
        self.clients.append(self.ready(client))
        self.selector.register(client.sock, selectors.EVENT_READ, client)

    def drop_all_but_first(self):
        for client in self.clients[1:]:
            self.selector.unregister(client.sock)
            client.close()
        del self.clients[1:]

    def read_ready(self, timeout):
        """Reads what arrived for any client within timeout; (client, stanza) of each."""
        arrived = []
        for key, _events in self.selector.select(timeout):
            client, sock = key.data, key.fileobj
            while True:
                try:
                    data = sock.recv(1 << 16)
                except (ssl.SSLWantReadError, BlockingIOError):
                    break
                if not data:
                    raise ConnectionError(f"the service closed {client.phone}'s stream")
                for text, _block in client._splitter.feed(data):
                    before = len(client.inbox)
                    client._parser.feed(text)
                    arrived += [(client, s) for s in client.inbox[before:]]
                    del client.inbox[before:]
                if not sock.pending():
                    break
        return arrived

    @staticmethod
    def send(client, text):
        data = text.encode()
        while data:
            try:
                data = data[client.sock.send(data):]
            except (ssl.SSLWantWriteError, BlockingIOError):
                select.select([], [client.sock], [], 1.0)

    # -- texts between pairs --------------------------------------------------------------------

    def texts(self, seconds):
        """(CPU per text in ms, p50 ms, p99 ms) of texts between random pairs at the rate."""
        rng = random.Random(len(self.clients))
        total = max(int(self.rate * seconds), 1)
        sent, took = {}, []
        cpu_before = self.cpu()
        began = time.monotonic()
        n = 0
        while (n < total or len(took) < total) and time.monotonic() - began < seconds * 5 + 5:
            due = began + n / self.rate
            now = time.monotonic()
            if n < total and now >= due:
                sender, receiver = rng.sample(self.clients, 2)
                sent[str(n)] = time.monotonic()
                self.send(sender, f"<message type='chat' to='{self.service.jid(receiver.phone)}'"
                                  f" id='b{n}'><body>{n}</body></message>")
                n += 1
                continue
            wait = max(due - now, 0) if n < total else 0.05
            for _client, stanza in self.read_ready(wait):
                if stanza.tag == "message" and stanza.findtext("body") in sent:
                    took.append(time.monotonic() - sent.pop(stanza.findtext("body")))
        cpu = self.cpu() - cpu_before
        if len(took) < total:
            raise SystemExit(f"{total - len(took)} of {total} texts never arrived")
        took.sort()
        return (cpu / total * 1000, took[len(took) // 2] * 1000,
                took[min(int(len(took) * 0.99), len(took) - 1)] * 1000)

    def pings(self, rounds=5):
        """Service CPU in ms per ping, every client pinging the service rounds times, one
        client after the other at the rate."""
        cpu_before = self.cpu()
        began, total = time.monotonic(), rounds * len(self.clients)
        answered = 0
        for n in range(total):
            client = self.clients[n % len(self.clients)]
            self.send(client, f"<iq type='get' id='ping{n}' to='{self.service.address}'>"
                              "<ping xmlns='urn:xmpp:ping'/></iq>")
            while time.monotonic() < began + (n + 1) / self.rate:
                answered += sum(s.tag == "iq" for _c, s in self.read_ready(
                    max(began + (n + 1) / self.rate - time.monotonic(), 0)))
        deadline = time.monotonic() + 30
        while answered < total and time.monotonic() < deadline:
            answered += sum(s.tag == "iq" for _c, s in self.read_ready(0.1))
        return (self.cpu() - cpu_before) / total * 1000

    # -- room histories ---------------------------------------------------------------------------

    def fill_histories(self, client, mib):
        """Sends texts into the rooms until their histories hold mib MiB in all (each room
        at most its 4 MiB), reading the echoes as they come."""
        host = "conference." + self.service.address
        per_room = int(mib * MIB / HISTORY_ROOMS / (HISTORY_TEXT + 200))
        for room in range(HISTORY_ROOMS):
            name = f"{client.phone}_h{room}"
            self.send(client, f"<presence to='{name}@{host}/{client.phone}'><x xmlns='{MUC}'/>"
                              "</presence>")
            for n in range(per_room):
                self.check_time()
                self.send(client, f"<message type='groupchat' to='{name}@{host}'><body>"
                                  f"{n} {'x' * HISTORY_TEXT}</body></message>")
                if n % 20 == 19:
                    self.settle(client)
            self.settle(client)

    def settle(self, client):
        """Waits until the service answered everything the client sent before."""
        ping = client.next_id("settle")
        self.send(client, f"<iq type='get' id='{ping}'><ping xmlns='urn:xmpp:ping'/></iq>")
        deadline = time.monotonic() + 60
        while time.monotonic() < deadline:
            if any(s.tag == "iq" and s.get("id") == ping for c, s in self.read_ready(0.5)
                   if c is client):
                return
        raise SystemExit("the service does not answer")

    def read_first_pages(self, client):
        for room in range(HISTORY_ROOMS):
            self.send(client, f"<iq type='get' id='p{room}'><h xmlns='r:h' "
                              f"n='{client.phone}_h{room}' i='0' c='50'/></iq>")
        self.settle(client)

    def restart_with_one_user(self):
        """Restarts the service with the first account alone logged in; its client."""
        for client in self.clients:
            self.selector.unregister(client.sock)
            client.close()
        self.clients.clear()
        self.service.restart()
        store = AccountStore(self.service.state)
        code = store.issue_code(phone_of(0))
        store.close()
        self.add(StreamClient(self.service.address, phone_of(0), code, self.service.certificate))
        return self.clients[0]

    def close(self):
        for client in self.clients:
            client.close()
        self.service.close()


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("--rate", type=float, default=200.0)
    parser.add_argument("--seconds", type=float, default=4.0)
    args = parser.parse_args()
    run = Run(args.rate, args.seconds)
    try:
        run.service.start()
        print(f"load average at the start: {os.getloadavg()[0]:.2f}")
        print(f"texts: {args.rate:g} a second for {args.seconds:g} s between random pairs")
        figures = {}
        for count in ACCOUNTS:
            run.log_in_up_to(count)
            run.read_ready(0.2)
            run.texts(WARM_UP)
            figures[count] = run.texts(args.seconds)
            cpu, p50, p99 = figures[count]
            print(f"  {count:5d} accounts logged in: service CPU {cpu:.3f} ms a text, "
                  f"delivery p50 {p50:.2f} ms, p99 {p99:.2f} ms, memory "
                  f"{run.resident_mib():.1f} MiB")
        for what, column in (("CPU a text", 0), ("delivery p50", 1), ("delivery p99", 2)):
            ratio = figures[ACCOUNTS[-1]][column] / figures[ACCOUNTS[0]][column]
            print(f"  {what}: 1,000 accounts at {ratio:.2f} times 10 "
                  f"({'within' if ratio <= GOAL else 'over'} the goal of {GOAL:g})")
        per_ping = run.pings()
        print(f"  pings of the 1,000 clients: service CPU {per_ping:.3f} ms a ping, so one a "
              f"minute from each takes {per_ping * ACCOUNTS[-1] / 60 / 10:.2f} % of a core")
        print("room histories (8 rooms, 16 KiB texts), the service started again:")
        user = run.restart_with_one_user()
        print(f"  none: service memory {run.resident_mib():.1f} MiB")
        for mib in (4, 32):
            run.fill_histories(user, mib)
            print(f"  {mib} MiB in all: service memory {run.resident_mib():.1f} MiB")
        run.read_first_pages(run.restart_with_one_user())
        print(f"  after a restart, every room's first page read: service memory "
              f"{run.resident_mib():.1f} MiB")
        print(f"load average at the end: {os.getloadavg()[0]:.2f}; "
              f"run took {time.monotonic() - run.started:.0f} s")
    finally:
        run.close()


if __name__ == "__main__":
    main()
