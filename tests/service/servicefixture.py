"""The local service as a process on a loopback address of its own (or in this process, its loop
on a thread), a bare stream client that takes STARTTLS, logs in with an SMS code and speaks raw
frames, and one that tries SCRAM password logins. For the tests in this folder."""

import asyncio
import base64
import fcntl
import hashlib
import hmac
import os
import random
import resource
import select
import shutil
import socket
import ssl
import subprocess
import tempfile
import threading
import time

from mireval import certificate, rawframes, xmlstream
from mireval.server import Server

PYTHON = "/usr/bin/python3"
SERVICE = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "service",
                       "mireval_service.py")
XMPP_PORT = 5222
SIDE_CHANNEL_PORT = 33558
WAIT = 20  # seconds any awaited event may take on a loaded machine
SASL_NS = "urn:ietf:params:xml:ns:xmpp-sasl"
TLS_NS = "urn:ietf:params:xml:ns:xmpp-tls"


def _can_bind(address, port, kind):
    with socket.socket(socket.AF_INET, kind) as probe:
        probe.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
        try:
            probe.bind((address, port))
        except OSError:
            return False
    return True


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

    def __init__(self, *extra_args, descriptors=None, lowered=None):
        """descriptors: the service's limit of open descriptors, when not this process's;
        lowered: {"module.NAME": value} of the service's limits set lower for a test."""
        self.lowered = dict(lowered or {})
        self.user = None  # the user id the service runs as, when not this process's
        self.program = SERVICE
        self._code_copy = None
        self.address, self._lock = reserve_address()
        self._folder = tempfile.TemporaryDirectory()
        self.state = self._folder.name
        self.extra_args = list(extra_args)
        self.descriptors = descriptors
        self.process = None
        self._log = open(os.path.join(self.state, "service.log"), "ab")

    def jid(self, phone):
        return f"{phone}@{self.address}"

    @property
    def certificate(self):
        """The certificate the service made for its address (once started)."""
        return certificate.paths(self.state, self.address)[0]

    def start(self):
        """Starts the service and waits until it says it listens (no connection is made to
        find out, so none counts against its limits)."""
        limit = self.descriptors
        self._log.flush()
        logged_before = os.path.getsize(os.path.join(self.state, "service.log"))
        self.process = subprocess.Popen(
            [*self._runner(), "--address", self.address, "--state", self.state,
             *self.extra_args], stdout=self._log, stderr=subprocess.STDOUT,
            user=self.user, group=self.user, extra_groups=None if self.user is None else [],
            preexec_fn=None if limit is None else
            lambda: resource.setrlimit(resource.RLIMIT_NOFILE, (limit, limit)))
        deadline = time.monotonic() + WAIT
        while time.monotonic() < deadline:
            if self.process.poll() is not None:
                raise RuntimeError(f"the service ended at its start:\n{self.log()}")
            with open(os.path.join(self.state, "service.log"), "rb") as f:
                f.seek(logged_before)
                if b"listening on" in f.read():
                    return
            time.sleep(0.02)
        raise RuntimeError(f"the service does not listen:\n{self.log()}")

    def run_as(self, user):
        """Runs the service as another user, from a copy of its code that user may read: the
        checkout may lie in a folder only its owner may enter."""
        self.user = user
        self._code_copy = tempfile.TemporaryDirectory()
        code = os.path.join(self._code_copy.name, "service")
        shutil.copytree(os.path.dirname(os.path.abspath(SERVICE)), code,
                        ignore=shutil.ignore_patterns("__pycache__"))
        for folder, _folders, files in os.walk(self._code_copy.name):
            os.chmod(folder, 0o755)
            for name in files:
                os.chmod(os.path.join(folder, name), 0o644)
        self.program = os.path.join(code, os.path.basename(SERVICE))

    def _runner(self) -> list:
        """The command that runs the service, its limits lowered first where asked."""
        if not self.lowered:
            return [PYTHON, self.program]
        lowering = "; ".join(f"importlib.import_module('mireval.{name.rpartition('.')[0]}')."
                             f"{name.rpartition('.')[2]} = {value!r}"
                             for name, value in self.lowered.items())
        return [PYTHON, "-c", f"import importlib, runpy, sys; "
                f"sys.path.insert(0, {os.path.dirname(self.program)!r}); "
                f"{lowering}; sys.argv[0] = {self.program!r}; "
                f"runpy.run_path({self.program!r}, run_name='__main__')"]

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
        if self._code_copy is not None:
            self._code_copy.cleanup()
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
        try:
            self.send(stream_header(address, f" p='{phone}' c=' ' pd='{code}'"))
            self._receive_until(lambda: self._header is not None)
            if self._header.get("a") != "1":
                raise RuntimeError(f"login of {phone} refused: {self._header}")
        except BaseException:
            self.sock.close()
            raise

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


class ServiceThread:
    """The service in this process, on a loopback address of its own, its loop on a thread, so
    that a test can look at its connections."""

    def __init__(self, phones=(), password=""):
        """phones: accounts made first, each with that password."""
        self.address, self._lock = reserve_address()
        self._folder = tempfile.TemporaryDirectory()
        self.server = Server(self.address, self._folder.name)
        self.logged = []
        self.server.log = self.logged.append
        for phone in phones:
            self.server.accounts.set_password(phone, password)
        self.loop = asyncio.new_event_loop()
        self._serving = None
        self._thread = threading.Thread(target=self._run, daemon=True)
        self._thread.start()
        deadline = time.monotonic() + WAIT
        while not getattr(self.server, "stock_page", None):
            if time.monotonic() > deadline or not self._thread.is_alive():
                raise RuntimeError(f"the service did not start: {self.logged}")
            time.sleep(0.01)

    def _run(self):
        asyncio.set_event_loop(self.loop)
        self._serving = self.loop.create_task(self.server.serve())
        try:
            self.loop.run_until_complete(self._serving)
        except asyncio.CancelledError:
            pass

    def call(self, fn):
        """fn() run on the service's loop; its result (what it raised is raised here)."""
        done = threading.Event()
        result = []

        def run():
            try:
                result.append((fn(), None))
            except Exception as error:  # handed to the caller
                result.append((None, error))
            done.set()
        self.loop.call_soon_threadsafe(run)
        if not done.wait(WAIT):
            raise TimeoutError("the service's loop does not answer")
        value, error = result[0]
        if error is not None:
            raise error
        return value

    def close(self):
        def stop():
            for endpoint in (self.server.side_channel, self.server.stun, self.server.update_page,
                             self.server.stock_page):
                endpoint.close()
            for session in list(self.server.sessions.values()):
                session.abort()
            self._serving.cancel()
        self.loop.call_soon_threadsafe(stop)
        self._thread.join(WAIT)
        self.loop.close()
        self._folder.cleanup()
        self._lock.close()

    @property
    def certificate(self):
        """The certificate the service made for its address."""
        return certificate.paths(self._folder.name, self.address)[0]

    def login(self, phone):
        return StreamClient(self.address, phone, self.server.accounts.issue_code(phone),
                            self.certificate)


def connect(address, source=""):
    """A TCP connection to the service's XMPP port from source (an address of this machine)."""
    sock = socket.socket(socket.AF_INET, socket.SOCK_STREAM)
    sock.bind((source, 0))
    sock.settimeout(WAIT)
    sock.connect((address, XMPP_PORT))
    return sock


def wait_ended(socks, count, seconds):
    """The connections of socks that the service ended, once count of them are or seconds
    passed (what the service sends on them is read and dropped)."""
    ended, deadline = set(), time.monotonic() + seconds
    while len(ended) < count and time.monotonic() < deadline:
        readable, _, _ = select.select([s for s in socks if s not in ended], [], [], 0.05)
        for sock in readable:
            try:
                if not sock.recv(65536):
                    ended.add(sock)
            except ConnectionError:
                ended.add(sock)
    return ended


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


class PasswordLogin:
    """One connection that tries SCRAM-SHA-1 logins over TLS, as a client without an SMS code
    does: from source, its stream opened with attrs (login attributes, a device key)."""

    def __init__(self, service, source="", attrs=""):
        self._address = service.address
        self.sock = start_tls(connect(service.address, source), service.address,
                              service.certificate)
        self.stanzas = []
        self.header = {}  # the attributes of the service's latest stream header
        self._new_parser()
        self.sock.sendall(stream_header(service.address, attrs).encode())
        self._read_until(lambda: any(s.tag == "stream:features" for s in self.stanzas))

    def _new_parser(self):
        self._parser = xmlstream.StreamParser(lambda _name, attrs: self.header.update(attrs),
                                              self.stanzas.append, lambda: None)

    def _read_until(self, done):
        """False when the stream ended first."""
        deadline = time.monotonic() + WAIT
        while not done():
            self.sock.settimeout(max(deadline - time.monotonic(), 0.01))
            try:
                data = self.sock.recv(65536)
            except ConnectionError:
                return False
            if not data:
                return False
            self._parser.feed(data)
        return True

    def _send(self, text):
        try:
            self.sock.sendall(text.encode())
            return True
        except ConnectionError:
            return False

    def _next(self):
        """The next SASL answer, or None when the stream ended first."""
        self.stanzas.clear()
        found = self._read_until(lambda: any(s.get("xmlns") == SASL_NS for s in self.stanzas))
        return next(s for s in self.stanzas if s.get("xmlns") == SASL_NS) if found else None

    def attempt(self, phone, password):
        """'success', the failure's condition, or None when the stream ended."""
        nonce = base64.b64encode(os.urandom(12)).decode()
        first_bare = f"n={phone},r={nonce}"
        if not self._send(f"<auth xmlns='{SASL_NS}' mechanism='SCRAM-SHA-1'>"
                          f"{base64.b64encode(('n,,' + first_bare).encode()).decode()}</auth>"):
            return None
        answer = self._next()
        if answer is None or answer.tag != "challenge":
            return None if answer is None else answer[0].tag
        server_first = base64.b64decode(answer.text).decode()
        fields = dict(part.split("=", 1) for part in server_first.split(","))
        salted = hashlib.pbkdf2_hmac("sha1", password.encode(), base64.b64decode(fields["s"]),
                                     int(fields["i"]))
        client_key = hmac.new(salted, b"Client Key", hashlib.sha1).digest()
        without_proof = f"c=biws,r={fields['r']}"
        message = ",".join((first_bare, server_first, without_proof)).encode()
        signature = hmac.new(hashlib.sha1(client_key).digest(), message, hashlib.sha1).digest()
        proof = base64.b64encode(bytes(a ^ b for a, b in zip(client_key, signature))).decode()
        final = base64.b64encode(f"{without_proof},p={proof}".encode()).decode()
        if not self._send(f"<response xmlns='{SASL_NS}'>{final}</response>"):
            return None
        answer = self._next()
        if answer is None:
            return None
        if answer.tag != "success":
            return answer[0].tag
        # The stream opens again, and the service's header may hand the device a key.
        self.header.clear()
        self._new_parser()
        self._send(stream_header(self._address))
        self._read_until(lambda: bool(self.header))
        return "success"

    def close(self):
        self.sock.close()
