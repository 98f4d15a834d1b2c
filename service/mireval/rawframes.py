"""Raw data frames inside the XMPP stream, in both directions.

A frame is the byte 0xFE, the XML of one stanza, the byte 0xFF, the data length as two bytes
(big-endian) and that many data bytes. 0xFE and 0xFF never occur in UTF-8 text, so they mark
the frame off from ordinary stream text; the data is taken by count and may hold any byte.
The stanza of a frame is ordinary stream input; only the markers, the length and the data
leave the stream.
"""

from .xmlstream import MAX_STANZA_BYTES, StreamRefused

FRAME_START = 0xFE
DATA_START = 0xFF
MAX_DATA = 0xFFFF


class FrameSplitter:
    """Cuts received bytes into pieces of stream text, each with the data block that came
    framed behind it (or None): a framed stanza is a piece of its own, so that its block goes
    to it and to no stanza before it. An incomplete frame, with everything after the last complete
    one, is held back until the rest arrives; a frame whose stanza grows beyond a stanza's
    limit without its data marker is refused (StreamRefused)."""

    def __init__(self):
        self._held = b""

    def feed(self, data: bytes):
        buffer = self._held + data
        self._held = b""
        pieces = []
        text_start = 0
        while True:
            start = buffer.find(bytes([FRAME_START]), text_start)
            if start < 0:
                break
            end = buffer.find(bytes([DATA_START]), start + 1)
            if (end if end >= 0 else len(buffer)) - start > MAX_STANZA_BYTES:
                raise StreamRefused("policy-violation",
                                    f"framed stanza longer than {MAX_STANZA_BYTES} bytes")
            if end < 0 or end + 3 > len(buffer):
                self._held = buffer[text_start:]
                return pieces
            length = int.from_bytes(buffer[end + 1:end + 3], "big")
            data_end = end + 3 + length
            if data_end > len(buffer):
                self._held = buffer[text_start:]
                return pieces
            if start > text_start:  # stream text before the frame: its stanzas get no data
                pieces.append((buffer[text_start:start], None))
            pieces.append((buffer[start + 1:end], buffer[end + 3:data_end]))
            text_start = data_end
        if text_start < len(buffer):
            pieces.append((buffer[text_start:], None))
        return pieces


def frame(stanza_xml: str, data: bytes) -> bytes:
    """The bytes of one frame; ValueError when the data is longer than a frame can carry."""
    if len(data) > MAX_DATA:
        raise ValueError("data block too long for one frame")
    return (bytes([FRAME_START]) + stanza_xml.encode("utf-8") + bytes([DATA_START]) +
            len(data).to_bytes(2, "big") + data)
