"""Generated people, so that the people search has something to list on a fresh run: accounts
with profiles, avatars (a small picture in the album), a position and an online state.

The generation is fixed by its count alone: the same count always gives the same people, so a
test can predict what a search finds. What they have beside their vCards (position, online
state, the order they joined in) is kept with their profiles (profiles.py)."""

import os
import random
import struct
import zlib

from . import profiles
from .jsonstore import write_bytes_atomically
from .profiles import PLACES
from .vcard import photo_path, store_vcard
from .xmlstream import element

FIRST_PHONE = 13900000000
SYLLABLES = ["an", "bo", "chen", "di", "fang", "gu", "hui", "jia", "kai", "lan", "mei", "ning",
             "ping", "qing", "rui", "shu", "ting", "wen", "xiu", "yan", "zhi"]


def png(width: int, height: int, colour) -> bytes:
    """A plain picture of one colour, as PNG (the client reads pictures by their content)."""
    row = b"\x00" + bytes(colour) * width
    def chunk(kind, data):
        return (struct.pack(">I", len(data)) + kind + data +
                struct.pack(">I", zlib.crc32(kind + data) & 0xFFFFFFFF))
    header = struct.pack(">IIBBBBB", width, height, 8, 2, 0, 0, 0)
    return (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", header) +
            chunk(b"IDAT", zlib.compress(row * height)) + chunk(b"IEND", b""))


class _StateOnly:
    """What store_vcard needs of a server: its state folder, its database and a log."""

    def __init__(self, state_dir, database):
        self.state_dir = state_dir
        self.db = database

    def log(self, text):
        pass


def generate(count: int):
    """[(phone, profile)] of count people; the same count gives the same people."""
    rng = random.Random(count)
    people = []
    for n in range(count):
        province, city, lat, lon = PLACES[n % len(PLACES)]
        name = "".join(rng.choice(SYLLABLES) for _ in range(2)).capitalize()
        people.append((str(FIRST_PHONE + n), {
            "nickname": f"{name} {n}",
            "sex": "2" if n % 2 else "1",
            "birth_year": 1960 + (n * 7) % 45,  # ages from about 20 to 65
            "province": province,
            "city": city,
            "avatar": n % 3 != 0,
            "online": n % 4 != 3,
            "lat": round(lat + rng.uniform(-0.3, 0.3), 4),
            "lon": round(lon + rng.uniform(-0.3, 0.3), 4),
            "joined": n,
        }))
    return people


def seed(state_dir: str, database, store, count: int):
    """Adds count generated people to the service's state (accounts, vCards, avatars and what
    they have beside); people seeded earlier stay."""
    server = _StateOnly(state_dir, database)
    for phone, person in generate(count):
        with database.write():
            store.create(phone)
            fields = [element("NICKNAME", text=person["nickname"]),
                      element("SEX", text="女" if person["sex"] == "2" else "男"),
                      element("AGE", text=f"{person['birth_year']}-01-01"),
                      element("SIGN", text=f"来自{person['city']}"),
                      element("ADR", children=[element("LOCALITY", text=person["city"]),
                                               element("REGION", text=person["province"] or
                                                       person["city"])])]
            if person["avatar"]:
                photo_hash = f"seed{phone}"
                colour = (int(phone[-2:]) * 37 % 256, int(phone[-3:]) * 11 % 256, 160)
                target = photo_path(state_dir, phone, photo_hash)
                os.makedirs(os.path.dirname(target), exist_ok=True)
                write_bytes_atomically(target, png(48, 48, colour))
                fields += [element("AVT", text=photo_hash),
                           element("PTS", children=[element("P", {"h": photo_hash, "s": "1"})])]
            store_vcard(server, phone, element("vCard", {"xmlns": "vcard-temp"}, fields))
            profiles.remember_generated(database, phone, person["online"], person["lat"],
                                        person["lon"], person["joined"])
