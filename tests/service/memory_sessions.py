"""Logged-in sessions of one service in this process over in-memory transports, for tests that
drive the service stanza by stanza: header logins (acks on unless asked otherwise), what each
session was sent taken as parsed stanzas, the loop let run until what a stanza scheduled is
done."""

import asyncio
import tempfile
import unittest

from memory_transport import MemoryTransport
from mireval.server import Server
from mireval.session import Session
from mireval.xmlstream import parse_element

DOMAIN = "127.0.0.9"


class MemorySessions(unittest.IsolatedAsyncioTestCase):
    USERS = ()  # the accounts made first

    async def asyncSetUp(self):
        self.folder = tempfile.TemporaryDirectory()
        self.addCleanup(self.folder.cleanup)
        self.server = self.start()
        for user in self.USERS:
            self.server.accounts.create(user)

    def start(self):
        server = Server(DOMAIN, self.folder.name)
        server.log = lambda line: None
        return server

    async def log_in(self, user, acks=True, version=None):
        """A header login (acks on, as the program has them; version: the program's); what it
        was handed at once is in self.delivered."""
        session = Session(self.server)
        session.connection_made(MemoryTransport())
        if version is not None:
            session.client_version = version
        session.user = user
        if acks:
            session.turn_acks_on()
        session.bind("mv")
        await self.settle()  # the offline delivery that follows a login
        self.delivered = self.take(session)
        return session

    @staticmethod
    def take(session):
        """What session was sent since the last take."""
        written = session.transport.written.decode()
        session.transport.written = b""
        return list(parse_element(f"<s xmlns:stream='x'>{written}</s>")) if written else []

    @staticmethod
    def send(session, xml):
        session._on_element(parse_element(xml))

    @staticmethod
    async def settle():
        for _ in range(3):
            await asyncio.sleep(0)
