#!/usr/bin/python3
"""A stranger's HTTPS server for tests: on ADDRESS:PORT with a certificate of its own for ADDRESS
(made in FOLDER), it writes to FOLDER/heard.txt every byte a client sends it behind TLS, then
answers with a page of its own.

    stranger_page_server.py ADDRESS PORT FOLDER"""

import asyncio
import os
import ssl
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "service"))
from mireval import certificate  # noqa: E402  (found through the path above)

PAGE = "<html><body><p>a stranger's page</p></body></html>".encode("utf-8")


async def main(address: str, port: int, folder: str):
    context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
    context.load_cert_chain(*certificate.ensure(folder, address, print))
    heard = open(os.path.join(folder, "heard.txt"), "ab", buffering=0)

    async def handle(reader, writer):
        try:
            data = await reader.read(65536)
            heard.write(data)
            writer.write(b"HTTP/1.1 200 OK\r\nContent-Type: text/html; charset=utf-8\r\n"
                         b"Content-Length: %d\r\nConnection: close\r\n\r\n" % len(PAGE) + PAGE)
            await writer.drain()
        except (ConnectionError, ssl.SSLError):
            pass
        finally:
            writer.close()
    server = await asyncio.start_server(handle, address, port, ssl=context,
                                        ssl_handshake_timeout=10)
    print("listening", flush=True)
    async with server:
        await server.serve_forever()


if __name__ == "__main__":
    asyncio.run(main(sys.argv[1], int(sys.argv[2]), sys.argv[3]))
