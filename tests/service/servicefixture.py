"""The local service as a process on a loopback address of its own, and a bare stream client
that takes STARTTLS, logs in with an SMS code and speaks raw frames. For the tests in this
folder."""

import fcntl
import os
import random
import socket
import ssl
import subprocess
import tempfile
import time

from mireval import certificate, rawframes, xmlstream

PYTHON = "/usr/bin/python3"
SERVICE = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "service",
                       "mireval_service.py")
XMPP_PORT = 5222
SIDE_CHANNEL_PORT = 33558
WAIT = 20  # seconds any awaited event may take on a loaded machine


def _can_bind(address, port, kind):
    with socket.socket(socket.AF_INET, kind) as probe:
        probe.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
        try:
            probe.bind((address, port))
        except OSError:
            return False
    return True


TLS_NS = "urn:ietf:params:xml:ns:xmpp-tls"


def stream_header(address, attrs=""):
    """The client's opening element for the service at address, with extra attributes."""
    return (f"<?xml version='1.0'?><stream:stream xmlns='jabber:client' "
            f"xmlns:stream='{xmlstream.STREAMS_NS}' to='{address}' version='1.0'{attrs}>")


def read_until(sock, text: bytes, seconds=WAIT) -> bytes:
    """What sock receives until it holds text (the connection closing first raises)."""
    received, deadline = b"", time.monotonic() + seconds
    while text not in received:
        sock.settimeout(max(deadline - time.monotonic(), 0.01))
        data = sock.recv(65536)
        if not data:
            raise ConnectionError(f"closed before {text!r}: {received!r}")
        received += data
    return received


def start_tls(sock, address, cafile):
    """Opens a stream on sock, takes STARTTLS and returns the TLS socket, its certificate
    verified against cafile for address (ssl.SSLCertVerificationError when it does not)."""
    sock.sendall(stream_header(address).encode())
    read_until(sock, b"</stream:features>")
    sock.sendall(f"<starttls xmlns='{TLS_NS}'/>".encode())
    read_until(sock, b"<proceed")
    context = ssl.create_default_context(cafile=cafile)
    return context.wrap_socket(sock, server_hostname=address)


def reserve_address():
    """(address, lock file) of a loopback address no other test holds (the same locks as the
    C++ fixtures take)."""
    for n in random.sample(range(2, 255), 253):
        lock = open(f"/tmp/mireval-loopback-{n}.lock", "a+")
        try:
            fcntl.flock(lock, fcntl.LOCK_EX | fcntl.LOCK_NB)
        except OSError:
            lock.close()
            continue
        address = f"127.0.0.{n}"
        if (_can_bind(address, XMPP_PORT, socket.SOCK_STREAM) and
                _can_bind(address, SIDE_CHANNEL_PORT, socket.SOCK_DGRAM)):
            return address, lock
        lock.close()
    raise RuntimeError("no free loopback address")


class ServiceProcess:
    """Started by start(), ended by kill() (SIGKILL: nothing is tidied up)."""

    def __init__(self, *extra_args):
        self.address, self._lock = reserve_address()
        self._folder = tempfile.TemporaryDirectory()
        self.state = self._folder.name
        self.extra_args = list(extra_args)
        self.process = None
        self._log = open(os.path.join(self.state, "service.log"), "ab")

    def jid(self, phone):
        return f"{phone}@{self.address}"

    @property
    def certificate(self):
        """The certificate the service made for its address (once started)."""
        return certificate.paths(self.state, self.address)[0]

    def start(self):
        self.process = subprocess.Popen(
            [PYTHON, SERVICE, "--address", self.address, "--state", self.state,
             *self.extra_args], stdout=self._log, stderr=subprocess.STDOUT)
        deadline = time.monotonic() + WAIT
        while time.monotonic() < deadline:
            if self.process.poll() is not None:
                raise RuntimeError(f"the service ended at its start:\n{self.log()}")
            try:
                socket.create_connection((self.address, XMPP_PORT), timeout=1).close()
                return
            except OSError:
                time.sleep(0.02)
        raise RuntimeError(f"the service does not listen:\n{self.log()}")

    def kill(self):
        if self.process is not None and self.process.poll() is None:
            self.process.kill()
            self.process.wait()

    def restart(self):
        self.kill()
        self.start()

    def close(self):
        self.kill()
        self._log.close()
        self._folder.cleanup()
        self._lock.close()

    def log(self) -> str:
        with open(os.path.join(self.state, "service.log"), encoding="utf-8",
                  errors="replace") as f:
            return f.read()

    def admin(self, *args, stdin=""):
        done = subprocess.run([PYTHON, SERVICE, "--state", self.state, *args], input=stdin,
                              capture_output=True, text=True, check=True)
        return done.stdout

    def add_account(self, phone):
        self.admin("--add-account", phone, stdin="secret\n")

    def login(self, phone):
        return StreamClient(self.address, phone, self.admin("--issue-code", phone).strip(),
                            self.certificate)


class StreamClient:
    """One logged-in stream over TLS (trusting the certificate file cafile). Stanzas that arrive
    are kept with the raw block that came framed behind them (or None) until a test takes
    them."""

    def __init__(self, address, phone, code, cafile):
        self.phone = phone
        self.inbox = []
        self._header = None
        self._splitter = rawframes.FrameSplitter()
        self._parser = xmlstream.StreamParser(self._opened, self.inbox.append, lambda: None)
        self._ids = 0
        self.sock = start_tls(socket.create_connection((address, XMPP_PORT), timeout=WAIT),
                              address, cafile)
        self.send(stream_header(address, f" p='{phone}' c=' ' pd='{code}'"))
        self._receive_until(lambda: self._header is not None)
        if self._header.get("a") != "1":
            raise RuntimeError(f"login of {phone} refused: {self._header}")

    def _opened(self, _name, attrs):
        self._header = attrs

    def close(self):
        self.sock.close()

    def send(self, text: str):
        self.sock.sendall(text.encode("utf-8"))

    def send_frame(self, stanza: str, data: bytes):
        self.sock.sendall(rawframes.frame(stanza, data))

    def next_id(self, prefix="t"):
        self._ids += 1
        return f"{prefix}{self._ids}"

    def _receive_until(self, done):
        deadline = time.monotonic() + WAIT
        while not done():
            self.sock.settimeout(max(deadline - time.monotonic(), 0.01))
            data = self.sock.recv(1 << 16)
            if not data:
                raise ConnectionError(f"the service closed the stream of {self.phone}")
            for text, block in self._splitter.feed(data):
                before = len(self.inbox)
                self._parser.feed(text)
                if block is not None:
                    if len(self.inbox) == before:
                        raise AssertionError("a raw block without its stanza")
                    self.inbox[-1] = (self.inbox[-1], block)
            self.inbox[:] = [s if isinstance(s, tuple) else (s, None) for s in self.inbox]

    def take(self, match):
        """The first (stanza, block) that match(stanza) accepts, waiting up to WAIT seconds."""
        found = []

        def look():
            for n, (stanza, _block) in enumerate(self.inbox):
                if match(stanza):
                    found.append(self.inbox.pop(n))
                    return True
            return False

        self._receive_until(look)
        return found[0]

    def answer(self, iq_id):
        return self.take(lambda s: s.tag == "iq" and s.get("id") == iq_id)

    def iq(self, kind, to, payload: str, frame_data=None):
        """Sends an IQ (framed with data when given) and waits for its answer."""
        iq_id = self.next_id()
        to_attr = f" to='{to}'" if to else ""
        stanza = f"<iq type='{kind}' id='{iq_id}'{to_attr}>{payload}</iq>"
        if frame_data is None:
            self.send(stanza)
        else:
            self.send_frame(stanza, frame_data)
        return self.answer(iq_id)
