"""The service's update page over HTTP on loopback, with the version the administrator
announced. Run: PYTHONPATH=service /usr/bin/python3 -m unittest discover -s tests/service"""

import asyncio
import os
import tempfile
import unittest
import unittest.mock
import urllib.error
import urllib.request

from mireval import jsonstore, updatepage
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

    async def test_idle_connections_are_bounded_and_the_page_still_answers_others(self):
        port = self.page.sockets[0].getsockname()[1]
        self.announce("2.1", "0", "")

        async def connect(source):
            return await asyncio.open_connection("127.0.0.1", port, local_addr=(source, 0))
        idle = []
        for source in ("127.0.0.1", "127.0.0.2"):
            for _ in range(updatepage.CONNECTIONS_PER_ADDRESS):
                idle.append(await connect(source))
            # The one over the bound is closed at once; the others wait for their heads.
            reader, writer = await connect(source)
            self.assertEqual(await asyncio.wait_for(reader.read(), 10), b"", source)
            writer.close()
        with unittest.mock.patch.object(updatepage, "CONNECTIONS_IN_ALL", len(idle)):
            reader, writer = await connect("127.0.0.3")
            self.assertEqual(await asyncio.wait_for(reader.read(), 10), b"")
            writer.close()
        self.assertFalse(any(reader.at_eof() for reader, _ in idle))
        reader, writer = await connect("127.0.0.3")
        writer.write(b"GET /update HTTP/1.1\r\n\r\n")
        self.assertTrue((await asyncio.wait_for(reader.read(), 10)).endswith(
            b"{update-ios:0,2.1,}"))
        for _, writer in idle + [(reader, writer)]:
            writer.close()

if __name__ == "__main__":
    unittest.main()
