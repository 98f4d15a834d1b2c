"""A stream transport that keeps what a session writes, for driving sessions without a socket.
It stands for a connection over TLS (the only one a login is read on) unless made `secure=False`,
which stands for one in clear."""


class MemoryTransport:
    def __init__(self, secure=True):
        self.written = b""
        self.writes = 0  # calls of write
        self.closed = False
        self._extra = {"ssl_object": object()} if secure else {}

    def write(self, data):
        self.written += data
        self.writes += 1

    @staticmethod
    def is_closing():
        return False

    def get_extra_info(self, name, default=None):
        return self._extra.get(name, default)

    def set_write_buffer_limits(self, high=None, low=None):
        pass

    def pause_reading(self):
        pass

    def resume_reading(self):
        pass

    @staticmethod
    def get_write_buffer_size():
        return 0

    def close(self):
        self.closed = True

    def abort(self):
        self.closed = True
