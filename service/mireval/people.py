"""The people search ("xmpp:online:people"): the users the service knows, filtered and counted,
one page per answer. Profiles come from the stored vCards.

Attributes of the query and what they select:
  index, size   the page: users index .. index+size-1 of all matches (ordered by phone number)
  all="1"       every account; without it only the users logged in now
  f             a nickname (any part, letter case ignored) or phone number (any part), or
                "138*1234": the first and last digits of a phone number
  y             sex: 1 male, 2 female (the vCard's SEX, as a code or as the word 男 or 女)
  a, e          age range, both ends included (age in years from the birthday in AGE)
  ct, pv        city (LOCALITY) and province (REGION) equal to these (with c="1")
  b="1"         users of the searcher's own province (everyone when the searcher has none)
  v="1"         only users with an avatar (AVT and at least one album photo)
  r="2"         nearest first (from the searcher's position); r="1" newest accounts first;
                otherwise by phone number
  s, x, n       the kind of search the client made; they select nothing by themselves: a
                search is limited to a place only by ct, pv and b
The searcher and the system account are never listed. Generated people (seedpeople.py) count as
logged in when their stored state says so. One answer holds at most PAGE_LIMIT users, and a
search text longer than TEXT_LIMIT is refused."""

import datetime
import math
import re

from .accounts import flag
from .fields import is_number, number
from .handlers import registry
from .jsonstore import CorruptStore
from .seedpeople import PLACES, load_people
from .vcard import load_vcard
from .xmlstream import element

PEOPLE_NS = "xmpp:online:people"
SYSTEM_ACCOUNT = "10000"
# The profile screens store the sex as a word; the search asks for it as a code.
SEX_CODES = {"1": "1", "男": "1", "2": "2", "女": "2"}
PAGE_LIMIT = 50
TEXT_LIMIT = 64
BIRTHDAY = re.compile(r"^(\d{4})(?:-(\d{1,2})(?:-(\d{1,2}))?)?$")


class Profile:
    def __init__(self, phone: str, vcard):
        text = (lambda path: (vcard.findtext(path) or "") if vcard is not None else "")
        self.phone = phone
        self.nickname = text("NICKNAME")
        self.email = text("EMAIL/USERID")
        self.sex = text("SEX")
        self.sex_code = SEX_CODES.get(self.sex, "")
        self.birthday = text("AGE")
        self.signature = text("SIGN")
        self.city = text("ADR/LOCALITY")
        self.province = text("ADR/REGION")
        self.avatar = text("AVT")
        self.photos = len(vcard.findall("PTS/P")) if vcard is not None else 0

    def age(self, today: datetime.date):
        """Years since the birthday ("YYYY", "YYYY-MM" or "YYYY-MM-DD"), or a plain number of
        years; None when AGE holds neither."""
        if is_number(self.birthday) and len(self.birthday) <= 3:
            return int(self.birthday)
        match = BIRTHDAY.match(self.birthday)
        if match is None:
            return None
        year, month, day = (int(part) if part else 1 for part in match.groups())
        return today.year - year - ((today.month, today.day) < (month, day))


def profile_of(server, phone: str) -> Profile:
    """The account's profile; an empty one when its stored vCard cannot be read (reported)."""
    try:
        return Profile(phone, load_vcard(server, phone))
    except CorruptStore as corrupt:
        server.log(str(corrupt))
        return Profile(phone, None)


def _number_section(text: str, phone: str) -> bool:
    """Whether text is "first digits*last digits" of the phone number."""
    first, star, last = text.partition("*")
    return (bool(star) and first.isdigit() and last.isdigit() and
            len(first) + len(last) <= len(phone) and
            phone.startswith(first) and phone.endswith(last))


def matches(query, profile: Profile, me: Profile, today) -> bool:
    wanted = query.get
    text = wanted("f") or ""
    tests = [
        not text or text in profile.phone or text.lower() in profile.nickname.lower() or
        _number_section(text, profile.phone),
        not wanted("y") or profile.sex_code == wanted("y"),
        not wanted("ct") or profile.city == wanted("ct"),
        not wanted("pv") or profile.province == wanted("pv"),
        wanted("b") != "1" or not me.province or profile.province == me.province,
        wanted("v") != "1" or (profile.avatar and profile.photos > 0),
    ]
    if wanted("a") and wanted("e"):
        age = profile.age(today)
        tests.append(age is not None and int(wanted("a")) <= age <= int(wanted("e")))
    return all(tests)


def is_well_formed(query) -> bool:
    """Whether the numbers of a query are numbers."""
    return (all(is_number(query.get(name) or "0") for name in ("index", "size", "a", "e")) and
            len(query.get("f") or "") <= TEXT_LIMIT)


def position_of(people: dict, profile: Profile):
    """(latitude, longitude) of a user: a generated person's own, else the centre of the user's
    city when it is a known one, else None."""
    own = people.get(profile.phone)
    if isinstance(own, dict) and isinstance(own.get("lat"), (int, float)):
        return own["lat"], own.get("lon", 0)
    for _, city, lat, lon in PLACES:
        if city == profile.city:
            return lat, lon
    return None


def ordered(found, mode, people: dict, me: Profile):
    """The found profiles in the order the mode asks; ties by phone number, so that pages of
    the same search never overlap nor leave anyone out."""
    if mode == "1":
        joined = lambda p: people.get(p.phone, {}).get("joined", -1)
        return sorted(found, key=lambda p: (-joined(p), p.phone))
    here = position_of(people, me) if mode == "2" else None
    if here is None:
        return sorted(found, key=lambda p: p.phone)

    def distance(profile):
        there = position_of(people, profile)
        return math.inf if there is None else math.dist(here, there)
    return sorted(found, key=lambda p: (distance(p), p.phone))


@registry.iq("query", PEOPLE_NS)
def answer_people(session, iq, query):
    server = session.server
    if iq.get("type") != "get" or not is_well_formed(query):
        session.send(session.iq_error(iq, "bad-request", "modify"))
        return
    if flag(server.accounts.get(session.user), "silent_search"):
        return
    people = load_people(server.state_dir)
    online = {jid.split("@", 1)[0] for jid in server.sessions}
    online |= {phone for phone, state in people.items()
               if isinstance(state, dict) and state.get("online") is True}
    phones = server.accounts.phones() if query.get("all") == "1" else sorted(online)
    me = profile_of(server, session.user)
    today = datetime.date.today()
    found = []
    for phone in phones:
        if phone in (session.user, SYSTEM_ACCOUNT):
            continue
        profile = profile_of(server, phone)
        if matches(query, profile, me, today):
            found.append(profile)
    found = ordered(found, query.get("r"), people, me)
    start = number(query.get("index"), 0)
    page = found[start:start + min(number(query.get("size"), 0), PAGE_LIMIT)]
    people = []
    for profile in page:
        age = profile.age(today)
        people.append(element("people", {
            "name": profile.phone, "nk": profile.nickname, "em": profile.email,
            "x": profile.sex, "a": "" if age is None else str(age), "s": profile.signature,
            "p": str(profile.photos)}))
    answer = element("query", {"xmlns": PEOPLE_NS, "count": str(len(found))}, people)
    session.send(session.iq_result(iq, [answer]))
