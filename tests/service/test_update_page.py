"""The service's update page over HTTP on loopback, with the version the administrator
announced. Run: PYTHONPATH=service /usr/bin/python3 -m unittest discover -s tests/service"""

import asyncio
import os
import tempfile
import unittest
import unittest.mock
import urllib.error
import urllib.request

from mireval import jsonstore, limits, updatepage
from mireval.server import Server


def fetch(url: str, method: str = "GET"):
    """(status, body) of one request."""
    request = urllib.request.Request(url, method=method)
    try:
        with urllib.request.urlopen(request, timeout=10) as reply:
            return reply.status, reply.read()
    except urllib.error.HTTPError as error:
        return error.code, error.read()


class UpdatePageTest(unittest.IsolatedAsyncioTestCase):
    async def asyncSetUp(self):
        self.state = tempfile.TemporaryDirectory()
        self.server = Server("127.0.0.1", self.state.name)
        self.page = await updatepage.start(self.server, "127.0.0.1", 0)
        port = self.page.sockets[0].getsockname()[1]
        self.base = f"http://127.0.0.1:{port}"

    async def asyncTearDown(self):
        self.page.close()
        await self.page.wait_closed()
        self.state.cleanup()

    def announce(self, version, force, text):
        jsonstore.write_atomically(os.path.join(self.state.name, "version.json"),
                                   {"n": version, "f": force, "d": text})

    async def get(self, path, method="GET"):
        return await asyncio.get_running_loop().run_in_executor(None, fetch, self.base + path,
                                                                method)

    async def test_page_follows_the_announced_version(self):
        self.assertEqual((await self.get("/update"))[0], 404)
        cases = [
            (("2.10", "1", "Please update, now"), "{update-ios:1,2.10,Please update, now}"),
            (("2.9", "0", ""), "{update-ios:0,2.9,}"),
            (("3.0", "yes", "x"), "{update-ios:0,3.0,x}"),
        ]
        for hint, page in cases:
            with self.subTest(hint=hint):
                self.announce(*hint)
                self.assertEqual(await self.get("/update"), (200, page.encode("utf-8")))
                self.assertEqual(await self.get("/update?client=2.1.0"),
                                 (200, page.encode("utf-8")))

    async def test_client_reads_flag_and_version_from_the_page(self):
        # As clients read it: blanks removed, the rest after the prefix split at ",".
        self.announce("2.10", "1", "Neue Version, bitte")
        status, body = await self.get("/update")
        self.assertEqual(status, 200)
        text = "".join(body.decode("utf-8").split())
        self.assertTrue(text.startswith("{update-ios:"))
        parts = text[len("{update-ios:"):].split(",")
        self.assertEqual(parts[:2], ["1", "2.10"])

    async def test_other_requests_are_refused(self):
        self.announce("2.1", "0", "")
        self.assertEqual((await self.get("/other"))[0], 404)
        self.assertEqual((await self.get("/update", "POST"))[0], 405)
        self.assertEqual(await self.get("/update", "HEAD"), (200, b""))
        reader, writer = await asyncio.open_connection(
            "127.0.0.1", self.page.sockets[0].getsockname()[1])
        writer.write(b"nonsense\r\n\r\n")
        self.assertTrue((await reader.read()).startswith(b"HTTP/1.1 400 "))
        writer.close()

    async def test_an_oversized_request_head_is_dropped(self):
        reader, writer = await asyncio.open_connection(
            "127.0.0.1", self.page.sockets[0].getsockname()[1])
        writer.write(b"GET /update HTTP/1.1\r\nX: " + b"a" * (2 * updatepage.MAX_REQUEST_BYTES))
        try:
            rest = await asyncio.wait_for(reader.read(), 10)
        except ConnectionResetError:  # closed with our bytes unread: also no answer
            rest = b""
        self.assertEqual(rest, b"")
        writer.close()

    async def test_a_new_connection_takes_the_place_of_the_idle_one_least_far_along(self):
        port = self.page.sockets[0].getsockname()[1]
        self.announce("2.1", "0", "")
        opened = []

        async def connect(source):
            connection = await asyncio.open_connection("127.0.0.1", port,
                                                       local_addr=(source, 0))
            opened.append(connection)
            return connection

        async def closed(connection):
            return await asyncio.wait_for(connection[0].read(), 10) == b""

        async def page(connection, sent=b""):
            connection[1].write(b"GET /update HTTP/1.1\r\n\r\n"[len(sent):])
            return (await asyncio.wait_for(connection[0].read(), 10)).endswith(
                b"{update-ios:0,2.1,}")

        # Connections are bounded from their first moment here.
        spare = unittest.mock.patch.object(limits, "FIRST_BYTES_SECONDS", 0.0)
        spare.start()
        self.addCleanup(spare.stop)
        try:
            # A user's connection over the bound of its address is answered: the oldest idle
            # one goes.
            idle = [await connect("127.0.0.1")
                    for _ in range(updatepage.CONNECTIONS_PER_ADDRESS)]
            self.assertTrue(await page(await connect("127.0.0.1")))
            self.assertTrue(await closed(idle[0]))
            # One that sent part of its head outlasts idle ones, older and newer.
            started = await connect("127.0.0.1")
            started[1].write(b"GET /upd")
            await asyncio.sleep(0.2)
            newer = [await connect("127.0.0.1")
                     for _ in range(updatepage.CONNECTIONS_PER_ADDRESS)]
            for connection in idle[1:] + newer[:1]:
                self.assertTrue(await closed(connection))
            self.assertTrue(await page(started, b"GET /upd"))
            self.assertFalse(any(reader.at_eof() for reader, _ in newer[1:]))
            # Over the bound in all, the address holding the most makes room.
            with unittest.mock.patch.object(updatepage, "CONNECTIONS_IN_ALL", 5):
                others = [await connect("127.0.0.2") for _ in range(2)]
                self.assertTrue(await page(await connect("127.0.0.3")))
                self.assertTrue(await closed(newer[1]))
                self.assertFalse(any(reader.at_eof() for reader, _ in others))
            # An idle connection is closed when its head is overdue.
            with unittest.mock.patch.object(updatepage, "HEAD_SECONDS", 0.2):
                self.assertTrue(await closed(await connect("127.0.0.4")))
        finally:
            for _, writer in opened:
                writer.close()


if __name__ == "__main__":
    unittest.main()
