"""The service's own certificate and STARTTLS: the certificate is made at the first start for the
address served, its key is its owner's alone, a client trusting that certificate file verifies
the service by its address, no login is read before TLS, and nothing a client sends behind
<starttls/> is read. A logged-in connection holds little of the service's memory, and what
clients send at once arrives whole."""

import base64
import os
import socket
import ssl
import stat
import threading
import unittest

from mireval.accounts import AccountStore
from servicefixture import (SASL_NS, TLS_NS, WAIT, XMPP_PORT, ServiceProcess, ServiceThread,
                            StreamClient, read_until, start_tls, stream_header)

PHONE = "13800000021"
CONNECTIONS = 100
CONNECTION_KIB = 64  # the most of the service's memory a logged-in TLS connection may hold


class CertificateTest(unittest.TestCase):
    def setUp(self):
        self.service = ServiceProcess()
        self.addCleanup(self.service.close)
        self.service.start()

    def connect(self):
        sock = socket.create_connection((self.service.address, XMPP_PORT), timeout=WAIT)
        self.addCleanup(sock.close)
        return sock

    def test_the_first_start_makes_a_certificate_of_the_address_that_later_starts_keep(self):
        certificate = self.service.certificate
        key = certificate[:-len(".pem")] + ".key"
        self.assertEqual(stat.S_IMODE(os.stat(key).st_mode), 0o600)
        self.assertEqual(stat.S_IMODE(os.stat(os.path.dirname(key)).st_mode), 0o700)
        with open(certificate, "rb") as f:
            made = f.read()
        with start_tls(self.connect(), self.service.address, certificate) as secured:
            self.assertEqual(secured.getpeercert()["subjectAltName"][0],
                             ("IP Address", self.service.address))

        self.service.restart()
        with open(certificate, "rb") as f:
            self.assertEqual(f.read(), made)
        start_tls(self.connect(), self.service.address, certificate).close()

    def test_a_client_trusting_another_certificate_refuses_the_service(self):
        other = ServiceProcess()
        self.addCleanup(other.close)
        other.start()
        with self.assertRaises(ssl.SSLCertVerificationError):
            start_tls(self.connect(), self.service.address, other.certificate)

    def test_no_login_is_read_in_clear(self):
        code = self.service.admin("--issue-code", PHONE).strip()
        first = base64.b64encode(f"n,,n={PHONE},r=abcdefgh".encode()).decode()
        header = stream_header(self.service.address)
        cases = (
            ("a code in the header",
             stream_header(self.service.address,
                           f" p='{PHONE}' c='0000' t='ios' m='d' v='2.1.0' pd='{code}'"),
             b"</stream:features>"),
            ("SASL", header + f"<auth xmlns='{SASL_NS}' mechanism='SCRAM-SHA-1'>{first}</auth>",
             b"policy-violation"),
            ("a code request", header + f"<iq type='get' id='c'><a xmlns='x:g:a' p='{PHONE}' "
             "i='d'/></iq>", b"policy-violation"),
            ("a registration", header + "<iq type='set' id='r'><query xmlns='jabber:iq:register'>"
             f"<username>{PHONE}</username><password>chosen</password></query></iq>",
             b"policy-violation"),
        )
        for what, sent, answer_ends in cases:
            with self.subTest(what):
                sock = self.connect()
                sock.sendall(sent.encode())
                answer = read_until(sock, answer_ends)
                self.assertIn(f"<starttls xmlns='{TLS_NS}'><required/></starttls>".encode(),
                              answer)
                self.assertNotIn(b" a='1'", answer)
                self.assertNotIn(b"<challenge", answer)
        self.assertEqual(self.service.log().count(f"SMS code for {PHONE}"), 0)
        # The code that crossed in clear was never taken: over TLS it still logs in.
        StreamClient(self.service.address, PHONE, code, self.service.certificate).close()

    def test_what_follows_starttls_before_the_handshake_is_never_read(self):
        sock = self.connect()
        sock.sendall(stream_header(self.service.address).encode())
        read_until(sock, b"</stream:features>")
        # A login pushed in behind the request, in clear, as an attacker on the way would.
        sock.sendall(f"<starttls xmlns='{TLS_NS}'/><iq type='get' id='q'>"
                     f"<query xmlns='jabber:iq:register'/></iq>".encode())
        answered = read_until(sock, b"<proceed")
        sock.settimeout(WAIT)
        while True:
            data = sock.recv(65536)
            if not data:
                break
            answered += data
        self.assertNotIn(b"<iq", answered)
        self.assertIn("it sent more behind <starttls/>", self.service.log())


class HandshakeAfterAGivenUpTurnTest(unittest.TestCase):
    def test_starttls_handled_in_a_later_turn_of_the_loop_still_shakes_hands(self):
        # Each piece of input in a turn of its own: the request comes in a later turn.
        service = ServiceProcess(lowered={"limits.INPUT_TURN_SECONDS": 0.0})
        self.addCleanup(service.close)
        service.start()
        sock = socket.create_connection((service.address, XMPP_PORT), timeout=WAIT)
        self.addCleanup(sock.close)
        sock.sendall(stream_header(service.address).encode())
        read_until(sock, b"</stream:features>")
        sock.sendall(b" " * 4096 + f"<starttls xmlns='{TLS_NS}'/>".encode())
        read_until(sock, b"<proceed")
        context = ssl.create_default_context(cafile=service.certificate)
        context.wrap_socket(sock, server_hostname=service.address).close()


class LoggedInConnectionsTest(unittest.TestCase):
    def setUp(self):
        self.service = ServiceProcess()
        self.addCleanup(self.service.close)
        self.service.start()

    def log_in(self, phones):
        store = AccountStore(self.service.state)
        try:
            codes = [(phone, store.issue_code(phone)) for phone in phones]
        finally:
            store.close()
        clients = []
        for phone, code in codes:
            clients.append(StreamClient(self.service.address, phone, code,
                                        self.service.certificate))
            self.addCleanup(clients[-1].close)
        return clients

    def resident_kib(self) -> int:
        with open(f"/proc/{self.service.process.pid}/status") as f:
            return next(int(line.split()[1]) for line in f if line.startswith("VmRSS:"))

    def test_each_logged_in_connection_holds_little_of_the_services_memory(self):
        # The first logins pay for what the service makes once (its TLS state, caches).
        self.log_in([f"1380001{n:04d}" for n in range(10)])
        before = self.resident_kib()
        self.log_in([f"1380002{n:04d}" for n in range(CONNECTIONS)])
        per_connection = (self.resident_kib() - before) / CONNECTIONS
        self.assertLess(per_connection, CONNECTION_KIB)

    def test_long_stanzas_that_clients_send_at_the_same_time_arrive_whole(self):
        clients = self.log_in(["13800030001", "13800030002", "13800030003"])
        bodies = {client.phone: str(n) * 150_000 for n, client in enumerate(clients)}

        def send_to_next(n):
            receiver = clients[(n + 1) % len(clients)]
            clients[n].send(f"<message type='chat' to='{self.service.jid(receiver.phone)}' "
                            f"id='m{n}'><body>{bodies[clients[n].phone]}</body></message>")
        senders = [threading.Thread(target=send_to_next, args=(n,)) for n in range(len(clients))]
        for sender in senders:
            sender.start()
        for sender in senders:
            sender.join()
        for n, client in enumerate(clients):
            sender = clients[n - 1]
            message, _ = client.take(lambda s: s.tag == "message" and s.get("type") == "chat")
            self.assertEqual(message.get("from").split("/")[0], self.service.jid(sender.phone))
            self.assertTrue(message.findtext("body") == bodies[sender.phone],
                            f"the text from {sender.phone} arrived changed")


class SmallWritesTest(unittest.TestCase):
    def test_the_service_sends_a_small_answer_without_waiting_for_the_last_to_be_acknowledged(self):
        # Otherwise a receipt written right after a stream ack waits for the client's delayed
        # TCP ack (40 ms on Linux): one text at a time crawls at twenty a second.
        service = ServiceThread()
        self.addCleanup(service.close)
        client = service.login("13800000051")
        self.addCleanup(client.close)
        jid = f"13800000051@{service.address}"
        nodelay = service.call(lambda: service.server.sessions[jid].transport.get_extra_info(
            "socket").getsockopt(socket.IPPROTO_TCP, socket.TCP_NODELAY))
        self.assertTrue(nodelay, "the connection holds small writes back (Nagle)")


if __name__ == "__main__":
    unittest.main()
