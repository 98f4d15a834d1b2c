"""Generated people in the people search: paging every listing to its end, the orders of the
two modes, what one client may ask of one search, and what a search shows of a person (what the
people lists show of the people logged in, never their e-mail address)."""

import os
import plistlib
import unittest

from mireval import people, seedpeople
from servicefixture import ServiceProcess, read_until

SEARCHER = "13800000031"
# A searcher who lives in a city (上海) and a province (浙江) of their own.
PLACED_SEARCHER = "13800000032"
PLACED_VCARD = ("<vCard xmlns='vcard-temp'><NICKNAME>Placed</NICKNAME>"
                "<ADR><LOCALITY>上海</LOCALITY><REGION>浙江</REGION></ADR></vCard>")
AREAS = os.path.join(os.path.dirname(__file__), "..", "..", "resources", "Provineces.plist")
COUNT = 240
NS = people.PEOPLE_NS


class PeopleSeedTest(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.service = ServiceProcess()
        cls.service.admin("--seed-people", str(COUNT))
        cls.service.start()
        cls.service.add_account(SEARCHER)
        cls.client = cls.service.login(SEARCHER)

    @classmethod
    def tearDownClass(cls):
        cls.client.close()
        cls.service.close()

    def search(self, **attrs):
        text = "".join(f" {name}='{value}'" for name, value in attrs.items())
        stanza, _ = self.client.iq("get", self.service.address, f"<query xmlns='{NS}'{text}/>")
        return stanza

    def page(self, **attrs):
        """(total, [phone]) of one answer."""
        query = self.search(**attrs).find("query")
        return int(query.get("count")), [p.get("name") for p in query.findall("people")]

    def whole(self, size, **attrs):
        """Every phone of a listing, asked page by page until the total is reached."""
        total, phones = self.page(index=0, size=size, **attrs)
        while len(phones) < total:
            _, more = self.page(index=len(phones), size=size, **attrs)
            self.assertTrue(more, "a page before the end came back empty")
            phones += more
        return total, phones

    def test_every_filter_pages_to_its_end_without_repeats_or_gaps(self):
        generated = dict(seedpeople.generate(COUNT))
        online = {phone for phone, p in generated.items() if p["online"]}
        cases = [
            ({"x": "1"}, online),
            ({"x": "1", "y": "2"}, {p for p in online if generated[p]["sex"] == "2"}),
            ({"x": "1", "c": "1", "ct": "宁波", "pv": "浙江"},
             {p for p in online if generated[p]["city"] == "宁波"}),
            ({"x": "1", "v": "1"}, {p for p in online if generated[p]["avatar"]}),
            ({"x": "1", "r": "1"}, online),
            ({"x": "1", "r": "2"}, online),
            # The online users' search: the people logged in, found by any part of their number
            # or by its first and last digits.
            ({"all": "1", "s": "1"}, online),
            ({"all": "1", "s": "1", "f": "1390000012"},
             {str(13900000120 + n) for n in range(10)} & online),
            ({"all": "1", "s": "1", "f": "139*0042"}, {"13900000042"} & online),
            ({"all": "1", "s": "1", "f": "139*"}, set()),
        ]
        for attrs, expected in cases:
            with self.subTest(attrs=attrs):
                total, phones = self.whole(30, n="0", **attrs)
                self.assertEqual(len(phones), len(set(phones)))
                self.assertEqual(set(phones), expected)
                self.assertEqual(total, len(expected))

    def test_the_new_mode_lists_the_latest_first_and_near_the_closest_first(self):
        _, newest = self.page(index=0, size=3, n="0", x="1", r="1")
        latest = sorted((p for p, g in seedpeople.generate(COUNT) if g["online"]), reverse=True)
        self.assertEqual(newest, latest[:3])
        # The searcher has no place: nearest-first falls back to phone order.
        _, near = self.page(index=0, size=3, n="0", x="1", r="2")
        self.assertEqual(near, sorted(latest)[:3])

    def test_one_answer_is_bounded_and_a_long_text_is_refused(self):
        online = [phone for phone, p in seedpeople.generate(COUNT) if p["online"]]
        total, phones = self.page(index=0, size=100000, n="0", all="1")
        self.assertEqual(total, len(online))
        self.assertEqual(len(phones), people.PAGE_LIMIT)
        refused = self.search(index=0, size=8, f="1" * (people.TEXT_LIMIT + 1))
        self.assertEqual(refused.get("type"), "error")

    def test_a_search_shows_what_the_lists_show_of_people_logged_in_and_nothing_else(self):
        other = "13800000033"
        self.service.add_account(other)
        client = self.service.login(other)
        client.iq("set", None, "<vCard xmlns='vcard-temp'><NICKNAME>Other</NICKNAME>"
                  "<EMAIL><USERID>other@example.org</USERID></EMAIL><DESC>x</DESC></vCard>")
        for attrs in ({"f": other, "all": "1", "s": "1"}, {"f": "Other", "all": "1", "s": "1"},
                      {"x": "1"}):
            with self.subTest(attrs=attrs):
                found = self.search(index=0, size=5, **attrs).find("query").findall("people")
                self.assertEqual([p.get("name") for p in found if p.get("name") == other],
                                 [other])
                for person in found:
                    self.assertLessEqual(set(person.attrib), {"name", "nk", "x", "a", "s", "p"})
        # Logged out (the service ended the stream it closed), the account is found by no
        # search, whatever its kind.
        client.send("</stream:stream>")
        read_until(client.sock, b"</stream:stream>")
        client.close()
        for attrs in ({"f": other, "all": "1", "s": "1"}, {"f": other, "all": "1", "n": "0"},
                      {"f": other}):
            with self.subTest(logged_out=attrs):
                self.assertEqual(self.page(index=0, size=5, **attrs), (0, []))

    def test_a_silent_search_account_gets_no_answer(self):
        self.service.admin("--flag", SEARCHER, "silent_search", "on")
        try:
            search_id = self.client.next_id()
            self.client.send(f"<iq type='get' id='{search_id}' to='{self.service.address}'>"
                             f"<query xmlns='{NS}' index='0' size='5'/></iq>")
            # Stanzas are answered in order: once the ping is, the search never will be.
            self.client.iq("get", self.service.address, "<ping xmlns='urn:xmpp:ping'/>")
            self.assertFalse([s for s, _ in self.client.inbox if s.get("id") == search_id])
        finally:
            self.service.admin("--flag", SEARCHER, "silent_search", "off")
        self.assertTrue(self.page(index=0, size=5)[1])

    def test_generated_people_have_avatar_pictures(self):
        for phone, person in seedpeople.generate(12):
            if person["avatar"]:
                path = seedpeople.photo_path(self.service.state, phone, f"seed{phone}")
                with open(path, "rb") as f:
                    self.assertEqual(f.read(8), b"\x89PNG\r\n\x1a\n")


class PlacedSearcherTest(unittest.TestCase):
    """The generated people's places, and a searcher who has one of their own."""
    COUNT = 24

    @classmethod
    def setUpClass(cls):
        cls.service = ServiceProcess()
        cls.service.admin("--seed-people", str(cls.COUNT))
        cls.service.start()
        cls.service.add_account(PLACED_SEARCHER)
        cls.placed = cls.service.login(PLACED_SEARCHER)
        cls.placed.iq("set", None, PLACED_VCARD)

    @classmethod
    def tearDownClass(cls):
        cls.placed.close()
        cls.service.close()

    def test_generated_people_live_in_the_cities_the_window_offers(self):
        with open(AREAS, "rb") as f:
            areas = plistlib.load(f)
        for phone, person in seedpeople.generate(len(seedpeople.PLACES)):
            with self.subTest(phone=phone):
                if person["province"]:
                    self.assertIn(person["city"], areas[person["province"]])
                else:
                    self.assertEqual(areas[person["city"]], [])

    def test_a_searcher_with_a_city_finds_people_elsewhere_unless_a_place_is_asked(self):
        generated = dict(seedpeople.generate(self.COUNT))
        online = {phone for phone, p in generated.items() if p["online"]}
        cases = [
            # The people wall's search as the window sends it: no n, no city, the own province.
            ({"x": "1", "b": "1", "r": "1"},
             {p for p in online if generated[p]["province"] == "浙江"}),
            ({"x": "1", "c": "1", "ct": "北京"},
             {p for p in online if generated[p]["city"] == "北京"}),
            # The online users' search: everyone logged in, no place.
            ({"all": "1", "s": "1"}, online),
            ({"all": "1", "s": "1", "f": "13900000004"}, {"13900000004"} & online),
        ]
        for attrs, expected in cases:
            with self.subTest(attrs=attrs):
                query = self.placed.iq(
                    "get", self.service.address,
                    f"<query xmlns='{NS}' index='0' size='1000'" +
                    "".join(f" {k}='{v}'" for k, v in attrs.items()) + "/>")[0].find("query")
                phones = {p.get("name") for p in query.findall("people")}
                self.assertEqual(int(query.get("count")), len(expected))
                self.assertEqual(phones, expected)


if __name__ == "__main__":
    unittest.main()


class NewcomerTest(unittest.TestCase):
    """Accounts made after the generated people are the newest: the new mode lists them first."""

    def test_accounts_made_after_the_generated_people_come_first_newest_first(self):
        service = ServiceProcess()
        try:
            service.admin("--seed-people", "12")
            service.start()
            first, second = "13700000001", "13700000002"
            service.add_account(first)
            service.add_account(second)
            clients = [service.login(first), service.login(second)]
            query = clients[0].iq("get", service.address,
                                  f"<query xmlns='{NS}' index='0' size='3' n='0' x='1' r='1'/>")
            found = [p.get("name") for p in query[0].find("query").findall("people")]
            self.assertEqual(found, [second, "13900000010", "13900000009"])
            for client in clients:
                client.close()
        finally:
            service.close()

