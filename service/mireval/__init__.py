"""The local Mireval service: the server side of the client's protocol, on loopback.

Each area of the protocol lives in its own module and registers its handlers with the
registry in `handlers`, so new areas are added without touching the stream code.
"""
