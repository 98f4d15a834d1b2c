"""STARTTLS on a connection that runs, its encrypted input read through one buffer that every
connection of the thread's loop shares.

asyncio's TLS layer gives each connection a read buffer of its own (256 KiB), held for as long
as the connection lasts: most of what a logged-in connection would cost the service. What a
read puts in that buffer is copied into the connection's TLS state before the read returns,
so one buffer serves all of a loop's connections."""

import asyncio
import threading
from asyncio import sslproto

READ_SIZE = 64 * 1024  # the most one read from a socket takes: four full TLS records
_buffers = threading.local()  # loops on other threads read into buffers of their own


def _shared_buffer() -> memoryview:
    if not hasattr(_buffers, "view"):
        _buffers.view = memoryview(bytearray(READ_SIZE))
    return _buffers.view


class _SharedReadBuffer(sslproto.SSLProtocol):
    # Also the size of each piece read out of the TLS state (asyncio takes 256 KiB each time).
    max_size = READ_SIZE

    def __init__(self, *args, **kwargs):
        super().__init__(*args, **kwargs)
        self._ssl_buffer_view = _shared_buffer()  # the buffer of its own is dropped at once
        self._ssl_buffer = self._ssl_buffer_view.obj


async def start_tls(transport, protocol, context, handshake_timeout):
    """The server side of TLS over transport, which protocol reads from: the TLS transport once
    the handshake is done (what loop.start_tls does, with the shared buffer)."""
    loop = asyncio.get_running_loop()
    handshake = loop.create_future()
    tls = _SharedReadBuffer(loop, protocol, context, handshake, server_side=True,
                            call_connection_made=False, ssl_handshake_timeout=handshake_timeout)
    # Nothing is read before the TLS layer takes the connection over.
    transport.pause_reading()
    transport.set_protocol(tls)
    taken_over = loop.call_soon(tls.connection_made, transport)
    reading = loop.call_soon(transport.resume_reading)
    try:
        await handshake
    except BaseException:
        transport.close()
        taken_over.cancel()
        reading.cancel()
        raise
    return tls._app_transport
