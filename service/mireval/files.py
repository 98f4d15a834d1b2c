"""Files through the offline file store (filestore.py): uploads in chunks, downloads in chunks,
offers and the offline file list.

Three transfer elements share one exchange, with their own names (the album's are short):
  offline xmlns='xmpp:offline:file'  one-to-one files, uploaded "to" the peer
  room xmlns='xmpp:room:file'        room files, uploaded "to" the room
  p xmlns='x:p'                      album pictures, uploaded "to" the user's own JID
- upload request (set, a file element with hash, size, name, MIME, group, index): answered with
  the offset to send from, or exist='1' when the file is stored and the asker may read it
  already (anyone else sends its bytes, filestore.py);
- chunk (set, a data element with hash, offset, size, the bytes in a raw frame behind it):
  acknowledged once the bytes are on disk, the last one once the SHA-1 matched;
- download request (get, a file element with hash, offset, size): answered with a raw frame,
  the data element naming hash, offset and size of the block, end='1' on the last block and
  os = the size of the whole stored file (t='1', a picture's thumbnail, is answered with the
  picture itself: the service makes no thumbnails).
A refused request is an IQ error whose transfer element carries the error code (filestore's
codes) beside the stanza error and its text: in the file element for an upload request, in
the data element (with the offset) for a chunk or a download.

Who may download: the uploader; for one-to-one files the users it was offered to; for room
files the room's owner, members and occupants; for album pictures whoever may see the
owner's album (album.py). A file offer (a chat message with r xmlns='x:o:f') is passed on only
for a file its sender holds, and records the recipient: the file joins the recipient's
offline list (query xmlns='xmpp:offline:file') until the recipient confirms it (o x:f:d, or
its receipt rv to the sender).
"""

import copy

from . import album
from .filestore import (BAD_REQUEST, DEFAULT_QUOTA, MAX_CHUNK, NOT_ALLOWED, FileError,
                        FileStore, is_file_hash)
from .handlers import registry
from .roster import bare
from .rooms import refuse_message, room_host, service_of, split_jid
from .session import STANZAS_NS, error_element
from .xmlstream import element, escape

OFFLINE_NS = "xmpp:offline:file"
ROOM_NS = "xmpp:room:file"
ALBUM_NS = "x:p"
OFFER_NS = "x:o:f"
ROOM_OFFER_NS = "x:r:f"
CONFIRM_NS = "x:f:d"
CHUNK = 2048


class Vocabulary:
    def __init__(self, name, xmlns, file, hash_, data, name_attr, mime, error, exist):
        self.name, self.xmlns = name, xmlns
        self.file, self.hash, self.data = file, hash_, data
        self.name_attr, self.mime, self.error, self.exist = name_attr, mime, error, exist

    def payload(self, children=()):
        return element(self.name, {"xmlns": self.xmlns}, children)


ONE_TO_ONE = Vocabulary("offline", OFFLINE_NS, "file", "hash", "data", "name", "mine-type",
                        "error", "exist")
ROOM = Vocabulary("room", ROOM_NS, "file", "hash", "data", "name", "mine-type", "error",
                  "exist")
ALBUM = Vocabulary("p", ALBUM_NS, "f", "h", "d", "n", "m", "err", "x")


def store_of(server) -> FileStore:
    if not hasattr(server, "file_store"):
        server.file_store = FileStore(server.state_dir, getattr(server, "file_quota",
                                                                DEFAULT_QUOTA), server.log,
                                      database=server.db)
    return server.file_store


registry.on_start(store_of)


def refusal(session, iq, payload, error: FileError):
    """The IQ error for a refused request: payload (the transfer element with the code), the
    stanza error and its text."""
    session.server.log(f"file request of {session.bare_jid} refused: {error}")
    cause = error_element(error.condition, error.kind)
    cause.append(element("text", {"xmlns": STANZAS_NS}, text=str(error)))
    return element("iq", {"type": "error", "id": iq.get("id"), "to": session.full_jid,
                          "from": iq.get("to")}, [payload, cause])


def _integer(text, what) -> int:
    try:
        return int(text)
    except (TypeError, ValueError):
        raise FileError(BAD_REQUEST, f"{what} is not a number: {str(text)[:20]!r}") from None


def handle_transfer(vocabulary):
    def handle(session, iq, child):
        request = child.find(vocabulary.file)
        chunk = child.find(vocabulary.data)
        block, session.current_block = session.current_block, None
        kind = iq.get("type")
        item = chunk if chunk is not None else request
        file_hash = item.get(vocabulary.hash) if item is not None else None
        try:
            if kind == "set" and chunk is not None:
                answer = take_chunk(session, vocabulary, chunk, block)
            elif kind == "set" and request is not None:
                answer = start_upload(session, vocabulary, iq, request)
            elif kind == "get" and request is not None:
                send_block(session, vocabulary, iq, request, lambda: handle(session, iq, child))
                return
            else:
                raise FileError(BAD_REQUEST, f"no {vocabulary.file} or {vocabulary.data} element")
        except FileError as error:
            # A refused chunk or download names its data element, as its answer would have.
            tag = vocabulary.file if kind == "set" and chunk is None else vocabulary.data
            offset = item.get("offset") if item is not None and tag == vocabulary.data else None
            payload = vocabulary.payload([element(tag, {vocabulary.hash: file_hash,
                                                        "offset": offset,
                                                        vocabulary.error: error.code})])
            session.send(refusal(session, iq, payload, error))
            return
        session.send(session.iq_result(iq, [vocabulary.payload([answer])]))
    return handle


for _vocabulary in (ONE_TO_ONE, ROOM, ALBUM):
    registry.iq(_vocabulary.name, _vocabulary.xmlns)(handle_transfer(_vocabulary))


# -- uploads --------------------------------------------------------------------------------

@registry.on_closed
def release_uploads(session):
    """The uploads of a session that ended are no longer in progress on it."""
    store_of(session.server).release(session)


def start_upload(session, vocabulary, iq, request):
    server = session.server
    file_hash = request.get(vocabulary.hash)
    size = _integer(request.get("size"), "size")
    room = _upload_room(session, vocabulary, iq)
    said = {"name": request.get(vocabulary.name_attr) or "",
            "mime-type": request.get(vocabulary.mime) or "",
            "group": request.get("group") or "0", "index": request.get("index") or "0"}
    offset = store_of(server).start_upload(session.user, file_hash, size, said, room,
                                           connection=session)
    if offset is None:
        return element(vocabulary.file, {vocabulary.hash: file_hash, vocabulary.exist: "1"})
    return element(vocabulary.file, {vocabulary.hash: file_hash, "offset": offset})


def _upload_room(session, vocabulary, iq):
    """The room a room file goes to; checks that an album picture goes to the user's own
    album. FileError when the uploader may not send there."""
    to = iq.get("to")
    if vocabulary is ALBUM and to and bare(to) != session.bare_jid:
        raise FileError(NOT_ALLOWED, "album pictures go to the user's own album only")
    if vocabulary is not ROOM:
        return None
    name, domain, _ = split_jid(to) if "@" in (to or "") else (to, room_host(session), "")
    room = service_of(session.server).get(name) if domain == room_host(session) else None
    if room is None or not room.knows(session.user):
        raise FileError(NOT_ALLOWED, f"{session.user} takes no part in room {name!r}")
    return name


def take_chunk(session, vocabulary, chunk, block):
    file_hash = chunk.get(vocabulary.hash)
    offset = _integer(chunk.get("offset"), "offset")
    size = _integer(chunk.get("size"), "size")
    if block is None or len(block) != size:
        raise FileError(BAD_REQUEST, f"chunk of {size} bytes came with "
                        f"{'no data' if block is None else f'{len(block)} bytes'}")
    store_of(session.server).write_chunk(session.user, file_hash, offset, block)
    return element(vocabulary.data, {vocabulary.hash: file_hash, "offset": offset, "size": size})


# -- downloads ------------------------------------------------------------------------------

def send_block(session, vocabulary, iq, request, again):
    """Answers a download request with a block of the file; a file whose bytes are still to
    be checked is checked first, a slice a turn so that others are answered meanwhile, and
    then the request is answered by again()."""
    file_hash = request.get(vocabulary.hash)
    offset = _integer(request.get("offset") or "0", "offset")
    length = min(max(_integer(request.get("size") or str(CHUNK), "size"), 1), MAX_CHUNK)
    store = store_of(session.server)
    if not may_download(session, vocabulary, iq, file_hash):
        raise FileError(NOT_ALLOWED, f"{session.user} may not fetch {file_hash}")
    if is_file_hash(file_hash) and not store.checked(file_hash):
        store.check_soon(file_hash, again)
        return
    data = store.read(file_hash, offset, length)
    total = store.size_of(file_hash)
    # "os" tells the client what it holds: 1 the preview it asked for with t="1", 0 the
    # original. The bytes are the stored file either way.
    end = " end='1'" if offset + len(data) >= total else ""
    shown = 1 if request.get("t") == "1" else 0
    # Written as text: every block of a download is answered so (the hash is a checked SHA-1
    # text and the numbers are numbers; only the addresses and the id need escaping).
    answer = (f"<iq type='result'{_attribute('id', iq.get('id'))}"
              f"{_attribute('to', session.full_jid)}{_attribute('from', iq.get('to'))}>"
              f"<{vocabulary.name} xmlns='{vocabulary.xmlns}'><{vocabulary.data} "
              f"{vocabulary.hash}='{file_hash}' offset='{offset}' size='{len(data)}'{end} "
              f"os='{shown}'/></{vocabulary.name}></iq>")
    session.send_frame_text(answer, data)


def _attribute(name, value) -> str:
    return f" {name}='{escape(value)}'" if value is not None else ""


def may_download(session, vocabulary, iq, file_hash) -> bool:
    server, user = session.server, session.user
    store = store_of(server)
    if vocabulary is ALBUM:
        owner = bare(iq.get("to")) or session.bare_jid
        return album.may_fetch(server, session.bare_jid, owner, file_hash)
    if store.uploaded_by(user, file_hash):
        return True
    if vocabulary is ONE_TO_ONE:
        return store.offered_to(user, file_hash)
    rooms = service_of(server)
    return any(room is not None and room.knows(user)
               for room in map(rooms.get, store.rooms_of(file_hash)))


# -- offers and the offline file list -------------------------------------------------------

def record_offer(session, message):
    """Runs before the chat and room routes: an offer of a file its sender does not hold is
    refused; one that goes on records its recipient, or the room."""
    offer = message.find("r")
    if offer is None or offer.get("xmlns") not in (OFFER_NS, ROOM_OFFER_NS):
        return False
    server = session.server
    store = store_of(server)
    file_hash = offer.get("hash")
    if not store.may_offer(session.user, file_hash):
        session.server.log(f"offer of {str(file_hash)[:40]!r} by {session.user} refused")
        refuse_message(session, message, "item-not-found")
        return True
    offer.set("size", str(store.size_of(file_hash)))
    if offer.get("xmlns") == ROOM_OFFER_NS:
        name, domain, _ = split_jid(message.get("to"))
        room = service_of(server).get(name) if domain == room_host(session) else None
        if room is not None and room.knows(session.user):
            store.share_with_room(file_hash, name)
        return False
    user, _, domain = bare(message.get("to")).partition("@")
    if domain != server.address or server.accounts.get(user) is None:
        return False  # the chat route answers it
    probe = copy.copy(message)
    probe.set("from", session.full_jid)
    if registry.withholds(server, f"{user}@{domain}", probe):
        return False  # withheld from the recipient, who is not offered the file either
    try:
        store.offer(session.user, user, file_hash, {"name": offer.get("name") or "",
                                                    "mime-type": offer.get("mime-type") or ""})
    except FileError as error:
        session.server.log(f"offer of {file_hash} by {session.user} refused: {error}")
        refuse_message(session, message, error.condition)
        return True
    return False


registry.message_handlers.insert(0, record_offer)


def record_receipt(session, message):
    """Runs before the chat route, which passes the receipt on: a client's receipt of a file
    it downloaded (rv, to the file's sender) confirms the file as the o x:f:d request does, so
    that a file received while online is not listed again at the next login."""
    receipt = message.find("rv")
    if receipt is not None and is_file_hash(receipt.get("h")):
        store_of(session.server).confirm(session.user, receipt.get("h"))
    return False


registry.message_handlers.insert(0, record_receipt)


@registry.iq("query", OFFLINE_NS)
def offline_list(session, iq, _query):
    files = []
    for entry in store_of(session.server).offered(session.user):
        attrs = {key: entry.get(key) for key in ("hash", "name", "time", "mime-type", "size",
                                                 "group", "count", "index")}
        attrs["from"] = f"{entry['from']}@{session.domain}"
        files.append(element("file", attrs))
    session.send(session.iq_result(iq, [element("query", {"xmlns": OFFLINE_NS}, files)]))


@registry.iq("o", CONFIRM_NS)
def confirm_file(session, iq, child):
    store_of(session.server).confirm(session.user, child.get("h") or "")
    if iq.get("id"):
        session.send(session.iq_result(iq))
