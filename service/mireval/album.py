"""Each user's photo album: pictures whose full form is in the file store (uploaded through the
album's transfer element, files.py) and whose small inline form is kept beside the avatars in
photos/<phone>/<hash>.jpg (vcard.py serves the avatar from there).

  p xmlns='x:a' h=HASH with d = Base64 picture (set, to the domain): adds the picture whose
      full form the user uploaded, with its inline form;
  p xmlns='x:a' h=HASH (get, to the owner's JID): answered from the owner with the inline
      picture in d;
  p xmlns='x:d' h=HASH (set): takes the picture out of the user's album.
Inline pictures count against their owner's file quota. Who may see an album, inline and full:
its owner, and the contacts who receive the owner's presence (subscription "from" or "both" in
the owner's roster) unless the owner's privacy list denies them IQs. Refusals carry err = the
file store's code in the p element.
"""

import base64
import binascii
import os

from . import privacy
from .filestore import BAD_REQUEST, NOT_ALLOWED, NOT_FOUND, FileError, is_file_hash
from .handlers import registry
from .jsonstore import write_bytes_atomically
from .roster import bare, subscription_of
from .vcard import is_safe_name, photo_path
from .xmlstream import element

ADD_NS = "x:a"
DELETE_NS = "x:d"


def _phone(server, jid: str):
    phone, at, domain = bare(jid).partition("@")
    return phone if at and domain == server.address and is_safe_name(phone) else None


def has_photo(server, owner: str, photo_hash: str) -> bool:
    phone = _phone(server, owner)
    return (phone is not None and is_file_hash(photo_hash) and
            os.path.exists(photo_path(server.state_dir, phone, photo_hash)))


def may_see(server, viewer: str, owner: str) -> bool:
    """Whether viewer (a bare JID) may see owner's album."""
    if viewer == owner:
        return True
    if subscription_of(server, owner, viewer) not in ("from", "both"):
        return False
    return not privacy.blocks(server, owner, viewer, "iq")


def may_fetch(server, viewer: str, owner: str, photo_hash: str) -> bool:
    """Whether viewer may fetch the full picture of one of owner's album photos."""
    return has_photo(server, owner, photo_hash) and may_see(server, viewer, owner)


def _refuse(session, iq, xmlns, photo_hash, error: FileError):
    from .files import refusal  # files imports this module
    payload = element("p", {"xmlns": xmlns, "h": photo_hash, "err": error.code})
    session.send(refusal(session, iq, payload, error))


@registry.iq("p", ADD_NS)
def add_or_fetch(session, iq, child):
    photo_hash = child.get("h") or ""
    try:
        if iq.get("type") == "set":
            add(session, photo_hash, child.findtext("d") or "")
            session.send(session.iq_result(iq, [element("p", {"xmlns": ADD_NS, "h": photo_hash})]))
        else:
            owner = bare(iq.get("to")) or session.bare_jid
            picture = inline_picture(session, owner, photo_hash)
            answer = session.iq_result(iq, [element("p", {"xmlns": ADD_NS, "h": photo_hash}, [
                element("d", text=base64.b64encode(picture).decode("ascii"))])])
            answer.set("from", owner)
            session.send(answer)
    except FileError as error:
        _refuse(session, iq, ADD_NS, photo_hash, error)


def add(session, photo_hash: str, text: str):
    from .files import store_of
    if not is_file_hash(photo_hash):
        raise FileError(BAD_REQUEST, f"not a SHA-1 picture name: {photo_hash[:60]!r}")
    store = store_of(session.server)
    if not (store.is_complete(photo_hash) and store.uploaded_by(session.user, photo_hash)):
        raise FileError(NOT_FOUND, f"{session.user} uploaded no picture {photo_hash}")
    try:
        picture = base64.b64decode(text.strip(), validate=True)
    except (binascii.Error, ValueError):
        raise FileError(BAD_REQUEST, "the inline picture is not Base64") from None
    if not picture:
        raise FileError(BAD_REQUEST, "no inline picture")
    path = photo_path(session.server.state_dir, session.user, photo_hash)
    replaced = os.path.getsize(path) if os.path.exists(path) else 0
    store.check_room(session.user, len(picture) - replaced)
    os.makedirs(os.path.dirname(path), exist_ok=True)
    write_bytes_atomically(path, picture)
    session.server.log(f"photo {photo_hash} added to the album of {session.user}")


def inline_picture(session, owner: str, photo_hash: str) -> bytes:
    server = session.server
    if not may_see(server, session.bare_jid, owner):
        raise FileError(NOT_ALLOWED, f"{session.user} may not see the album of {owner}")
    if not has_photo(server, owner, photo_hash):
        raise FileError(NOT_FOUND, f"no photo {photo_hash[:60]!r} in the album of {owner}")
    with open(photo_path(server.state_dir, _phone(server, owner), photo_hash), "rb") as f:
        return f.read()


@registry.iq("p", DELETE_NS)
def delete(session, iq, child):
    photo_hash = child.get("h") or ""
    if iq.get("type") != "set" or not has_photo(session.server, session.bare_jid, photo_hash):
        _refuse(session, iq, DELETE_NS, photo_hash,
                FileError(NOT_FOUND, f"no photo {photo_hash[:60]!r} in the album of "
                          f"{session.user}"))
        return
    os.remove(photo_path(session.server.state_dir, session.user, photo_hash))
    session.server.log(f"photo {photo_hash} taken out of the album of {session.user}")
    session.send(session.iq_result(iq, [element("p", {"xmlns": DELETE_NS, "h": photo_hash})]))
