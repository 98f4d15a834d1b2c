"""A stream transport that keeps what a session writes, for driving sessions without a socket."""


class MemoryTransport:
    def __init__(self):
        self.written = b""
        self.closed = False

    def write(self, data):
        self.written += data

    @staticmethod
    def is_closing():
        return False

    def close(self):
        self.closed = True
