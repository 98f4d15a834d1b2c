"""Incremental XML for one XMPP stream: parsing the client's bytes, writing our elements."""

import re
import xml.etree.ElementTree as ET
import xml.parsers.expat

STREAMS_NS = "http://etherx.jabber.org/streams"


# Limits on what a client may send: the bytes of one stanza (counted from where the one
# before it ended, so a start tag that never ends counts too), the depth of its elements and
# how many elements it holds (the stanza included; the privacy list of the most items an
# account keeps, each naming every stanza kind, fits).
MAX_STANZA_BYTES = 256 * 1024
MAX_DEPTH = 64
MAX_ELEMENTS = 12 * 1024


# Delayed delivery stamps (the current one and the legacy one).
DELAY_NAMESPACES = ("urn:xmpp:delay", "jabber:x:delay")


class StreamRefused(ValueError):
    """Input the stream does not take; condition is the stream error to answer with."""

    def __init__(self, condition: str, reason: str):
        super().__init__(reason)
        self.condition = condition


class _Restart(Exception):
    pass


class StreamParser:
    """Feeds bytes of a stream; reports the opening element and each complete top-level child.

    Names are kept as written (prefix included) and xmlns stays an ordinary attribute, which is
    how the client's stanzas are matched. Raises StreamRefused on a stanza over the limits or a
    document type declaration (whose entities would be expanded), ValueError on malformed input.
    """

    def __init__(self, on_open, on_element, on_close):
        self._on_open = on_open
        self._on_element = on_element
        self._on_close = on_close
        self._stack = []
        self._fed = 0
        self._chunk = b""
        self._restart_requested = False
        self._leftover = None
        self._stanza_start = 0  # stream offset where the current stanza's bytes start
        self._elements = 0  # elements of the current stanza so far
        self._parser = refusing_dtds(xml.parsers.expat.ParserCreate())
        self._parser.buffer_text = True
        self._parser.StartElementHandler = self._start
        self._parser.EndElementHandler = self._end
        self._parser.CharacterDataHandler = self._text

    def close(self):
        """Drops the expat parser, whose handlers hold this one: the two are freed at once
        instead of waiting for the collector of cycles."""
        self._parser = None

    def feed(self, data: bytes):
        """Parses data. Returns None, or the bytes that follow the element after which
        `restart_after_element` was called (they belong to a new stream and a new parser)."""
        while data:
            # Never parse beyond what the current stanza may still take.
            room = self._stanza_start + MAX_STANZA_BYTES - self._fed
            if room <= 0:
                raise StreamRefused("policy-violation",
                                    f"stanza longer than {MAX_STANZA_BYTES} bytes")
            piece, data = data[:room], data[room:]
            leftover = self._feed_piece(piece)
            if leftover is not None:
                return leftover + data
        return None

    def _feed_piece(self, data: bytes):
        self._chunk = data
        try:
            self._parser.Parse(data, False)
        except _Restart:
            return self._leftover
        except xml.parsers.expat.ExpatError as error:
            raise ValueError(str(error)) from error
        finally:
            self._fed += len(data)
        return None

    def restart_after_element(self):
        """Called from an element handler: the stream restarts after the current element."""
        self._restart_requested = True

    def _start(self, name, attrs):
        if not self._stack:
            self._stack.append(None)
            self._stanza_start = self._parser.CurrentByteIndex
            self._on_open(name, dict(attrs))
            return
        if len(self._stack) > MAX_DEPTH:
            raise StreamRefused("policy-violation", f"elements nested deeper than {MAX_DEPTH}")
        self._elements = 1 if len(self._stack) == 1 else self._elements + 1
        if self._elements > MAX_ELEMENTS:
            raise StreamRefused("policy-violation", f"a stanza of more than {MAX_ELEMENTS} "
                                "elements")
        element = ET.Element(name, dict(attrs))
        parent = self._stack[-1]
        if parent is not None:
            parent.append(element)
        self._stack.append(element)

    def _end(self, name):
        element = self._stack.pop()
        if not self._stack:
            self._on_close()
        elif len(self._stack) == 1:
            # The next stanza counts from the tag that closed this one.
            self._stanza_start = self._parser.CurrentByteIndex
            self._on_element(element)
            if self._restart_requested:
                self._leftover = self._chunk[self._after_closing_tag():]
                raise _Restart()

    def _after_closing_tag(self) -> int:
        """In an end handler: the offset in the current piece just past the closing tag."""
        at = self._parser.CurrentByteIndex - self._fed
        if at < 0:  # an end tag that began in an earlier piece
            return self._chunk.find(b">") + 1
        if self._chunk.startswith(b"</", at):
            return self._chunk.find(b">", at) + 1
        return at  # an empty-element tag, which the index is already past

    def _text(self, text):
        element = self._stack[-1] if self._stack else None
        if element is None:
            return
        if len(element):
            last = element[-1]
            last.tail = (last.tail or "") + text
        else:
            element.text = (element.text or "") + text


def refusing_dtds(parser):
    """The expat parser, made to refuse a document type declaration."""
    def refuse(*_args):
        raise StreamRefused("restricted-xml", "document type declaration")
    parser.StartDoctypeDeclHandler = refuse
    parser.EntityDeclHandler = refuse
    return parser


def parse_element(text: str):
    """An element read as the stream reads stanzas: names as written, xmlns an attribute.
    Raises ValueError on malformed text."""
    stack, root = [], []
    parser = refusing_dtds(xml.parsers.expat.ParserCreate())

    def start(name, attrs):
        node = ET.Element(name, dict(attrs))
        if stack:
            stack[-1].append(node)
        else:
            root.append(node)
        stack.append(node)

    def text_data(data):
        node = stack[-1]
        if len(node):
            node[-1].tail = (node[-1].tail or "") + data
        else:
            node.text = (node.text or "") + data

    parser.StartElementHandler = start
    parser.EndElementHandler = lambda name: stack.pop()
    parser.CharacterDataHandler = text_data
    try:
        parser.Parse(text, True)
    except xml.parsers.expat.ExpatError as error:
        raise ValueError(str(error)) from error
    return root[0]


def namespace_of(child: ET.Element, parent: ET.Element) -> str:
    """The namespace of a child element as read from the stream, where names keep their prefix
    and declarations stay attributes: the child's own declaration of its prefix (or of the
    default namespace), else its parent's."""
    prefix, colon, _local = child.tag.rpartition(":")
    declaration = "xmlns:" + prefix if colon else "xmlns"
    return child.get(declaration) or parent.get(declaration) or ""


def is_delay_stamp(child: ET.Element, stanza: ET.Element) -> bool:
    """Whether a child of the stanza is a delayed-delivery stamp, however it is written."""
    return namespace_of(child, stanza) in DELAY_NAMESPACES


_SPECIAL = re.compile("[&<>'\"]")


def escape(text: str) -> str:
    if _SPECIAL.search(text) is None:  # most values: nothing to replace
        return text
    return (text.replace("&", "&amp;").replace("<", "&lt;").replace(">", "&gt;")
            .replace("'", "&apos;").replace('"', "&quot;"))


def serialize(element: ET.Element) -> str:
    parts = []
    _serialize_into(element, parts)
    return "".join(parts)


def serialize_around(element: ET.Element, content: str) -> str:
    """The element with content as what it holds, in place of its own text and children: one
    serialization of what many copies of a stanza hold serves them all."""
    parts = []
    _start_tag_into(element, parts)
    if not content:
        parts.append("/>")
        return "".join(parts)
    parts += [">", content, f"</{element.tag}>"]
    return "".join(parts)


def serialize_content(element: ET.Element) -> str:
    """What the element holds (its text and children), as serialize writes it."""
    parts = []
    _content_into(element, parts)
    return "".join(parts)


def _start_tag_into(element: ET.Element, parts: list):
    parts.append("<" + element.tag)
    for name, value in element.attrib.items():
        if _SPECIAL.search(value) is not None:
            value = escape(value)
        parts.append(f" {name}='{value}'")


def _content_into(element: ET.Element, parts: list):
    if element.text:
        parts.append(escape(element.text))
    for child in element:
        _serialize_into(child, parts)
        if child.tail:
            parts.append(escape(child.tail))


def _serialize_into(element: ET.Element, parts: list):
    _start_tag_into(element, parts)
    if not element.text and not len(element):
        parts.append("/>")
        return
    parts.append(">")
    _content_into(element, parts)
    parts.append(f"</{element.tag}>")


def element(tag, attrs=None, children=(), text=None) -> ET.Element:
    """Builds an element; attributes with the value None are left out."""
    node = ET.Element(tag, {k: str(v) for k, v in (attrs or {}).items() if v is not None})
    node.text = text
    for child in children:
        node.append(child)
    return node


def stream_header(attrs) -> str:
    """The server's opening stream element; attributes with the value None are left out."""
    written = "".join(f" {k}='{escape(str(v))}'" for k, v in attrs.items() if v is not None)
    return (f"<?xml version='1.0'?><stream:stream xmlns='jabber:client' "
            f"xmlns:stream='{STREAMS_NS}'{written}>")
