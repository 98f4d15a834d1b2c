"""The update page: a small HTTP server on the service's address that tells clients the newest
client version.

    GET /update  ->  200, text/plain: "{update-ios:FLAG,VERSION,TEXT}"

FLAG is "1" when the update is mandatory, else "0"; TEXT is the announcement (may be empty).
Clients remove blanks and split the text after the prefix at ",", reading the flag and the
version from the first two parts. Without an announced version the page answers 404.

A request's head must arrive within HEAD_SECONDS of the connection's opening. At most
CONNECTIONS_PER_ADDRESS connections from one address and CONNECTIONS_IN_ALL in all are served at
once: a new one over a bound takes the place of the waiting one least far along (from its own
address, or in all from the address that holds the most), so idle connections to the page
neither keep others out nor take the descriptors the service's other ports need. Only when
every other is being answered is the new one closed."""

import asyncio

from . import limits

UPDATE_PORT = 5280
UPDATE_PATH = "/update"
MAX_REQUEST_BYTES = 8192
HEAD_SECONDS = 3.0
CONNECTIONS_PER_ADDRESS = 4
CONNECTIONS_IN_ALL = 64
# Steps of a page's connection while it waits (limits.WaitingConnections): the first bytes of
# its request (or of its TLS handshake) came; its handshake is done.
STARTED, SECURED = 1, 2


def page_text(hint: dict) -> str:
    """The page for a version hint {'n', 'f', 'd'}; "" when no version is announced."""
    version = hint.get("n", "")
    if not version:
        return ""
    flag = "1" if hint.get("f") == "1" else "0"
    return f"{{update-ios:{flag},{version},{hint.get('d', '')}}}"


def response(status: str, body: bytes = b"") -> bytes:
    head = (f"HTTP/1.1 {status}\r\nContent-Type: text/plain; charset=utf-8\r\n"
            f"Content-Length: {len(body)}\r\nConnection: close\r\n\r\n")
    return head.encode("ascii") + body


def read_request(request_line: str, path: str):
    """(method, query, None) of a GET or HEAD of path; (None, None, the answer that refuses it)
    of any other request line."""
    parts = request_line.split()
    if len(parts) != 3 or not parts[2].startswith("HTTP/"):
        return None, None, response("400 Bad Request")
    method, target = parts[0], parts[1]
    if method not in ("GET", "HEAD"):
        return None, None, response("405 Method Not Allowed")
    asked, _, query = target.partition("?")
    if asked != path:
        return None, None, response("404 Not Found")
    return method, query, None


def answer(server, request_line: str) -> bytes:
    """The whole HTTP answer to one request line."""
    method, _, refusal = read_request(request_line, UPDATE_PATH)
    if refusal is not None:
        return refusal
    text = page_text(server.version_hint())
    if not text:
        return response("404 Not Found")
    body = text.encode("utf-8")
    whole = response("200 OK", body)
    return whole[:len(whole) - len(body)] if method == "HEAD" else whole


async def read_head(reader, started=lambda: None) -> str:
    """The request line, once the whole head (up to its blank line) has arrived; started()
    when its first bytes come. Raises asyncio.LimitOverrunError for a head longer than
    MAX_REQUEST_BYTES, ConnectionError when the client ends first."""
    head = b""
    while b"\r\n\r\n" not in head:
        if len(head) > MAX_REQUEST_BYTES:
            raise asyncio.LimitOverrunError("the request head is too long", len(head))
        data = await reader.read(MAX_REQUEST_BYTES)
        if not data:
            raise ConnectionError("the client closed the connection")
        started()
        head += data
    return head.split(b"\r\n", 1)[0].decode("latin-1")


async def serve_bounded(waiting: limits.WaitingConnections, writer, per_address: int,
                        in_all: int, serve):
    """Awaits serve(progressed) for the connection of writer, then closes it; serve reports the
    steps its connection takes with progressed(step), limits.WaitingConnections.SETTLED once it
    is answered. Over per_address connections from its address, or in_all in all, the waiting
    one least far along makes room (see WaitingConnections.make_room), or the new one is closed
    at once."""
    peer = writer.get_extra_info("peername")
    address = peer[0] if peer else ""
    connection = writer.transport
    if not waiting.make_room(address, per_address, in_all, lambda old, _why: old.abort()):
        connection.abort()
        return
    waiting.add(connection, address)
    try:
        await serve(lambda step: waiting.progressed(connection, step))
    finally:
        waiting.remove(connection)
        writer.close()


async def handle(server, waiting, reader, writer):
    async def serve(progressed):
        try:
            request_line = await asyncio.wait_for(
                read_head(reader, lambda: progressed(STARTED)), HEAD_SECONDS)
            progressed(limits.WaitingConnections.SETTLED)
            writer.write(answer(server, request_line))
            await writer.drain()
        except (asyncio.TimeoutError, asyncio.LimitOverrunError, ConnectionError):
            pass
    await serve_bounded(waiting, writer, CONNECTIONS_PER_ADDRESS, CONNECTIONS_IN_ALL, serve)


async def start(server, address: str, port: int = UPDATE_PORT):
    """Starts serving the page on address:port; returns the asyncio server."""
    waiting = limits.WaitingConnections()
    return await asyncio.start_server(lambda r, w: handle(server, waiting, r, w), address, port,
                                      limit=MAX_REQUEST_BYTES)
