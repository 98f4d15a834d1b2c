"""vCards (XEP-0054) kept as the element each account stored, the program's added fields
included, one file an account (vcards/<phone>.xml), with the columns the people search reads
written beside (profiles.py). A served vCard carries the avatar picture as PHOTO when the account's album holds
the photo its AVT names (photos/<phone>/<hash>.jpg in the state folder)."""

import base64
import os
import re

from . import profiles
from .accounts import flag
from .handlers import registry
from .jsonstore import CorruptStore, keep_aside, write_bytes_atomically
from .roster import bare
from .xmlstream import element, parse_element, serialize

VCARD_NS = "vcard-temp"
SAFE_NAME = re.compile(r"[0-9A-Za-z_-]+")


def is_safe_name(name: str) -> bool:
    return isinstance(name, str) and SAFE_NAME.fullmatch(name) is not None


def vcard_path(server, phone: str) -> str:
    return os.path.join(server.state_dir, "vcards", phone + ".xml")


def photo_path(state_dir: str, phone: str, photo_hash: str) -> str:
    return os.path.join(state_dir, "photos", phone, photo_hash + ".jpg")


def load_vcard(server, phone: str):
    """The stored vCard element of an account, or None when it has none. A stored vCard that
    cannot be read raises CorruptStore; it stays in place until the account stores a new one."""
    if not is_safe_name(phone):
        return None
    path = vcard_path(server, phone)
    try:
        with open(path, encoding="utf-8") as f:
            return parse_element(f.read())
    except FileNotFoundError:
        return None
    except ValueError as error:  # not UTF-8, or not XML
        raise CorruptStore(path) from error


def store_vcard(server, phone: str, vcard):
    """Replaces the account's stored vCard (one that could not be read is kept aside first)
    and the profile columns the people search reads."""
    path = vcard_path(server, phone)
    os.makedirs(os.path.dirname(path), exist_ok=True)
    try:
        load_vcard(server, phone)
    except CorruptStore as corrupt:
        server.log(f"{corrupt}: kept as {keep_aside(path)}")
    def write():
        write_bytes_atomically(path, serialize(vcard).encode("utf-8"))
        return path
    profiles.stored(server, phone, vcard, write)


def with_avatar(server, phone: str, vcard):
    photo_hash = vcard.findtext("AVT") or ""
    if not is_safe_name(photo_hash) or vcard.find("PHOTO") is not None:
        return vcard
    try:
        with open(photo_path(server.state_dir, phone, photo_hash), "rb") as f:
            picture = f.read()
    except OSError:
        return vcard
    vcard.append(element("PHOTO", children=[
        element("TYPE", text="image/jpeg"),
        element("BINVAL", text=base64.b64encode(picture).decode("ascii"))]))
    return vcard


@registry.iq("vCard", VCARD_NS)
def answer_vcard(session, iq, child):
    server = session.server
    owner = bare(iq.get("to")) or session.bare_jid
    phone, _, domain = owner.partition("@")
    if iq.get("type") == "set":
        if owner != session.bare_jid:
            session.send(session.iq_error(iq, "forbidden", "auth"))
            return
        store_vcard(server, phone, child)
        session.send(session.iq_result(iq))
        return
    if owner != session.bare_jid and flag(server.accounts.get(session.user), "silent_profiles"):
        return
    if domain != session.domain or not is_safe_name(phone) or server.accounts.get(phone) is None:
        session.send(session.iq_error(iq, "item-not-found"))
        return
    try:
        vcard = load_vcard(server, phone)
    except CorruptStore as corrupt:
        server.log(str(corrupt))
        session.send(session.iq_error(iq, "internal-server-error", "wait"))
        return
    if vcard is None:
        vcard = element("vCard", {"xmlns": VCARD_NS})
    answer = session.iq_result(iq, [with_avatar(server, phone, vcard)])
    answer.set("from", owner)
    session.send(answer)
