"""The people search ("xmpp:online:people"): the users logged in now, filtered and counted,
one page per answer, found in the profile columns written when each vCard was stored
(profiles.py): a search reads no vCard. Of each user it gives what the people lists show (the
phone number, nickname, sex, age, signature and the number of album photos), never the e-mail
address.

Attributes of the query and what they select:
  index, size   the page: users index .. index+size-1 of all matches (ordered by phone number)
  f             a nickname (any part, letter case ignored) or phone number (any part), or
                "138*1234": the first and last digits of a phone number
  y             sex: 1 male, 2 female (the vCard's SEX, as a code or as the word 男 or 女)
  a, e          age range, both ends included (age in years from the birthday in AGE)
  ct, pv        city (LOCALITY) and province (REGION) equal to these (with c="1")
  b="1"         users of the searcher's own province (everyone when the searcher has none)
  v="1"         only users with an avatar (AVT and at least one album photo)
  r="2"         nearest first (from the searcher's position); r="1" newest accounts first;
                otherwise by phone number
  all, s, x, n  the kind of search the client made; they select nothing by themselves: a
                search is limited to a place only by ct, pv and b, and never reaches the
                accounts that are not logged in
The searcher and the system account are never listed. Generated people (seedpeople.py) count as
logged in when their stored state says so. One answer holds at most PAGE_LIMIT users, and a
search text longer than TEXT_LIMIT is refused; a user's searches are paced (limits.py)."""

import datetime
import json

from . import profiles
from .accounts import flag
from .fields import is_number, number
from .handlers import registry
from .xmlstream import element

PEOPLE_NS = "xmpp:online:people"
SYSTEM_ACCOUNT = "10000"
PAGE_LIMIT = 50
TEXT_LIMIT = 64
# Where a user is: a generated person's own position, else the centre of the user's city when
# it is a known one (else nowhere).
LATITUDE = "COALESCE(p.own_lat, p.city_lat)"
LONGITUDE = "COALESCE(p.own_lon, p.city_lon)"


def is_well_formed(query) -> bool:
    """Whether the numbers of a query are numbers."""
    return (all(is_number(query.get(name) or "0") for name in ("index", "size", "a", "e")) and
            len(query.get("f") or "") <= TEXT_LIMIT)


def _date_key(today: datetime.date, years_back: int) -> int:
    """The date years_back years before today as YYYYMMDD (see profiles.birth_key)."""
    return (today.year - years_back) * 10000 + today.month * 100 + today.day


def conditions(server, query, searcher: str, me, today) -> tuple:
    """The SQL conditions on accounts a and profiles p that a query asks for, and their
    values."""
    wanted = query.get
    where = ["a.phone NOT IN (?, ?)",
             "(a.phone IN (SELECT value FROM json_each(?)) OR p.online = 1)"]
    values = [searcher, SYSTEM_ACCOUNT,
              json.dumps([jid.split("@", 1)[0] for jid in server.sessions])]
    text = wanted("f") or ""
    if text:
        either = ["instr(a.phone, ?) > 0", "instr(p.nickname_key, ?) > 0"]
        values += [text, text.lower()]
        first, star, last = text.partition("*")
        if star and first.isdigit() and last.isdigit():  # first and last digits of a number
            either.append("length(a.phone) >= ? AND substr(a.phone, 1, ?) = ? AND "
                          "substr(a.phone, -?) = ?")
            values += [len(first) + len(last), len(first), first, len(last), last]
        where.append("(" + " OR ".join(f"({test})" for test in either) + ")")
    for attribute, column in (("y", "sex_code"), ("ct", "city"), ("pv", "province")):
        if wanted(attribute):
            where.append(f"p.{column} = ?")
            values.append(wanted(attribute))
    if wanted("b") == "1" and me["province"]:
        where.append("p.province = ?")
        values.append(me["province"])
    if wanted("v") == "1":
        where.append("p.avatar != '' AND p.photos > 0")
    if wanted("a") and wanted("e"):
        youngest, oldest = int(wanted("a")), int(wanted("e"))
        where.append("(p.fixed_age BETWEEN ? AND ? OR p.fixed_age IS NULL AND "
                     "p.birth_key <= ? AND p.birth_key > ?)")
        values += [youngest, oldest, _date_key(today, youngest), _date_key(today, oldest + 1)]
    return " AND ".join(where), values


def order_of(mode, me) -> tuple:
    """The SQL order the mode asks, and its values; ties by phone number, so that pages of the
    same search never overlap nor leave anyone out."""
    if mode == "1":  # accounts in the order they were made: a sign-up of today comes first
        return "a.rowid DESC", []
    if mode == "2" and me["lat"] is not None:
        return (f"{LATITUDE} IS NULL, ({LATITUDE} - ?) * ({LATITUDE} - ?) + "
                f"({LONGITUDE} - ?) * ({LONGITUDE} - ?), a.phone",
                [me["lat"], me["lat"], me["lon"], me["lon"]])
    return "a.phone", []


def searcher_of(server, phone: str) -> dict:
    """What of the searcher's own profile narrows or orders a search."""
    row = server.db.one(f"SELECT province, {LATITUDE}, {LONGITUDE} FROM profiles p "
                        "WHERE phone = ?", (phone,))
    province, lat, lon = row or ("", None, None)
    return {"province": province, "lat": lat, "lon": lon}


@registry.iq("query", PEOPLE_NS)
def answer_people(session, iq, query):
    server = session.server
    if iq.get("type") != "get" or not is_well_formed(query):
        session.send(session.iq_error(iq, "bad-request", "modify"))
        return
    if flag(server.accounts.get(session.user), "silent_search"):
        return
    if not server.searches.allows(session.user):
        session.send(session.iq_error(iq, "resource-constraint", "wait"))
        return
    profiles.refresh(server)
    today = datetime.date.today()
    me = searcher_of(server, session.user)
    where, values = conditions(server, query, session.user, me, today)
    order, order_values = order_of(query.get("r"), me)
    found = "FROM accounts a LEFT JOIN profiles p ON p.phone = a.phone WHERE " + where
    count = server.db.value(f"SELECT COUNT(*) {found}", values)
    rows = server.db.all(
        f"SELECT a.phone, p.nickname, p.sex, p.fixed_age, p.birth_key, p.signature, "
        f"p.photos {found} ORDER BY {order} LIMIT ? OFFSET ?",
        values + order_values + [min(number(query.get("size"), 0), PAGE_LIMIT),
                                 number(query.get("index"), 0)])
    people = []
    for phone, nickname, sex, fixed, key, signature, photos in rows:
        years = profiles.age(fixed, key, today)
        people.append(element("people", {
            "name": phone, "nk": nickname or "", "x": sex or "",
            "a": "" if years is None else str(years), "s": signature or "",
            "p": str(photos or 0)}))
    answer = element("query", {"xmlns": PEOPLE_NS, "count": str(count)}, people)
    session.send(session.iq_result(iq, [answer]))
