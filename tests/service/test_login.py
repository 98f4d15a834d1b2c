"""The header login with an SMS code: the code that logged in logs in again, an account without
a password of its user's choice gets a new one handed out, and a void code is told apart from a
wrong one."""

import asyncio
import base64
import re
import tempfile
import time
import unittest
from unittest import mock

from memory_transport import MemoryTransport
from mireval import accounts
from mireval.server import Server
from mireval.session import Session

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

    async def answer(self, phone, pd):
        """The attributes of the service's answer to a login header carrying pd."""
        session = Session(self.server)
        session.connection_made(MemoryTransport())
        session.data_received(
            f"<?xml version='1.0'?><stream:stream to='{DOMAIN}' xmlns='jabber:client' "
            f"xmlns:stream='http://etherx.jabber.org/streams' version='1.0' p='{phone}' "
            f"c='0000' t='ios' m='device' v='2.1.0' pd='{pd}'>".encode())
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

    async def test_the_code_that_logged_in_logs_in_again_with_a_new_password_each_time(self):
        code = self.store.issue_code(NEWCOMER)
        first = await self.answer(NEWCOMER, code)
        self.assertEqual((first["a"], first["nn"]), ("1", "1"))
        self.assertTrue(password_is(self.store, NEWCOMER, first["pwd"]))
        # Days later, long past a fresh code's lifetime.
        with mock.patch("time.time", return_value=time.time() + 86400 * 30):
            again = await self.answer(NEWCOMER, code)
        self.assertEqual(again["a"], "1")
        self.assertNotEqual(again["pwd"], first["pwd"])
        self.assertFalse(password_is(self.store, NEWCOMER, first["pwd"]))
        self.assertTrue(password_is(self.store, NEWCOMER, again["pwd"]))
        self.assertFalse(any(again["pwd"] in line or code in line for line in self.logged))
        # A newer code replaces it: the old one is then a wrong code, left to the SASL road.
        newer = code
        while newer == code:
            newer = self.store.issue_code(NEWCOMER)
        self.assertEqual(await self.answer(NEWCOMER, code), {})
        self.assertTrue(password_is(self.store, NEWCOMER, again["pwd"]))
        self.assertEqual((await self.answer(NEWCOMER, newer))["a"], "1")

    async def test_a_password_its_user_chose_is_never_replaced(self):
        code = self.store.issue_code(NEWCOMER)
        self.assertIn("pwd", await self.answer(NEWCOMER, code))
        self.store.set_password(NEWCOMER, "chosen-one")
        answer = await self.answer(NEWCOMER, code)
        self.assertEqual(answer["a"], "1")
        self.assertNotIn("pwd", answer)
        self.assertTrue(password_is(self.store, NEWCOMER, "chosen-one"))

    async def test_an_account_whose_password_is_four_digits_is_never_told_void(self):
        # Its four digits come in the header like a code: the answer must not tell whether
        # they are its password, and so never differs from the SASL road's.
        self.store.set_password(MEMBER, "4321")
        for pd in ("4321", "1234"):
            self.assertEqual(await self.answer(MEMBER, pd), {}, pd)
        code = self.store.issue_code(MEMBER)
        self.assertEqual((await self.answer(MEMBER, code))["a"], "1")


if __name__ == "__main__":
    unittest.main()
