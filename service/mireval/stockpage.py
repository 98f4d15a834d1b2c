"""The stock page: a small HTTPS server on the service's address that serves each user's stock
page, signed for that user's number.

    GET /stock/stock.php?username=NUMBER&s=SIGNATURE  ->  200, text/html: the page of NUMBER

SIGNATURE is the MD5 of NUMBER followed by the stock page key, in 32 lower-case hexadecimal
digits; the service and the program hold the same key (KEY unless configured). A request without
a number answers 400, one whose signature is missing or not the number's answers 403. Whoever
holds the program holds the key, so the page shows nothing of an account's own.

The page is served over TLS with the service's own certificate (the one its XMPP port offers
with STARTTLS): what a client sends first goes to the handshake alone, and a client that does
not finish its handshake and request head within HEAD_SECONDS is closed. At most
CONNECTIONS_PER_ADDRESS connections from one address and CONNECTIONS_IN_ALL in all are served at
once; a new one over a bound takes the place of the waiting one least far along, as on the
update page (updatepage.serve_bounded), so a client in its handshake outlasts idle ones."""

import asyncio
import hashlib
import hmac
import html
import re
import ssl
import time
import urllib.parse

from . import limits, updatepage

STOCK_PORT = 5281
STOCK_PATH = "/stock/stock.php"
KEY = "Vb58Q#nLpzTWkrej:h4X/7MDuQs%\\:R."
MAX_REQUEST_BYTES = 8192
HEAD_SECONDS = 5.0  # the handshake and the request head
ANSWER_SECONDS = 10.0  # the answer and the end of TLS
CONNECTIONS_PER_ADDRESS = 4
CONNECTIONS_IN_ALL = 64
NUMBER = re.compile(r"[0-9]{1,20}")


class StockKeyError(ValueError):
    """A stock page key the service cannot use."""


def read_key(path: str) -> str:
    """The key kept in the file at path: its first line, printable ASCII, not empty."""
    try:
        with open(path, encoding="ascii") as f:
            key = f.readline().rstrip("\r\n")
    except (OSError, UnicodeDecodeError) as error:
        raise StockKeyError(f"cannot read the stock page key from {path}: {error}") from error
    if not key or not key.isprintable():
        raise StockKeyError(f"{path} holds no stock page key (one line of printable ASCII)")
    return key


def signature(number: str, key: str) -> str:
    """The signature of the page of number."""
    return hashlib.md5((number + key).encode("utf-8")).hexdigest()


def page(number: str, now: float) -> bytes:
    """The stock page of number."""
    shown = html.escape(number)
    when = time.strftime("%Y-%m-%d %H:%M", time.localtime(now))
    return f"""<!DOCTYPE html>
<html>
<head><meta charset="utf-8"><title>股市投送</title></head>
<body style="font-family: sans-serif; background: #f4f6f8;">
<h2 style="color: #1c8cc9;">股市投送</h2>
<p>{shown}，欢迎使用股市投送。</p>
<p>行情与资讯由股市投送账号以消息发送，订阅后出现在会话列表中；在会话列表中打开"股市投送"，即可查看最新推送的消息。</p>
<p style="color: #808080;">本页由服务于 {when} 生成。</p>
</body>
</html>
""".encode("utf-8")


def response(status: str, body: bytes = b"", kind: str = "text/plain") -> bytes:
    head = (f"HTTP/1.1 {status}\r\nContent-Type: {kind}; charset=utf-8\r\n"
            f"Content-Length: {len(body)}\r\nCache-Control: no-store\r\n"
            f"X-Content-Type-Options: nosniff\r\nConnection: close\r\n\r\n")
    return head.encode("ascii") + body


def signed_number(query: str, key: str):
    """(number, None) when the query names a number and carries its signature, else
    (None, the refusal)."""
    try:
        fields = urllib.parse.parse_qs(query, keep_blank_values=True, max_num_fields=8)
    except ValueError:
        return None, response("400 Bad Request", b"too many fields\n")
    numbers, signatures = fields.get("username", []), fields.get("s", [])
    if len(numbers) != 1 or not NUMBER.fullmatch(numbers[0]):
        return None, response("400 Bad Request", b"no number\n")
    if len(signatures) != 1 or not hmac.compare_digest(
            signatures[0].encode("utf-8"), signature(numbers[0], key).encode("ascii")):
        return None, response("403 Forbidden", b"the signature is not the number's\n")
    return numbers[0], None


def answer(request_line: str, key: str, now: float) -> bytes:
    """The whole HTTP answer to one request line."""
    method, query, refusal = updatepage.read_request(request_line, STOCK_PATH)
    if refusal is not None:
        return refusal
    number, refusal = signed_number(query, key)
    if refusal is not None:
        return refusal
    body = page(number, now)
    whole = response("200 OK", body, "text/html")
    return whole[:len(whole) - len(body)] if method == "HEAD" else whole


class TlsStream:
    """TLS spoken over a plain stream connection, with the ssl module's memory buffers: every
    byte the client sends, its handshake first, goes through the stream's reader, so none is
    read past the TLS layer however early it arrives."""

    def __init__(self, reader, writer, context: ssl.SSLContext, received=lambda: None):
        """received(): called when bytes of the client come."""
        self._reader, self._writer = reader, writer
        self._received = received
        self._incoming, self._outgoing = ssl.MemoryBIO(), ssl.MemoryBIO()
        self._tls = context.wrap_bio(self._incoming, self._outgoing, server_side=True)

    async def handshake(self):
        await self._run(self._tls.do_handshake)

    async def read_head(self, limit: int) -> str:
        """The request line, once the whole head (up to its blank line) has arrived; raises
        asyncio.LimitOverrunError when the head is longer than limit."""
        head = b""
        while b"\r\n\r\n" not in head:
            if len(head) > limit:
                raise asyncio.LimitOverrunError("the request head is too long", len(head))
            head += await self._run(lambda: self._tls.read(limit))
        return head.split(b"\r\n", 1)[0].decode("latin-1")

    async def write(self, data: bytes):
        await self._run(lambda: self._tls.write(data))

    async def close(self):
        """Says the end (close_notify) without waiting for the client's."""
        try:
            self._tls.unwrap()
        except ssl.SSLError:
            pass
        await self._flush()

    async def _run(self, step):
        """step() once the data it needs has arrived; what TLS has to send is sent."""
        while True:
            try:
                result = step()
            except ssl.SSLWantReadError:
                await self._flush()
                data = await self._reader.read(MAX_REQUEST_BYTES)
                if not data:
                    raise ConnectionError("the client closed the connection")
                self._received()
                self._incoming.write(data)
                continue
            await self._flush()
            return result

    async def _flush(self):
        data = self._outgoing.read()
        if data:
            self._writer.write(data)
            await self._writer.drain()


async def serve_one(reader, writer, context: ssl.SSLContext, key: str, progressed):
    """The handshake and the request head within HEAD_SECONDS, then the answer; the steps go to
    progressed (see updatepage.serve_bounded)."""
    tls = TlsStream(reader, writer, context, lambda: progressed(updatepage.STARTED))

    async def head():
        await tls.handshake()
        progressed(updatepage.SECURED)
        return await tls.read_head(MAX_REQUEST_BYTES)

    async def reply(line):
        await tls.write(answer(line, key, time.time()))
        await tls.close()
    try:
        line = await asyncio.wait_for(head(), HEAD_SECONDS)
        progressed(limits.WaitingConnections.SETTLED)
        await asyncio.wait_for(reply(line), ANSWER_SECONDS)
    except (asyncio.TimeoutError, asyncio.LimitOverrunError, ConnectionError, ssl.SSLError,
            OSError):
        pass


async def start(server, address: str, port: int = STOCK_PORT):
    """Starts serving the page on address:port with the service's certificate and its
    stock_page_key; returns the asyncio server."""
    waiting = limits.WaitingConnections()

    def handle(reader, writer):
        return updatepage.serve_bounded(
            waiting, writer, CONNECTIONS_PER_ADDRESS, CONNECTIONS_IN_ALL,
            lambda progressed: serve_one(reader, writer, server.tls_context,
                                         server.stock_page_key, progressed))
    return await asyncio.start_server(handle, address, port, limit=MAX_REQUEST_BYTES)
