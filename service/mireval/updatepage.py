"""The update page: a small HTTP server on the service's address that tells clients the newest
client version.

    GET /update  ->  200, text/plain: "{update-ios:FLAG,VERSION,TEXT}"

FLAG is "1" when the update is mandatory, else "0"; TEXT is the announcement (may be empty).
Clients remove blanks and split the text after the prefix at ",", reading the flag and the
version from the first two parts. Without an announced version the page answers 404.

A request's head must arrive within REQUEST_SECONDS. At most CONNECTIONS_PER_ADDRESS connections
from one address and CONNECTIONS_IN_ALL in all are served at once; one more is closed at once,
so idle connections to the page never take the descriptors the service's other ports need."""

import asyncio

UPDATE_PORT = 5280
UPDATE_PATH = "/update"
MAX_REQUEST_BYTES = 8192
REQUEST_SECONDS = 10
CONNECTIONS_PER_ADDRESS = 4
CONNECTIONS_IN_ALL = 64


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


async def read_head(reader) -> str:
    """The request line, once the whole head (up to its blank line) has arrived."""
    head = await reader.readuntil(b"\r\n\r\n")
    return head.split(b"\r\n", 1)[0].decode("latin-1")


async def serve_bounded(serving: dict, writer, per_address: int, in_all: int, serve):
    """Awaits serve() for the connection of writer, then closes it; unless its address already
    holds per_address of the connections counted in serving (address -> count) or all of them
    hold in_all, when it is closed at once."""
    peer = writer.get_extra_info("peername")
    address = peer[0] if peer else ""
    if serving.get(address, 0) >= per_address or sum(serving.values()) >= in_all:
        writer.transport.abort()
        return
    serving[address] = serving.get(address, 0) + 1
    try:
        await serve()
    finally:
        serving[address] -= 1
        if not serving[address]:
            del serving[address]
        writer.close()


async def handle(server, reader, writer):
    async def serve():
        try:
            request_line = await asyncio.wait_for(read_head(reader), REQUEST_SECONDS)
            writer.write(answer(server, request_line))
            await writer.drain()
        except (asyncio.TimeoutError, asyncio.IncompleteReadError, asyncio.LimitOverrunError,
                ConnectionError):
            pass
    serving = server.__dict__.setdefault("_update_page_connections", {})  # address -> count
    await serve_bounded(serving, writer, CONNECTIONS_PER_ADDRESS, CONNECTIONS_IN_ALL, serve)


async def start(server, address: str, port: int = UPDATE_PORT):
    """Starts serving the page on address:port; returns the asyncio server."""
    return await asyncio.start_server(lambda r, w: handle(server, r, w), address, port,
                                      limit=MAX_REQUEST_BYTES)
