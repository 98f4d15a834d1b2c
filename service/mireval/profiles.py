"""What the people search looks at in each account's profile, kept as columns of the service's
database (the profiles table): written whenever an account stores its vCard, so that a search
reads columns and never a vCard. A vCard file put into the vcards folder by other means (a new
file, or one renamed over the old) is read at the next search: a search looks whether the
folder changed, and each row remembers the file it was read from.
Generated people (seedpeople.py) also keep their position, the order they joined in and
whether they count as logged in."""

import datetime
import os
import re

from .fields import is_number
from .store import Database
from .xmlstream import element, parse_element

# The profile screens store the sex as a word; the search asks for it as a code.
SEX_CODES = {"1": "1", "男": "1", "2": "2", "女": "2"}
BIRTHDAY = re.compile(r"^(\d{4})(?:-(\d{1,2})(?:-(\d{1,2}))?)?$")
# (province, city, latitude, longitude), named as the window's area chooser names them
# (resources/Provineces.plist); the province is left out where it is the city. A user whose
# city is one of these is placed at its centre, unless the user has a position of its own.
PLACES = [
    ("浙江", "杭州", 30.27, 120.15),
    ("浙江", "宁波", 29.87, 121.55),
    ("", "北京", 39.90, 116.40),
    ("广东", "广州", 23.13, 113.26),
    ("广东", "深圳", 22.54, 114.06),
    ("", "上海", 31.23, 121.47),
]
COLUMNS = ("nickname", "nickname_key", "email", "sex", "sex_code", "birthday", "fixed_age",
           "birth_key", "signature", "city", "province", "avatar", "photos", "city_lat",
           "city_lon")


def birth_key(birthday: str):
    """The birthday ("YYYY", "YYYY-MM" or "YYYY-MM-DD") as the number YYYYMMDD (a missing
    month or day is the first), which orders as the dates do; None when it is no birthday."""
    match = BIRTHDAY.match(birthday)
    if match is None:
        return None
    year, month, day = (int(part) if part else 1 for part in match.groups())
    return year * 10000 + month * 100 + day


def fixed_age(birthday: str):
    """The age when the profile gives a plain number of years, else None."""
    return int(birthday) if is_number(birthday) and len(birthday) <= 3 else None


def age(fixed, key, today: datetime.date):
    """Years since the birthday (or the plain number of years); None when there is neither."""
    if fixed is not None:
        return fixed
    if key is None:
        return None
    year, month, day = key // 10000, key // 100 % 100, key % 100
    return today.year - year - ((today.month, today.day) < (month, day))


def columns_of(vcard) -> dict:
    """The profile columns of a vCard element."""
    text = (lambda path: vcard.findtext(path) or "")
    birthday = text("AGE")
    city = text("ADR/LOCALITY")
    centre = next(((lat, lon) for _, name, lat, lon in PLACES if name == city), (None, None))
    nickname = text("NICKNAME")
    return {"nickname": nickname, "nickname_key": nickname.lower(), "email": text("EMAIL/USERID"),
            "sex": text("SEX"), "sex_code": SEX_CODES.get(text("SEX"), ""),
            "birthday": birthday, "fixed_age": fixed_age(birthday),
            "birth_key": birth_key(birthday), "signature": text("SIGN"), "city": city,
            "province": text("ADR/REGION"), "avatar": text("AVT"),
            "photos": len(vcard.findall("PTS/P")), "city_lat": centre[0],
            "city_lon": centre[1]}


def remember(database: Database, phone: str, vcard, signature: str):
    """Writes the profile columns of the account's vCard, read from the file of that
    signature (see signature_of)."""
    values = dict(columns_of(vcard), vcard_signature=signature)
    names = ", ".join(values)
    marks = ", ".join(f":{name}" for name in values)
    updates = ", ".join(f"{name} = excluded.{name}" for name in values)
    database.run(f"INSERT INTO profiles (phone, {names}) VALUES (:phone, {marks}) "
                 f"ON CONFLICT (phone) DO UPDATE SET {updates}", dict(values, phone=phone))


def signature_of(path: str) -> str:
    """What tells whether a file changed: its inode, size and time."""
    found = os.stat(path)
    return f"{found.st_ino}:{found.st_size}:{found.st_mtime_ns}"


def folder_of(state_dir: str) -> str:
    return os.path.join(state_dir, "vcards")


def _folder_time(state_dir: str):
    try:
        return os.stat(folder_of(state_dir)).st_mtime_ns
    except FileNotFoundError:
        return None


def stored(server, phone: str, vcard, write):
    """Stores the account's vCard by write() and its columns; the folder then counts as read
    unless something else changed it meanwhile."""
    seen = server.__dict__.setdefault("_vcards_read", [None])
    before = _folder_time(server.state_dir)
    with server.db.write():
        path = write()
        remember(server.db, phone, vcard, signature_of(path))
    if seen[0] == before:
        seen[0] = _folder_time(server.state_dir)


def refresh(server):
    """Reads the vCards the folder gained or changed by other means than the service's own
    stores, once the folder changed since it was last looked at."""
    from .vcard import is_safe_name

    seen = server.__dict__.setdefault("_vcards_read", [None])
    now = _folder_time(server.state_dir)
    if now is None or now == seen[0]:
        return
    seen[0] = now
    known = dict(server.db.all("SELECT phone, vcard_signature FROM profiles"))
    with os.scandir(folder_of(server.state_dir)) as entries, server.db.write():
        for entry in entries:
            phone, dot, ending = entry.name.partition(".")
            if ending != "xml" or not is_safe_name(phone):
                continue
            try:
                signature = signature_of(entry.path)
                if known.get(phone) == signature:
                    continue
                with open(entry.path, encoding="utf-8") as f:
                    vcard = parse_element(f.read())
            except FileNotFoundError:
                continue
            except (OSError, ValueError) as error:
                server.log(f"{entry.path} cannot be read ({error}): its account is found by "
                           "its number alone until it stores its profile again")
                vcard = element("vCard")
            remember(server.db, phone, vcard, signature)


def remember_generated(database: Database, phone: str, online: bool, lat, lon, joined):
    """Writes what a generated person has beside its vCard."""
    database.run("INSERT INTO profiles (phone, online, own_lat, own_lon, joined) VALUES "
                 "(?, ?, ?, ?, ?) ON CONFLICT (phone) DO UPDATE SET online = excluded.online, "
                 "own_lat = excluded.own_lat, own_lon = excluded.own_lon, "
                 "joined = excluded.joined", (phone, int(bool(online)), lat, lon, joined))
