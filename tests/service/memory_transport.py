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

    @staticmethod
    def get_extra_info(_name, default=None):
        return default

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
