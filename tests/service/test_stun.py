"""The service's STUN responder: Binding Requests answered byte for byte with the sender's
address, anything else unanswered, over a real socket on loopback.
Run: PYTHONPATH=service /usr/bin/python3 -m unittest discover -s tests/service"""

import asyncio
import socket
import unittest

from mireval import stun

TRANSACTION = bytes([1, 2, 3]) + bytes(13)
REQUEST = bytes.fromhex("0001 0000") + TRANSACTION


def response_for(client_port: int, responder_port: int) -> bytes:
    """The expected answer on 127.0.0.1: MAPPED-ADDRESS then SOURCE-ADDRESS."""
    return (bytes.fromhex("0101 0018") + TRANSACTION +
            bytes.fromhex("0001 0008 0001") + client_port.to_bytes(2, "big") +
            bytes.fromhex("7f000001") +
            bytes.fromhex("0004 0008 0001") + responder_port.to_bytes(2, "big") +
            bytes.fromhex("7f000001"))


class BindingResponseTest(unittest.TestCase):
    def test_requests_and_their_answers(self):
        sender, own = ("192.168.1.2", 13570), ("10.0.0.1", 3478)
        answer = (bytes.fromhex("0101 0018") + TRANSACTION +
                  bytes.fromhex("0001 0008 0001 3502 c0a80102") +
                  bytes.fromhex("0004 0008 0001 0d96 0a000001"))
        with_attribute = bytes.fromhex("0001 0008") + TRANSACTION + bytes.fromhex("0003 0004 00000000")
        cases = [
            ("binding request", REQUEST, answer),
            ("request with a change-request attribute", with_attribute,
             bytes.fromhex("0101 0018") + TRANSACTION + answer[20:]),
            ("short header", REQUEST[:19], None),
            ("trailing byte", REQUEST + b"\0", None),
            ("length too long", bytes.fromhex("0001 0004") + TRANSACTION, None),
            ("binding response", bytes.fromhex("0101 0000") + TRANSACTION, None),
            ("empty", b"", None),
        ]
        for name, request, expected in cases:
            with self.subTest(name):
                self.assertEqual(stun.binding_response(request, sender, own), expected)

    def test_an_ipv6_sender_gets_no_answer(self):
        self.assertIsNone(stun.binding_response(REQUEST, ("::1", 5000, 0, 0), ("10.0.0.1", 3478)))


class ResponderTest(unittest.IsolatedAsyncioTestCase):
    async def asyncSetUp(self):
        self.responder = await stun.start("127.0.0.1", 0)
        self.port = self.responder.get_extra_info("sockname")[1]
        self.client = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)
        self.client.bind(("127.0.0.1", 0))
        self.client.setblocking(False)

    async def asyncTearDown(self):
        self.client.close()
        self.responder.close()

    async def exchange(self, request: bytes) -> bytes:
        loop = asyncio.get_running_loop()
        await loop.sock_sendto(self.client, request, ("127.0.0.1", self.port))
        return await asyncio.wait_for(loop.sock_recv(self.client, 1024), 10)

    async def test_answers_a_binding_request_with_the_senders_address(self):
        reply = await self.exchange(REQUEST)
        self.assertEqual(reply, response_for(self.client.getsockname()[1], self.port))

    async def test_other_datagrams_go_unanswered(self):
        # Broken requests first, each with a transaction id of its own, then a good one: the
        # first answer that arrives is the good one's.
        loop = asyncio.get_running_loop()
        for number, broken in enumerate([REQUEST[:19], REQUEST + b"\0",
                                         bytes.fromhex("0101 0000") + TRANSACTION]):
            marked = broken[:4] + bytes([0xEE, number]) + broken[6:]
            await loop.sock_sendto(self.client, marked, ("127.0.0.1", self.port))
        reply = await self.exchange(REQUEST)
        self.assertEqual(reply, response_for(self.client.getsockname()[1], self.port))

if __name__ == "__main__":
    unittest.main()
