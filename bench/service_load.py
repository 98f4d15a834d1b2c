#!/usr/bin/python3
"""The local service under many connected users, on loopback: what a logged-in connection, a
ping and a text cost it and how long a text takes to arrive with 10, 100 and 1,000 accounts all
logged in, and its memory as the room histories it keeps grow.

    /usr/bin/python3 bench/service_load.py [--rate TEXTS_A_SECOND] [--seconds SECONDS]
        [--ping-period SECONDS] [--accounts 10,100,1000] [--tree CHECKOUT] [--no-histories]

For each number of accounts (all logged in, over TLS where the service offers it, each idle but
for what follows), printed: the service's resident memory and what each logged-in connection
added to it; then, as random pairs exchange texts at the rate for the seconds given (default
200 a second for 4 s, after half a second of the same that is not counted, so that every client
has had texts), the service's CPU per text (the time its threads ran, over the texts sent) and
the delivery time's p50 and p99 (send to arrival at the other client); then the service's CPU
per ping while pings come as from 1,000 clients each pinging once a ping period (60 s): one
after the other, spread evenly over the period, from the clients in turn (at every number of
accounts alike, so that only the number logged in differs), the CPU of the whole period over
its pings (what the service spends between them counts too), the share of a core it takes the
service when each of the accounts pings once a period, and the ping's
round trip p50 and p99; and the service's garbage collections as the accounts logged in and over
the texts and pings (how many full ones, the CPU of the longest full one and of the longest of
any: the loop delivers nothing while one runs; bench/gc_timed_service.py times them). Then the 1,000-account figures against the goals: under 64 KiB a
connection, and a ping's CPU and a text's p99 within 1.5 times the 10-account ones. Then, the
service started again with one user logged in, that user fills the histories of rooms to
4 MiB, then 32 MiB in all (each room keeps at most 4 MiB), and the service's resident memory is
printed after each, and after another restart once every room's first history page was read.

Each client counts the stanzas it got and answers the service's requests for that count, as the
program does, so that the service forgets the texts it keeps until they are acknowledged.

--tree runs the service and test fixture of another checkout (an earlier one, to compare in
the same minutes). The whole run is bounded in time (RUN_LIMIT seconds)."""

import argparse
import json
import os
import random
import select
import selectors
import signal
import socket
import ssl
import sys
import time

HERE = os.path.dirname(os.path.abspath(__file__))

ACCOUNTS = (10, 100, 1000)
GOAL = 1.5  # the 1,000-account ping CPU and text p99 against the 10-account ones
CONNECTION_GOAL_KIB = 64
RUN_LIMIT = 1200.0
WARM_UP = 0.5  # seconds of texts before each measure
PING_PERIOD = 60.0  # every client pings the service once a minute
MUC = "http://jabber.org/protocol/muc"
SM_NS = "urn:xmpp:sm:3"
HISTORY_ROOMS = 8
HISTORY_TEXT = 16 * 1024
MIB = 1024 * 1024


def use_tree(tree):
    """Imports the service and fixture of the checkout tree."""
    global AccountStore, ServiceProcess, StreamClient
    sys.path[:0] = [os.path.join(tree, "service"), os.path.join(tree, "tests", "service")]
    from mireval.accounts import AccountStore
    import servicefixture
    from servicefixture import ServiceProcess, StreamClient
    # The service runs as it stands, its collections timed.
    os.environ["MIREVAL_SERVICE"] = servicefixture.SERVICE
    servicefixture.SERVICE = os.path.join(HERE, "gc_timed_service.py")


def phone_of(n):
    return f"139{n:08d}"


def percentile(values, share):
    ordered = sorted(values)
    return ordered[min(int(len(ordered) * share), len(ordered) - 1)]


class Run:
    def __init__(self, rate, seconds):
        self.rate, self.seconds = rate, seconds
        self.started = time.monotonic()
        self.service = ServiceProcess()
        self.gc_report = os.environ["MIREVAL_GC_REPORT"] = os.path.join(self.service.state,
                                                                         "collections.json")
        self.clients = []
        self.made = 0
        self.selector = selectors.DefaultSelector()

    def check_time(self):
        if time.monotonic() - self.started > RUN_LIMIT:
            raise SystemExit(f"the run took over {RUN_LIMIT:g} s: stopped")

    # -- the service's process --------------------------------------------------------------

    def cpu(self) -> float:
        """Seconds the service's threads ran (to the nanosecond, where the process's tick
        count would round a ping away)."""
        pid, ran = self.service.process.pid, 0
        for task in os.listdir(f"/proc/{pid}/task"):
            try:
                with open(f"/proc/{pid}/task/{task}/schedstat") as f:
                    ran += int(f.read().split()[0])
            except FileNotFoundError:  # a thread that just ended
                pass
        return ran / 1e9

    def collections(self) -> dict:
        """{generation: (collections, the longest in ms)} of the service's garbage collections
        since the last call."""
        if os.path.exists(self.gc_report):
            os.remove(self.gc_report)
        os.kill(self.service.process.pid, signal.SIGUSR1)
        deadline = time.monotonic() + 10
        while not os.path.exists(self.gc_report):
            if time.monotonic() > deadline:
                raise SystemExit("the service wrote no report of its collections")
            time.sleep(0.01)
        with open(self.gc_report, encoding="utf-8") as f:
            return {int(generation): (count, longest * 1000)
                    for generation, (count, _seconds, longest) in json.load(f).items()}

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
            getattr(store, "close", lambda: None)()  # a store of files has nothing to close
        for phone, code in codes:
            self.check_time()
            self.add(self.log_in(phone, code))
        self.made = count

    def log_in(self, phone, code):
        if hasattr(self.service, "certificate"):
            return StreamClient(self.service.address, phone, code, self.service.certificate)
        return StreamClient(self.service.address, phone, code)  # a service without TLS

    @staticmethod
    def ready(client):
        """The client's socket made ready for this run's loop: it does not wait, and a text
        goes out at once (not held back until the one before it is acknowledged)."""
        client.sock.setblocking(False)
        client.sock.setsockopt(socket.IPPROTO_TCP, socket.TCP_NODELAY, 1)
        return client

    def add(self, client):
        client.handled = 0
        self.acknowledge(client, [stanza for stanza, _block in client.inbox])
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
                    self.acknowledge(client, client.inbox[before:])
                    del client.inbox[before:]
                if not getattr(sock, "pending", lambda: 0)():
                    break
        return arrived

    def acknowledge(self, client, stanzas):
        """Counts the client's stanzas and answers the service's requests for the count, as
        a program does: what it acknowledges the service forgets."""
        for stanza in stanzas:
            if stanza.tag in ("message", "iq", "presence"):
                client.handled += 1
            elif stanza.tag == "r":
                self.send(client, f"<a xmlns='{SM_NS}' h='{client.handled}'/>")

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
        return (cpu / total * 1000, percentile(took, 0.5) * 1000, percentile(took, 0.99) * 1000)

    def pings(self, period, count):
        """(service CPU in ms per ping, round trip p50 ms, p99 ms) of count pings spread evenly
        over the period, from the clients in turn: the service's CPU over the whole period,
        divided by its pings."""
        order = random.Random(len(self.clients)).sample(self.clients, len(self.clients))
        order = [order[n % len(order)] for n in range(count)]
        gap = period / count
        sent, took = {}, []
        cpu_before = self.cpu()
        began = time.monotonic()
        for n, client in enumerate(order):
            while time.monotonic() < began + n * gap:
                took += self.answers(sent, max(began + n * gap - time.monotonic(), 0))
            sent[f"ping{n}"] = time.monotonic()
            self.send(client, f"<iq type='get' id='ping{n}' to='{self.service.address}'>"
                              "<ping xmlns='urn:xmpp:ping'/></iq>")
        while time.monotonic() < began + period or sent and time.monotonic() < began + period + 30:
            took += self.answers(sent, max(min(began + period - time.monotonic(), 0.1), 0.01))
        cpu = self.cpu() - cpu_before
        if sent:
            raise SystemExit(f"{len(sent)} of {len(order)} pings never answered")
        return (cpu / len(order) * 1000, percentile(took, 0.5) * 1000,
                percentile(took, 0.99) * 1000)

    def answers(self, sent, timeout):
        """Round trips of the ping answers that arrived within timeout."""
        return [time.monotonic() - sent.pop(s.get("id")) for _c, s in self.read_ready(timeout)
                if s.tag == "iq" and s.get("id") in sent]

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
        getattr(store, "close", lambda: None)()
        self.add(self.log_in(phone_of(0), code))
        return self.clients[0]

    def close(self):
        for client in self.clients:
            client.close()
        self.service.close()


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("--rate", type=float, default=200.0)
    parser.add_argument("--seconds", type=float, default=4.0)
    parser.add_argument("--ping-period", type=float, default=PING_PERIOD)
    parser.add_argument("--tree", default=os.path.join(HERE, ".."),
                        help="the checkout whose service runs (this one by default)")
    parser.add_argument("--accounts", default=",".join(map(str, ACCOUNTS)),
                        help="the numbers of accounts logged in, fewest first")
    parser.add_argument("--no-histories", action="store_true",
                        help="leave the room histories out")
    args = parser.parse_args()
    use_tree(os.path.abspath(args.tree))
    counts = [int(n) for n in args.accounts.split(",")]
    run = Run(args.rate, args.seconds)
    try:
        run.service.start()
        print(f"the service of {os.path.abspath(args.tree)}; "
              f"load average at the start: {os.getloadavg()[0]:.2f}")
        print(f"texts: {args.rate:g} a second for {args.seconds:g} s between random pairs; "
              f"pings: one from each client every {args.ping_period:g} s")
        run.read_ready(0.5)
        alone = run.resident_mib()
        print(f"  none logged in: service memory {alone:.1f} MiB")
        figures = {}
        for count in counts:
            run.log_in_up_to(count)
            run.read_ready(0.5)
            logging_in = run.collections()
            memory = run.resident_mib()
            per_connection = (memory - alone) * 1024 / count
            run.texts(WARM_UP)
            cpu, p50, p99 = run.texts(args.seconds)
            ping_cpu, ping_p50, ping_p99 = run.pings(args.ping_period, counts[-1])
            measuring = run.collections()
            figures[count] = per_connection, ping_cpu, p99
            print(f"  {count:5d} accounts logged in: service memory {memory:.1f} MiB, "
                  f"{per_connection:.1f} KiB a connection")
            print(f"        texts: service CPU {cpu:.3f} ms a text, delivery p50 {p50:.2f} ms, "
                  f"p99 {p99:.2f} ms")
            print(f"        pings: service CPU {ping_cpu:.3f} ms a ping "
                  f"({ping_cpu * count / args.ping_period / 10:.3f} % of a core), "
                  f"round trip p50 {ping_p50:.2f} ms, p99 {ping_p99:.2f} ms")
            print(f"        garbage collections: as they logged in {pauses(logging_in)}; "
                  f"over the texts and pings {pauses(measuring)}")
        most, fewest = figures[counts[-1]], figures[counts[0]]
        print(f"  {counts[-1]:,} accounts: {most[0]:.1f} KiB a connection "
              f"({'within' if most[0] < CONNECTION_GOAL_KIB else 'over'} the goal of "
              f"{CONNECTION_GOAL_KIB} KiB)")
        for what, column in (("CPU a ping", 1), ("delivery p99", 2)):
            ratio = most[column] / fewest[column]
            print(f"  {what}: {counts[-1]:,} accounts at {ratio:.2f} times {counts[0]} "
                  f"({'within' if ratio <= GOAL else 'over'} the goal of {GOAL:g})")
        if not args.no_histories:
            histories(run)
        print(f"load average at the end: {os.getloadavg()[0]:.2f}; "
              f"run took {time.monotonic() - run.started:.0f} s")
    finally:
        run.close()


def pauses(collections) -> str:
    full, full_longest = collections.get(2, (0, 0.0))
    longest = max((ms for _count, ms in collections.values()), default=0.0)
    return f"{full} full, the longest {full_longest:.1f} ms of CPU (of any {longest:.1f} ms)"


def histories(run):
    print("room histories (8 rooms, 16 KiB texts), the service started again:")
    user = run.restart_with_one_user()
    print(f"  none: service memory {run.resident_mib():.1f} MiB")
    for mib in (4, 32):
        run.fill_histories(user, mib)
        print(f"  {mib} MiB in all: service memory {run.resident_mib():.1f} MiB")
    run.read_first_pages(run.restart_with_one_user())
    print(f"  after a restart, every room's first page read: service memory "
          f"{run.resident_mib():.1f} MiB")


if __name__ == "__main__":
    main()
