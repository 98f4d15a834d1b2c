"""The doors of the service: the header login with an SMS code (a code logs in once, an account
without a password of its user's choice gets a new one handed out, a void code is told apart
from a wrong one), the bound on wrong codes and the lock-out of wrong passwords."""

import asyncio
import base64
import contextlib
import re
import socket
import tempfile
import time
import unittest
from unittest import mock

from memory_transport import MemoryTransport
from mireval import accounts, limits, xmlstream
from mireval.server import Server
from mireval.session import Session
from servicefixture import (WAIT, PasswordLogin, ServiceThread, connect, start_tls,
                            stream_header)

DOMAIN = "127.0.0.9"
NEWCOMER, MEMBER = "13800000001", "13800000002"


def wrong(code):
    return "0000" if code != "0000" else "1111"


def password_is(store, phone, password):
    """Whether the account's SCRAM keys are those of the password."""
    record = store.get(phone)
    stored, _ = accounts.scram_keys(password, base64.b64decode(record["salt"]),
                                    record["iterations"])
    return base64.b64encode(stored).decode() == record["stored_key"]


class CodeLoginTest(unittest.IsolatedAsyncioTestCase):
    async def asyncSetUp(self):
        self.folder = tempfile.TemporaryDirectory()
        self.server = Server(DOMAIN, self.folder.name)
        self.logged = []
        self.server.log = self.logged.append
        self.store = self.server.accounts = accounts.AccountStore(self.folder.name,
                                                                  self.logged.append)

    async def asyncTearDown(self):
        self.folder.cleanup()

    async def answer(self, phone, pd, extra=""):
        """The attributes of the service's answer to a login header carrying pd."""
        session = Session(self.server)
        session.connection_made(MemoryTransport())
        session.data_received(
            f"<?xml version='1.0'?><stream:stream to='{DOMAIN}' xmlns='jabber:client' "
            f"xmlns:stream='http://etherx.jabber.org/streams' version='1.0' p='{phone}' "
            f"c='0000' t='ios' m='device' v='2.1.0' pd='{pd}'{extra}>".encode())
        await asyncio.sleep(0)
        header = re.search(r"<stream:stream ([^>]*)>", session.transport.written.decode())
        attrs = dict(re.findall(r"([\w:]+)='([^']*)'", header.group(1)))
        return {k: v for k, v in attrs.items() if k not in ("xmlns", "xmlns:stream", "from", "id", "version")}

    async def test_wrong_codes_until_the_code_is_void_then_a_new_one_works(self):
        self.store.set_password(MEMBER, "chosen-one")
        # A wrong code is refused in the header for a new number, and left to the password's
        # SASL (which fails) for an account; the fifth voids the code, and then even the right
        # one is refused as void.
        for phone, refused in ((NEWCOMER, {"f": "1", "e": "0"}), (MEMBER, {})):
            with self.subTest(phone=phone):
                code = self.store.issue_code(phone)
                for _ in range(accounts.CODE_TRIES - 1):
                    self.assertEqual(await self.answer(phone, wrong(code)), refused)
                void = {"f": "1", "e": "2"}
                self.assertEqual(await self.answer(phone, wrong(code)), void)
                self.assertEqual(await self.answer(phone, code), void)
                self.assertIn(f"SMS code for {phone} void after 5 wrong tries", self.logged)
                self.assertEqual((await self.answer(phone, self.store.issue_code(phone)))["a"],
                                 "1")

    async def test_a_number_without_a_valid_code_is_told_its_code_is_void(self):
        self.store.set_password(MEMBER, "chosen-one")
        code = self.store.issue_code(NEWCOMER)
        with mock.patch("time.time", return_value=time.time() + accounts.CODE_LIFETIME + 1):
            self.assertEqual(await self.answer(NEWCOMER, code), {"f": "1", "e": "2"})
        self.assertEqual(await self.answer(MEMBER, "1234"), {"f": "1", "e": "2"})
        self.assertIsNone(self.store.get(NEWCOMER))

    async def test_each_code_login_hands_out_a_new_password_and_spends_the_code(self):
        code = self.store.issue_code(NEWCOMER)
        first = await self.answer(NEWCOMER, code)
        self.assertEqual((first["a"], first["nn"]), ("1", "1"))
        self.assertTrue(password_is(self.store, NEWCOMER, first["pwd"]))
        self.assertEqual(await self.answer(NEWCOMER, code), {"f": "1", "e": "2"})
        self.assertTrue(password_is(self.store, NEWCOMER, first["pwd"]))
        newer = self.store.issue_code(NEWCOMER)
        again = await self.answer(NEWCOMER, newer)
        self.assertEqual(again["a"], "1")
        self.assertNotEqual(again["pwd"], first["pwd"])
        self.assertFalse(password_is(self.store, NEWCOMER, first["pwd"]))
        self.assertTrue(password_is(self.store, NEWCOMER, again["pwd"]))
        self.assertFalse(any(again["pwd"] in line or newer in line for line in self.logged))

    async def test_a_password_its_user_chose_is_never_replaced(self):
        self.assertIn("pwd", await self.answer(NEWCOMER, self.store.issue_code(NEWCOMER)))
        self.store.set_password(NEWCOMER, "chosen-one")
        answer = await self.answer(NEWCOMER, self.store.issue_code(NEWCOMER))
        self.assertEqual(answer["a"], "1")
        self.assertNotIn("pwd", answer)
        self.assertTrue(password_is(self.store, NEWCOMER, "chosen-one"))

    async def test_a_device_is_handed_a_key_at_its_login_and_known_by_it_after(self):
        async def key_handed(phone, shown=None):
            """The key the code login of phone (showing the key shown) was handed, or None."""
            extra = f" dk='{shown}'" if shown else ""
            answer = await self.answer(phone, self.store.issue_code(phone), extra)
            self.assertEqual(answer["a"], "1")
            return answer.get("dk")

        first = await key_handed(MEMBER)
        self.assertTrue(first)
        # (the key shown, whether it is known): its own, a made-up one, another account's.
        other = await key_handed(NEWCOMER)
        for shown, known in ((first, True), ("made-up", False), (other, False)):
            with self.subTest(shown=shown):
                self.assertEqual(await key_handed(MEMBER, shown) is None, known)
        # The keys used last are kept.
        newer = [await key_handed(MEMBER) for _ in range(limits.DEVICE_KEYS_KEPT)]
        self.assertIsNone(await key_handed(MEMBER, newer[0]))
        self.assertIsNotNone(await key_handed(MEMBER, first))
        self.assertFalse(any(key in line for key in (first, other, *newer)
                             for line in self.logged))

    async def test_an_account_whose_password_is_four_digits_is_never_told_void(self):
        # Its four digits come in the header like a code: the answer must not tell whether
        # they are its password, and so never differs from the SASL road's.
        self.store.set_password(MEMBER, "4321")
        for pd in ("4321", "1234"):
            self.assertEqual(await self.answer(MEMBER, pd), {}, pd)
        code = self.store.issue_code(MEMBER)
        self.assertEqual((await self.answer(MEMBER, code))["a"], "1")


OWNER, STRANGER_NUMBER = "13800000011", "13800000012"
OWNER_PASSWORD = "owner-password"
DAY = 86400.0


# Who knocks: the owner's device, which logged in before and shows the key it was handed then
# (from 127.0.0.1), or anyone else from an address of this machine.
DEVICE = "device"
HERE, THERE = "127.0.0.1", "127.2.0.1"


def stranger(n):
    """The address of the n-th stranger."""
    return f"127.3.0.{n + 1}"


class Door:
    """The doors of a service in this process as a client meets them, on a clock the test moves
    on: each step answers with a word."""

    def __init__(self, service):
        self.service = service
        self.offset = 0.0
        self.codes = {}  # phone -> the latest code sent to it
        self.passwords = {OWNER: OWNER_PASSWORD}  # phone -> the password it logs in with
        self.keys = {}  # phone -> the key the service handed the owner's device
        real_monotonic = time.monotonic
        service.call(lambda: setattr(service.server, "password_guard", limits.PasswordGuard(
            is_account=lambda name: service.server.accounts.get(name) is not None,
            clock=lambda: real_monotonic() + self.offset)))

    def _knock(self, phone, who, attrs):
        """(source address, attrs with the device's key when the owner's device knocks)."""
        if who != DEVICE:
            return who, attrs
        key = self.keys.get(phone)
        return HERE, attrs + (f" dk='{key}'" if key else "")

    def _keep_key(self, phone, who, answer):
        if who == DEVICE and answer.get("dk"):
            self.keys[phone] = answer["dk"]

    def header(self, attrs, source=HERE):
        """The attributes of the service's answer to an opening stream element."""
        answer = {}
        parser = xmlstream.StreamParser(lambda _name, got: answer.update(got, opened=True),
                                        lambda _stanza: None, lambda: None)
        with contextlib.closing(start_tls(connect(self.service.address, source),
                                          self.service.address,
                                          self.service.certificate)) as sock:
            sock.sendall(stream_header(self.service.address, attrs).encode())
            deadline = time.monotonic() + WAIT
            while "opened" not in answer and time.monotonic() < deadline:
                parser.feed(sock.recv(65536))
        return answer

    def ask(self, phone, who=HERE):
        """'sent' when a request for a code had one sent to the number, else 'not sent'."""
        sent = f"SMS code for {phone}: "
        before = len(self.service.logged)
        self.header(f" p='{phone}' i='device' v='2.1.0'", self._knock(phone, who, "")[0])
        lines = [line for line in self.service.logged[before:] if line.startswith(sent)]
        if not lines:
            return "not sent"
        self.codes[phone] = lines[-1][len(sent):]
        return "sent"

    def code(self, phone, which, who=HERE):
        """Logs in with the latest code sent ('right') or another ('wrong'): 'in', 'void',
        'later' (not checked), 'wrong' (the password road follows) or 'no account'."""
        latest = self.codes.get(phone, "0000")
        code = latest if which == "right" else f"{(int(latest) + 1) % 10000:04d}"
        source, attrs = self._knock(phone, who, f" p='{phone}' c='0000' t='ios' m='device' "
                                                 f"v='2.1.0' pd='{code}'")
        answer = self.header(attrs, source)
        if answer.get("a") == "1":
            self.passwords[phone] = answer.get("pwd", self.passwords.get(phone))
            self._keep_key(phone, who, answer)
            return "in"
        return {"2": "void", "0": "no account", "3": "later"}.get(answer.get("e"), "wrong")

    def password(self, phone, which, who=HERE):
        """Logs in with the account's password ('right') or another: 'in', 'locked' or
        'refused'."""
        source, attrs = self._knock(phone, who, f" p='{phone}' c='0000' t='ios' m='device' "
                                                 "v='2.1.0'")
        attempt = PasswordLogin(self.service, source, attrs)
        try:
            answer = attempt.attempt(phone, self.passwords[phone] if which == "right" else "nope")
        finally:
            attempt.close()
        if answer == "success":
            self._keep_key(phone, who, attempt.header)
        return {"success": "in", "temporary-auth-failure": "locked"}.get(answer, "refused")

    def made_up_names(self):
        """Wrong passwords for more names that are no account than the service remembers:
        'refused' when all were."""
        count = limits.TRACKED_NAMES + 10
        answers = {self.password_of(f"1390{n:07d}") for n in range(count)}
        return "refused" if answers == {"refused"} else str(answers)

    def password_of(self, name):
        self.passwords.setdefault(name, "made up")
        return self.password(name, "wrong")

    def wait(self, seconds):
        self.offset += seconds
        return "waited"


def wrong_codes(phone, count, who=HERE):
    """count wrong codes in a row for the number's code, the last of which voids it."""
    return [("code", phone, "wrong", who, "wrong")] * (count - 1) + \
        [("code", phone, "wrong", who, "void")]


def wrong_passwords(phone, count, who):
    return [("password", phone, "wrong", who, "refused")] * count


HOUR = 3601


class DoorTest(unittest.TestCase):
    # (what, [(step, arguments..., the answer it must get)]), each on a fresh service where
    # OWNER has an account with a password of its own and STRANGER_NUMBER none.
    ATTEMPTS = (
        ("a code logs in once; the password handed out with it logs in after that", [
            ("ask", STRANGER_NUMBER, "sent"), ("code", STRANGER_NUMBER, "right", "in"),
            ("code", STRANGER_NUMBER, "right", "void"),
            ("password", STRANGER_NUMBER, "right", "in"),
            ("wait", 30 * DAY, "waited"), ("code", STRANGER_NUMBER, "right", "void"),
            ("password", STRANGER_NUMBER, "right", "in")]),
        ("a code is good for ten minutes", [
            ("ask", OWNER, "sent"), ("wait", 590, "waited"), ("code", OWNER, "right", "in"),
            ("ask", OWNER, "sent"), ("wait", 610, "waited"), ("code", OWNER, "right", "void")]),
        ("a stranger's wrong codes count against him: the owner's device and other addresses "
         "still get codes and log in with them", [
            ("password", OWNER, "right", DEVICE, "in"),
            *[step for _ in range(2) for step in (("ask", OWNER, "sent"),
                                                  *wrong_codes(OWNER, accounts.CODE_TRIES))],
            ("ask", OWNER, "sent"), ("code", OWNER, "wrong", HERE, "later"),
            ("code", OWNER, "right", HERE, "later"), ("code", OWNER, "right", DEVICE, "in"),
            ("ask", OWNER, THERE, "sent"), ("code", OWNER, "right", THERE, "in"),
            ("wait", HOUR, "waited"),
            ("ask", STRANGER_NUMBER, "sent"), ("code", STRANGER_NUMBER, "wrong", "no account"),
            ("ask", STRANGER_NUMBER, THERE, "sent"),
            ("code", STRANGER_NUMBER, "right", THERE, "in")]),
        ("strangers at many addresses spend the number's allowance: then only the owner's "
         "device has its codes checked, until the allowance returns", [
            ("password", OWNER, "right", DEVICE, "in"),
            *[step for n in range(accounts.CODE_WRONG_ALLOWANCE // accounts.CODE_TRIES)
              for step in (("ask", OWNER, stranger(n), "sent"),
                           *wrong_codes(OWNER, accounts.CODE_TRIES, stranger(n)),
                           ("wait", HOUR, "waited"))],
            ("ask", OWNER, THERE, "sent"), ("code", OWNER, "right", THERE, "later"),
            ("code", OWNER, "right", DEVICE, "in"),
            ("wait", accounts.CODE_WRONG_REFILL, "waited"),
            ("ask", OWNER, THERE, "sent"), ("code", OWNER, "right", THERE, "in")]),
        ("a stranger's wrong passwords lock him out, not the owner's device nor other "
         "addresses, and stay counted under a flood of made-up names until their time is out", [
            ("password", OWNER, "right", DEVICE, "in"),
            *wrong_passwords(OWNER, limits.LOCKOUT_FAILURES, HERE),
            ("password", OWNER, "right", HERE, "locked"),
            ("password", OWNER, "right", DEVICE, "in"),
            ("password", OWNER, "right", THERE, "in"),
            ("made_up_names", "refused"),
            ("password", OWNER, "right", HERE, "locked"),
            ("wait", limits.LOCKOUT_SECONDS + 1, "waited"),
            ("password", OWNER, "right", HERE, "in")]),
        ("wrong passwords from many addresses spend the account's allowance: then only the "
         "owner's device may try, until the allowance returns", [
            ("password", OWNER, "right", DEVICE, "in"),
            *[("password", OWNER, "wrong", stranger(n // limits.FREE_FAILURES), "refused")
              for n in range(limits.ACCOUNT_FAILURES_AT_ONCE)],
            ("password", OWNER, "wrong", stranger(99), "locked"),
            ("password", OWNER, "right", THERE, "locked"),
            ("password", OWNER, "right", DEVICE, "in"),
            ("password", OWNER, "wrong", DEVICE, "refused"),
            ("wait", limits.ACCOUNT_FAILURE_EVERY * 2, "waited"),
            ("password", OWNER, "right", THERE, "in")]),
    )

    def test_login_attempts_against_the_door(self):
        real_time = time.time
        for what, steps in self.ATTEMPTS:
            with self.subTest(what), contextlib.ExitStack() as stack:
                stack.enter_context(mock.patch.object(limits, "BACKOFF_FIRST", 0.0))
                stack.enter_context(mock.patch.object(limits, "TRACKED_NAMES", 20))
                service = ServiceThread((OWNER,), OWNER_PASSWORD)
                stack.callback(service.close)
                door = Door(service)
                stack.enter_context(mock.patch("time.time",
                                               side_effect=lambda: real_time() + door.offset))
                answers = [getattr(door, step)(*arguments[:-1])
                           for step, *arguments in steps]
                self.assertEqual(answers, [arguments[-1] for _step, *arguments in steps],
                                 "\n".join(service.logged[-20:]))


if __name__ == "__main__":
    unittest.main()
