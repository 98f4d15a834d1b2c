"""The command line's way into the running service, for what only the running service may carry
out (a friend request reaches the receiver's session): a Unix socket in the state folder, open
to its owner only. A client sends one JSON request on a line and reads one JSON answer on a
line."""

import asyncio
import json
import os
import socket

from . import rooms, roster
from .accounts import is_mobile

SOCKET_NAME = "admin.sock"
REQUEST_LIMIT = 4096  # bytes of one request line
WAIT = 10  # seconds either side waits for the other


class NoService(Exception):
    """No service runs on the state folder."""


def socket_path(state_dir: str) -> str:
    return os.path.join(state_dir, SOCKET_NAME)


async def start(server):
    """Listens on the state folder's socket; None (and a line in the log) when it cannot."""
    path = socket_path(server.state_dir)
    try:
        os.unlink(path)  # left by a service that ended without tidying up
    except FileNotFoundError:
        pass
    old = os.umask(0o177)
    try:
        return await asyncio.start_unix_server(
            lambda reader, writer: _serve(server, reader, writer), path, limit=REQUEST_LIMIT)
    except OSError as error:
        server.log(f"no command line into the running service: {error}")
        return None
    finally:
        os.umask(old)


async def _serve(server, reader, writer):
    try:
        line = await asyncio.wait_for(reader.readline(), WAIT)
        request = json.loads(line)
        answer = carry_out(server, request) if isinstance(request, dict) else "not a request"
    except (ValueError, asyncio.TimeoutError, asyncio.LimitOverrunError) as error:
        answer = f"unreadable request: {error.__class__.__name__}"
    writer.write(json.dumps({"error": answer} if answer else {"ok": True}).encode() + b"\n")
    try:
        await writer.drain()
    except ConnectionError:
        pass
    writer.close()


def carry_out(server, request: dict):
    """Carries out one request; None when done, else why not."""
    if request.get("command") == "friend-request":
        return _friend_request(server, request.get("from"), request.get("to"),
                               request.get("message"))
    if request.get("command") == "topic-room":
        return _topic_room(server, request.get("title"))
    return "unknown command"


TOPIC_TITLE_LIMIT = 64  # characters of a topic room's title


def _topic_room(server, title):
    """Makes the open room of a topic title ahead of its first visitor."""
    if not isinstance(title, str) or not title.strip() or len(title) > TOPIC_TITLE_LIMIT:
        return "a topic room needs a title of 1 to 64 characters"
    rooms.seed_topic_room(server, title)
    return None


# Between the nickname and the message of a request's text, as the program writes them.
REQUEST_SEPARATOR = "[|]"


def _friend_request(server, sender, receiver, message):
    """sender asks receiver to be friends, as sender's own client would (its nickname, and the
    message behind it): the request waits for the receiver and shows in its system account's
    dialogue."""
    for phone in (sender, receiver):
        if not is_mobile(phone) or server.accounts.get(phone) is None:
            return f"no account {phone!r}"
    if sender == receiver:
        return "a number cannot ask itself"
    if message is not None and not isinstance(message, str):
        return "the message is no text"
    text = server.accounts.get(sender).get("nickname", "")
    if message:
        text += REQUEST_SEPARATOR + message
    with server.db.write():
        if roster.subscribe(server, f"{sender}@{server.address}",
                            f"{receiver}@{server.address}", text or None) is not None:
            return f"the roster of {sender} takes no more contacts"
    server.log(f"friend request from {sender} to {receiver} (command line)")
    return None


def ask(state_dir: str, request: dict) -> dict:
    """Sends a request to the service running on state_dir and returns its answer; raises
    NoService when none runs there."""
    with socket.socket(socket.AF_UNIX, socket.SOCK_STREAM) as connection:
        connection.settimeout(WAIT)
        try:
            connection.connect(socket_path(state_dir))
        except (FileNotFoundError, ConnectionRefusedError) as error:
            raise NoService(state_dir) from error
        connection.sendall(json.dumps(request).encode() + b"\n")
        answer = b""
        while not answer.endswith(b"\n"):
            piece = connection.recv(4096)
            if not piece:
                break
            answer += piece
    return json.loads(answer)
