"""The stock page over HTTPS with the service's own certificate: served for a number only with
that number's signature, over TLS alone, to a bounded number of connections, and signed with the
key the service was started with."""

import asyncio
import contextlib
import hashlib
import http.client
import os
import socket
import ssl
import tempfile
import unittest
import unittest.mock
import urllib.parse

from mireval import certificate, limits, stockpage
from mireval.server import Server
from servicefixture import WAIT, ServiceProcess

NUMBER = "13800138001"
OTHER = "13800138002"


def signature(number, key=stockpage.KEY):
    return hashlib.md5((number + key).encode()).hexdigest()


def path(**fields):
    return stockpage.STOCK_PATH + "?" + urllib.parse.urlencode(fields)


def fetch(address, port, cafile, target, method="GET", source=""):
    """(status, body) of one request over TLS, the certificate verified against cafile."""
    context = ssl.create_default_context(cafile=cafile)
    connection = http.client.HTTPSConnection(address, port, timeout=WAIT, context=context,
                                             source_address=(source, 0))
    try:
        connection.request(method, target)
        reply = connection.getresponse()
        return reply.status, reply.read()
    finally:
        connection.close()


class Handshake:
    """A TLS client on an open connection that takes its handshake a step at a time."""

    def __init__(self, connection, cafile):
        self._reader, self._writer = connection
        self._incoming, self._outgoing = ssl.MemoryBIO(), ssl.MemoryBIO()
        self._tls = ssl.create_default_context(cafile=cafile).wrap_bio(
            self._incoming, self._outgoing, server_hostname="127.0.0.1")

    async def _step(self, action):
        while True:
            try:
                result = action()
            except ssl.SSLWantReadError:
                await self._flush()
                data = await asyncio.wait_for(self._reader.read(65536), WAIT)
                if not data:
                    raise ConnectionError("closed in the handshake")
                self._incoming.write(data)
                continue
            await self._flush()
            return result

    async def _flush(self):
        self._writer.write(self._outgoing.read())
        await self._writer.drain()

    async def begin(self):
        """Sends the client's first handshake message, and waits until the server answered."""
        with contextlib.suppress(ssl.SSLWantReadError):
            self._tls.do_handshake()
        await self._flush()
        self._incoming.write(await asyncio.wait_for(self._reader.read(65536), WAIT))

    async def finish(self, target) -> bytes:
        """Ends the handshake, asks for target and returns the answer."""
        await self._step(self._tls.do_handshake)
        await self._step(lambda: self._tls.write(f"GET {target} HTTP/1.1\r\n\r\n".encode()))
        return await self._step(lambda: self._tls.read(65536))


class StockPageTest(unittest.IsolatedAsyncioTestCase):
    async def asyncSetUp(self):
        self.state = tempfile.TemporaryDirectory()
        self.server = Server("127.0.0.1", self.state.name)
        self.certificate, key = certificate.ensure(self.state.name, "127.0.0.1", lambda _: None)
        self.server.tls_context = certificate.server_context(self.certificate, key)
        self.page = await stockpage.start(self.server, "127.0.0.1", 0)
        self.port = self.page.sockets[0].getsockname()[1]

    async def asyncTearDown(self):
        self.page.close()
        await self.page.wait_closed()
        self.state.cleanup()

    async def get(self, target, method="GET", cafile=None, source=""):
        return await asyncio.get_running_loop().run_in_executor(
            None, fetch, "127.0.0.1", self.port, cafile or self.certificate, target, method,
            source)

    async def test_the_page_of_a_number_comes_only_with_that_numbers_signature(self):
        right = signature(NUMBER)
        cases = [
            ("its signature", path(username=NUMBER, s=right), 200),
            ("no signature", path(username=NUMBER), 403),
            ("an empty signature", path(username=NUMBER, s=""), 403),
            ("another user's signature", path(username=NUMBER, s=signature(OTHER)), 403),
            ("a signature made with another key", path(username=NUMBER, s=signature(NUMBER, "k")),
             403),
            ("its signature cut short", path(username=NUMBER, s=right[:-1]), 403),
            ("a wrong signature beside the right one",
             f"{stockpage.STOCK_PATH}?username={NUMBER}&s={signature(OTHER)}&s={right}", 403),
            ("no number", path(s=right), 400),
            ("a number that is no number", path(username=NUMBER + "<b>", s=right), 400),
            ("another path", "/stock/other.php?" + path(username=NUMBER, s=right).split("?")[1],
             404),
        ]
        for name, target, status in cases:
            with self.subTest(name):
                got, body = await self.get(target)
                self.assertEqual(got, status, body)
                self.assertEqual(NUMBER.encode() in body, status == 200, body)
        status, body = await self.get(path(username=NUMBER, s=right), "POST")
        self.assertEqual(status, 405)
        self.assertEqual(await self.get(path(username=NUMBER, s=right), "HEAD"), (200, b""))

    async def test_the_page_is_served_over_tls_alone_with_the_services_certificate(self):
        # A client trusting another certificate refuses the page's server.
        other = tempfile.TemporaryDirectory()
        self.addCleanup(other.cleanup)
        other_certificate, _ = certificate.ensure(other.name, "127.0.0.1", lambda _: None)
        with self.assertRaises(ssl.SSLCertVerificationError):
            await self.get(path(username=NUMBER, s=signature(NUMBER)), cafile=other_certificate)
        # A request in clear is taken for a broken handshake: no page.
        reader, writer = await asyncio.open_connection("127.0.0.1", self.port)
        writer.write(f"GET {path(username=NUMBER, s=signature(NUMBER))} HTTP/1.1\r\n\r\n"
                     .encode())
        try:
            rest = await asyncio.wait_for(reader.read(), WAIT)
        except ConnectionResetError:
            rest = b""
        self.assertNotIn(b"HTTP/", rest)
        writer.close()

    async def test_a_new_connection_takes_the_place_of_the_idle_one_least_far_along(self):
        opened = []

        async def connect(source):
            connection = await asyncio.open_connection("127.0.0.1", self.port,
                                                       local_addr=(source, 0))
            opened.append(connection)
            return connection

        async def closed(connection):
            try:
                return await asyncio.wait_for(connection[0].read(), WAIT) == b""
            except ConnectionResetError:
                return True

        async def served(source):
            status, _ = await self.get(path(username=NUMBER, s=signature(NUMBER)),
                                       source=source)
            return status == 200

        # Connections are bounded from their first moment here.
        spare = unittest.mock.patch.object(limits, "FIRST_BYTES_SECONDS", 0.0)
        spare.start()
        self.addCleanup(spare.stop)
        try:
            # A user over the bound of its address is served: the oldest idle one goes.
            idle = [await connect("127.0.0.1")
                    for _ in range(stockpage.CONNECTIONS_PER_ADDRESS)]
            self.assertTrue(await served("127.0.0.1"))
            self.assertTrue(await closed(idle[0]))
            # One in its handshake outlasts idle ones, older and newer, and then gets its page.
            handshake = Handshake(await connect("127.0.0.1"), self.certificate)
            await handshake.begin()
            newer = [await connect("127.0.0.1")
                     for _ in range(stockpage.CONNECTIONS_PER_ADDRESS)]
            for connection in idle[1:] + newer[:1]:
                self.assertTrue(await closed(connection))
            self.assertIn(b"200 OK", await handshake.finish(
                path(username=NUMBER, s=signature(NUMBER))))
            self.assertFalse(any(reader.at_eof() for reader, _ in newer[1:]))
            # Over the bound in all, the address holding the most makes room.
            with unittest.mock.patch.object(stockpage, "CONNECTIONS_IN_ALL", 5):
                others = [await connect("127.0.0.2") for _ in range(2)]
                self.assertTrue(await served("127.0.0.3"))
                self.assertTrue(await closed(newer[1]))
                self.assertFalse(any(reader.at_eof() for reader, _ in others))
            # A connection that never finishes its handshake is closed at the deadline.
            with unittest.mock.patch.object(stockpage, "HEAD_SECONDS", 0.2):
                self.assertTrue(await closed(await connect("127.0.0.4")))
        finally:
            for _, writer in opened:
                writer.close()

    async def test_an_oversized_request_head_gets_no_page(self):
        def send_oversized():
            context = ssl.create_default_context(cafile=self.certificate)
            with socket.create_connection(("127.0.0.1", self.port), timeout=WAIT) as raw:
                with context.wrap_socket(raw, server_hostname="127.0.0.1") as sock:
                    head = f"GET {path(username=NUMBER, s=signature(NUMBER))} HTTP/1.1\r\nX: "
                    try:
                        sock.sendall(head.encode() + b"a" * (2 * stockpage.MAX_REQUEST_BYTES))
                        return sock.recv(65536)
                    except (ConnectionError, ssl.SSLError):
                        return b""
        self.assertNotIn(b"HTTP/", await asyncio.get_running_loop().run_in_executor(
            None, send_oversized))


class StockPageKeyTest(unittest.TestCase):
    def test_the_service_signs_with_the_key_it_was_started_with(self):
        folder = tempfile.TemporaryDirectory()
        self.addCleanup(folder.cleanup)
        key_file = os.path.join(folder.name, "stock-page-key")
        with open(key_file, "w", encoding="ascii") as f:
            f.write("another key of the operator's\n")
        service = ServiceProcess("--stock-page-key-file", key_file)
        self.addCleanup(service.close)
        service.start()
        for key, status in ((stockpage.KEY, 403), ("another key of the operator's", 200)):
            with self.subTest(key=key):
                got, _ = fetch(service.address, stockpage.STOCK_PORT, service.certificate,
                               path(username=NUMBER, s=signature(NUMBER, key)))
                self.assertEqual(got, status)

    def test_a_key_file_without_a_key_stops_the_start(self):
        folder = tempfile.TemporaryDirectory()
        self.addCleanup(folder.cleanup)
        empty = os.path.join(folder.name, "empty")
        open(empty, "w").close()
        for key_file in (empty, os.path.join(folder.name, "missing")):
            with self.subTest(key_file=os.path.basename(key_file)):
                service = ServiceProcess("--stock-page-key-file", key_file)
                self.addCleanup(service.close)
                with self.assertRaises(RuntimeError) as raised:
                    service.start()
                self.assertIn("stock page key", str(raised.exception))


if __name__ == "__main__":
    unittest.main()
