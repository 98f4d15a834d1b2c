"""A friend request handed to the running service by its command line, as the sender's own client
would send it: it waits for the receiver and reaches it like any request."""

import os
import stat
import subprocess
import tempfile
import unittest

from mireval import admin
from servicefixture import PYTHON, SERVICE, ServiceProcess

SENDER, RECEIVER = "13800000001", "13800000002"


class FriendRequestTest(unittest.TestCase):
    def setUp(self):
        self.service = ServiceProcess()
        self.addCleanup(self.service.close)
        self.service.start()
        for phone in (SENDER, RECEIVER):
            self.service.add_account(phone)

    def request(self, *words, state=None):
        return subprocess.run([PYTHON, SERVICE, "--state", state or self.service.state,
                               "--friend-request", *words], capture_output=True, text=True)

    def test_the_request_reaches_the_receiver_at_login_and_the_acceptance_makes_friends(self):
        done = self.request(SENDER, RECEIVER, "hello there")
        self.assertEqual((done.returncode, done.stderr), (0, ""))
        mode = os.stat(admin.socket_path(self.service.state)).st_mode
        self.assertEqual(stat.S_IMODE(mode), 0o600)

        receiver = self.service.login(RECEIVER)
        self.addCleanup(receiver.close)
        receiver.send("<presence/>")
        asked, _ = receiver.take(lambda s: s.tag == "presence" and s.get("type") == "subscribe")
        self.assertEqual(asked.get("from"), self.service.jid(SENDER))
        # The sender's nickname (none yet) and the message, as the program writes a request.
        self.assertEqual(asked.findtext("status"), "[|]hello there")

        receiver.send(f"<presence type='subscribed' to='{self.service.jid(SENDER)}'/>")
        sender = self.service.login(SENDER)
        self.addCleanup(sender.close)
        answer, _ = sender.iq("get", None, "<query xmlns='jabber:iq:roster'/>")
        items = [(item.get("jid"), item.get("subscription")) for item in answer.iter("item")]
        self.assertEqual(items, [(self.service.jid(RECEIVER), "to")])

    def roster_of(self, stream):
        answer, _ = stream.iq("get", None, "<query xmlns='jabber:iq:roster'/>")
        return [(item.get("jid"), item.get("subscription"), item.get("ask"))
                for item in answer.iter("item")]

    def test_an_acceptance_while_the_sender_is_away_makes_both_friends_at_once(self):
        """The sender's own client takes the receiver's request back at once, as it asked for the
        friendship: for a sender that is away the service does so, so that the friendship does
        not stay half made until the sender's next session (or for good, for a sender without
        a client of its own)."""
        self.assertEqual(self.request(SENDER, RECEIVER, "hello").returncode, 0)
        receiver = self.service.login(RECEIVER)
        self.addCleanup(receiver.close)
        receiver.send("<presence/>")
        receiver.take(lambda s: s.tag == "presence" and s.get("type") == "subscribe")
        # What the program sends when its user accepts: the approval, then its own request with
        # the mark of a request to be taken at once.
        sender_jid = self.service.jid(SENDER)
        receiver.send(f"<presence type='subscribed' to='{sender_jid}'/>")
        receiver.send(f"<presence type='subscribe' to='{sender_jid}'><status>[+]</status>"
                      "</presence>")
        approval, _ = receiver.take(lambda s: s.tag == "presence" and
                                    s.get("type") == "subscribed")
        self.assertEqual(approval.get("from"), sender_jid)
        self.assertEqual(self.roster_of(receiver), [(sender_jid, "both", None)])

        sender = self.service.login(SENDER)
        self.addCleanup(sender.close)
        sender.send("<presence/>")
        self.assertEqual(self.roster_of(sender), [(self.service.jid(RECEIVER), "both", None)])
        # No request waited for the sender's session: the service answered it.
        self.assertEqual([s.get("type") for s, _ in sender.inbox if s.tag == "presence" and
                          s.get("type") == "subscribe"], [])

    def test_refusals(self):
        for words, status, said in (
                ((SENDER, "13800000009"), 1, "no account '13800000009'"),
                ((SENDER, SENDER), 1, "a number cannot ask itself"),
                ((SENDER,), 2, "--friend-request takes FROM TO")):
            with self.subTest(words=words):
                done = self.request(*words)
                self.assertEqual(done.returncode, status)
                self.assertIn(said, done.stderr)
        with tempfile.TemporaryDirectory() as elsewhere:
            done = self.request(SENDER, RECEIVER, state=elsewhere)
            self.assertEqual(done.returncode, 2)
            self.assertIn("no service runs on", done.stderr)


if __name__ == "__main__":
    unittest.main()
