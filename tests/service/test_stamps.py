"""Delivery stamps: what a sender writes as its text's delivery time never reaches the recipient,
online or from the backlog, nor a room's members; the only stamp a recipient sees is the one the
service writes on a text it kept."""

import time
import unittest

from servicefixture import ServiceProcess

SENDER, RECIPIENT = "13800000041", "13800000042"
MUC = "http://jabber.org/protocol/muc"
DELAY_NAMESPACES = ("urn:xmpp:delay", "jabber:x:delay")
# The ways a sender may write a stamp of its own, the service's address named as its author.
FORGED = (
    ("current", "<delay xmlns='urn:xmpp:delay' from='{domain}' stamp='2099-01-01T00:00:00Z'/>",
     ""),
    ("legacy", "<x xmlns='jabber:x:delay' from='{domain}' stamp='20990101T00:00:00'/>", ""),
    ("prefixed", "<d:delay xmlns:d='urn:xmpp:delay' from='{domain}' "
     "stamp='2099-01-01T00:00:00Z'/>", ""),
    ("prefix declared on the message", "<d:x from='{domain}' stamp='20990101T00:00:00'/>",
     " xmlns:d='jabber:x:delay'"),
)


def stamps(stanza):
    """The delay stamps a stanza carries, however they are written."""
    found = []
    for child in stanza:
        prefix, colon, _ = child.tag.rpartition(":")
        declaration = "xmlns:" + prefix if colon else "xmlns"
        if (child.get(declaration) or stanza.get(declaration)) in DELAY_NAMESPACES:
            found.append(child)
    return found


class StampTest(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.service = ServiceProcess()
        cls.service.start()
        for phone in (SENDER, RECIPIENT):
            cls.service.add_account(phone)
        cls.sender = cls.service.login(SENDER)

    @classmethod
    def tearDownClass(cls):
        cls.sender.close()
        cls.service.close()

    def forged(self, n, stamp, declared, kind="chat", to=None):
        to = to or f"{RECIPIENT}@{self.service.address}"
        stamp = stamp.format(domain=self.service.address)
        self.sender.send(f"<message type='{kind}' id='f{n}' to='{to}'{declared}>"
                         f"<body>forged {n}</body>{stamp}</message>")

    def received(self, client, n):
        text, _ = client.take(lambda s: s.findtext("body") == f"forged {n}")
        return text

    def test_a_text_to_a_user_online_carries_no_stamp_of_its_senders(self):
        recipient = self.service.login(RECIPIENT)
        self.addCleanup(recipient.close)
        for n, (form, stamp, declared) in enumerate(FORGED):
            with self.subTest(form):
                self.forged(n, stamp, declared)
                self.assertEqual(stamps(self.received(recipient, n)), [])

    def test_a_text_from_the_backlog_carries_the_services_stamp_alone(self):
        sent_at = time.time()
        for n, (_form, stamp, declared) in enumerate(FORGED):
            self.forged(10 + n, stamp, declared)
        self.sender.iq("get", self.service.address, "<ping xmlns='urn:xmpp:ping'/>")
        recipient = self.service.login(RECIPIENT)
        self.addCleanup(recipient.close)
        for n, (form, _stamp, _declared) in enumerate(FORGED):
            with self.subTest(form):
                kept = stamps(self.received(recipient, 10 + n))
                self.assertEqual([(s.tag, s.get("xmlns"), s.get("from")) for s in kept],
                                 [("x", "jabber:x:delay", self.service.address)])
                stamped = time.mktime(time.strptime(kept[0].get("stamp") + "UTC",
                                                    "%Y%m%dT%H:%M:%S%Z"))
                self.assertLess(abs(stamped - sent_at), 120)

    def test_a_room_text_carries_no_stamp_of_its_senders(self):
        host = "conference." + self.service.address
        room = f"{SENDER}_1stamps"
        recipient = self.service.login(RECIPIENT)
        self.addCleanup(recipient.close)
        self.sender.send(f"<presence to='{room}@{host}/{SENDER}'><x xmlns='{MUC}'/></presence>")
        self.sender.send(f"<message to='{room}@{host}'><x xmlns='{MUC}#user'><invite "
                         f"to='{RECIPIENT}@{self.service.address}'/></x></message>")
        recipient.take(lambda s: s.get("from") == f"{room}@{host}")
        recipient.send(f"<presence to='{room}@{host}/{RECIPIENT}'><x xmlns='{MUC}'/></presence>")
        recipient.take(lambda s: s.tag == "presence" and
                       s.get("from") == f"{room}@{host}/{RECIPIENT}")
        for n, (form, stamp, declared) in enumerate(FORGED):
            with self.subTest(form):
                self.forged(20 + n, stamp, declared, "groupchat", f"{room}@{host}")
                self.assertEqual(stamps(self.received(recipient, 20 + n)), [])


if __name__ == "__main__":
    unittest.main()
