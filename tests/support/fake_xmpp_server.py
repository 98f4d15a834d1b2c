#!/usr/bin/python3
"""A stand-in for a server on a service's address, for the login tests: it answers a client's
login as it is told to (STARTTLS or none, with which certificate, which SASL mechanisms, which
SCRAM iteration count) and records everything the client sends, so that a test can say what
reached whoever listens on that address.

    fake_xmpp_server.py --address A --record FOLDER [--certificate CERT --key KEY]
                        [--mechanisms "SCRAM-SHA-1 PLAIN"] [--iterations N]

Without a certificate no TLS is offered. The record is three files in FOLDER: "clear", the bytes
that came before TLS; "secured", those that came over it; "events", a line for each SASL
exchange a client began ("mechanism NAME") and each handshake it broke off ("tls failed")."""

import argparse
import asyncio
import base64
import os
import re
import secrets
import ssl

TLS_NS = "urn:ietf:params:xml:ns:xmpp-tls"
SASL_NS = "urn:ietf:params:xml:ns:xmpp-sasl"
XMPP_PORT = 5222


class Recorder:
    def __init__(self, folder):
        self._files = {name: open(os.path.join(folder, name), "ab")
                       for name in ("clear", "secured", "events")}

    def write(self, name, data: bytes):
        self._files[name].write(data)
        self._files[name].flush()

    def event(self, text):
        self.write("events", (text + "\n").encode())


class FakeSession(asyncio.Protocol):
    def __init__(self, options, recorder):
        self.options = options
        self.recorder = recorder
        self.transport = None
        self.secured = False
        self.buffer = ""
        self.nonce = ""

    def connection_made(self, transport):
        self.transport = transport

    def data_received(self, data):
        self.recorder.write("secured" if self.secured else "clear", data)
        self.buffer += data.decode("utf-8", "replace")
        self.answer()

    def answer(self):
        while True:
            header = re.search(r"<stream:stream[^>]*>", self.buffer)
            starttls = re.search(r"<starttls[^>]*/>", self.buffer)
            auth = re.search(r"<auth [^>]*mechanism=['\"]([^'\"]+)['\"][^>]*>([^<]*)</auth>",
                             self.buffer)
            response = re.search(r"<response[^>]*>[^<]*</response>|<response[^>]*/>",
                                 self.buffer)
            found = [m for m in (header, starttls, auth, response) if m]
            if not found:
                return
            first = min(found, key=lambda m: m.start())
            self.buffer = self.buffer[first.end():]
            if first is header:
                self.open_stream()
            elif first is starttls:
                self.start_tls()
                return
            elif first is auth:
                self.authenticate(first.group(1), first.group(2))
            else:
                self.send(f"<failure xmlns='{SASL_NS}'><not-authorized/></failure>")

    def send(self, text):
        if not self.transport.is_closing():
            self.transport.write(text.encode("utf-8"))

    def open_stream(self):
        self.send(f"<?xml version='1.0'?><stream:stream xmlns='jabber:client' "
                  f"xmlns:stream='http://etherx.jabber.org/streams' id='{secrets.token_hex(6)}' "
                  f"from='{self.options.address}' version='1.0'>")
        if self.options.certificate and not self.secured:
            self.send(f"<stream:features><starttls xmlns='{TLS_NS}'><required/></starttls>"
                      "</stream:features>")
            return
        mechanisms = "".join(f"<mechanism>{name}</mechanism>"
                             for name in self.options.mechanisms.split())
        self.send(f"<stream:features><mechanisms xmlns='{SASL_NS}'>{mechanisms}</mechanisms>"
                  "</stream:features>")

    def start_tls(self):
        self.send(f"<proceed xmlns='{TLS_NS}'/>")
        self.buffer = ""
        asyncio.get_running_loop().create_task(self.upgrade())

    async def upgrade(self):
        context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
        context.load_cert_chain(self.options.certificate, self.options.key)
        # From here on this protocol is handed only what came over TLS (the first of it may come
        # before start_tls returns).
        self.secured = True
        try:
            self.transport = await asyncio.get_running_loop().start_tls(
                self.transport, self, context, server_side=True)
        except (OSError, ssl.SSLError, asyncio.TimeoutError):
            self.recorder.event("tls failed")
            self.transport.abort()

    def authenticate(self, mechanism, payload):
        self.recorder.event(f"mechanism {mechanism}")
        if mechanism != "SCRAM-SHA-1":
            self.send(f"<failure xmlns='{SASL_NS}'><not-authorized/></failure>")
            return
        first = base64.b64decode(payload).decode("utf-8", "replace")
        client_nonce = dict(part.split("=", 1) for part in first.split(",")[2:] if "=" in part)
        self.nonce = client_nonce.get("r", "") + secrets.token_hex(8)
        salt = base64.b64encode(secrets.token_bytes(16)).decode()
        challenge = f"r={self.nonce},s={salt},i={self.options.iterations}"
        self.send(f"<challenge xmlns='{SASL_NS}'>"
                  f"{base64.b64encode(challenge.encode()).decode()}</challenge>")


async def serve(options):
    recorder = Recorder(options.record)
    loop = asyncio.get_running_loop()
    server = await loop.create_server(lambda: FakeSession(options, recorder), options.address,
                                      XMPP_PORT, reuse_address=True)
    async with server:
        await server.serve_forever()


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--address", required=True)
    parser.add_argument("--record", required=True)
    parser.add_argument("--certificate")
    parser.add_argument("--key")
    parser.add_argument("--mechanisms", default="SCRAM-SHA-1")
    parser.add_argument("--iterations", type=int, default=4096)
    options = parser.parse_args()
    try:
        asyncio.run(serve(options))
    except KeyboardInterrupt:
        pass


if __name__ == "__main__":
    main()
