"""The local service's stream reader at its limits: stanza size, depth, elements, document
types and raw frames. Run: PYTHONPATH=service /usr/bin/python3 -m unittest discover -s tests/service"""

import unittest

from mireval import rawframes, xmlstream
from mireval.xmlstream import MAX_DEPTH, MAX_ELEMENTS, MAX_STANZA_BYTES, StreamRefused

HEADER = (b"<?xml version='1.0'?><stream:stream xmlns='jabber:client' "
          b"xmlns:stream='http://etherx.jabber.org/streams' to='127.0.0.1' version='1.0'>")


class Reader:
    """A stream parser that records the stanzas it reports."""

    def __init__(self):
        self.stanzas = []
        self.parser = xmlstream.StreamParser(lambda name, attrs: None, self.stanzas.append,
                                             lambda: None)

    def feed(self, data: bytes, piece=4096):
        """Feeds data in pieces of that size, as a connection delivers it."""
        for start in range(0, len(data), piece):
            self.parser.feed(data[start:start + piece])


def message(body_bytes: int) -> bytes:
    return b"<message to='a@b'><body>" + b"x" * body_bytes + b"</body></message>"


class StanzaLimitTest(unittest.TestCase):
    def test_many_stanzas_add_up_to_more_than_one_stanza_may_hold(self):
        reader = Reader()
        stanza = message(1000)
        count = 4 * MAX_STANZA_BYTES // len(stanza)
        reader.feed(HEADER + stanza * count)
        self.assertEqual(len(reader.stanzas), count)

    def test_stanza_within_the_limit_is_taken_and_one_beyond_it_refused(self):
        # The first stanza's bytes count from the opening element; a later one's from the tag
        # that closed the stanza before it.
        first = message(10)
        largest = message(MAX_STANZA_BYTES - len(message(0)) - len(b"</message>"))
        for pieces in (4096, 1 << 20):  # arriving bit by bit, and all at once
            reader = Reader()
            reader.feed(HEADER + first + largest + first, pieces)
            self.assertEqual(len(reader.stanzas), 3)
            reader = Reader()
            with self.assertRaises(StreamRefused) as refused:
                reader.feed(HEADER + first + message(MAX_STANZA_BYTES) + first, pieces)
            self.assertEqual(refused.exception.condition, "policy-violation")
            self.assertEqual(len(reader.stanzas), 1)

    def test_start_tag_that_never_ends_is_refused_at_the_limit(self):
        reader = Reader()
        with self.assertRaises(StreamRefused):
            reader.feed(HEADER + b"<message a='" + b"x" * MAX_STANZA_BYTES)

    def test_depth_up_to_the_limit_is_taken(self):
        for depth, taken in ((MAX_DEPTH, True), (MAX_DEPTH + 1, False)):
            reader = Reader()
            nested = b"<a>" * depth + b"</a>" * depth
            if taken:
                reader.feed(HEADER + nested)
                self.assertEqual(len(reader.stanzas), 1)
            else:
                with self.assertRaises(StreamRefused):
                    reader.feed(HEADER + nested)

    def test_elements_of_one_stanza_up_to_the_limit_are_taken(self):
        # Each stanza counts its own (itself included), however the bytes arrive.
        def stanza(elements):
            return b"<message>" + b"<a/>" * (elements - 1) + b"</message>"
        for pieces in (4096, 1 << 20):
            reader = Reader()
            reader.feed(HEADER + stanza(MAX_ELEMENTS) * 2, pieces)
            self.assertEqual(len(reader.stanzas), 2)
            reader = Reader()
            with self.assertRaises(StreamRefused) as refused:
                reader.feed(HEADER + stanza(1) + stanza(MAX_ELEMENTS + 1), pieces)
            self.assertEqual(refused.exception.condition, "policy-violation")
            self.assertEqual(len(reader.stanzas), 1)

    def test_restart_hands_back_what_follows_the_element(self):
        # (pieces as they arrive); the new stream's opening follows the element in the last.
        for pieces in ([HEADER + b"<response>x</response>" + HEADER],
                       [HEADER + b"<response/>" + HEADER],
                       [HEADER + b"<response>x</resp", b"onse>" + HEADER]):
            def on_element(_stanza):
                parser.restart_after_element()

            parser = xmlstream.StreamParser(lambda name, attrs: None, on_element, lambda: None)
            for piece in pieces[:-1]:
                self.assertIsNone(parser.feed(piece))
            self.assertEqual(parser.feed(pieces[-1]), HEADER, pieces)


class DocumentTypeTest(unittest.TestCase):
    def test_document_type_is_refused_before_its_entities_are_read(self):
        reader = Reader()
        with self.assertRaises(StreamRefused) as refused:
            reader.feed(b"<?xml version='1.0'?><!DOCTYPE s [<!ENTITY w 'word'>]>" + HEADER[21:] +
                        b"<message><body>&w;</body></message>")
        self.assertEqual(refused.exception.condition, "restricted-xml")
        self.assertEqual(reader.stanzas, [])

    def test_stored_element_with_a_document_type_is_refused(self):
        with self.assertRaises(ValueError):
            xmlstream.parse_element("<!DOCTYPE v [<!ENTITY w 'word'>]><vCard>&w;</vCard>")


class FrameLimitTest(unittest.TestCase):
    def test_frame_within_the_limit_waits_for_its_data(self):
        splitter = rawframes.FrameSplitter()
        stanza = b"<iq type='set' id='f'/>"
        self.assertEqual(splitter.feed(b"\xfe" + stanza), [])
        self.assertEqual(splitter.feed(b"\xff\x00\x02ok"), [(stanza, b"ok")])

    def test_frame_whose_stanza_outgrows_the_limit_is_refused(self):
        splitter = rawframes.FrameSplitter()
        splitter.feed(b"\xfe<iq>" + b"x" * (MAX_STANZA_BYTES // 2))
        with self.assertRaises(StreamRefused):
            splitter.feed(b"x" * (MAX_STANZA_BYTES // 2))


if __name__ == "__main__":
    unittest.main()
