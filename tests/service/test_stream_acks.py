"""Stream-management acks between the service and logged-in sessions over in-memory transports:
the service counts what it took of a client and what the client acknowledged of it; a text the
recipient never acknowledged comes back at its next login, under its id and stamped, and a text
the recipient withholds bounces at once.
Run: PYTHONPATH=service /usr/bin/python3 -m unittest discover -s tests/service"""

import os
import unittest
from unittest import mock

from memory_sessions import DOMAIN, MemorySessions
from memory_transport import MemoryTransport
from mireval import limits
from mireval.session import Session

SENDER, RECEIVER = "13800000001", "13800000002"
SM = "urn:xmpp:sm:3"
DELAY = "jabber:x:delay"


def jid(user):
    return f"{user}@{DOMAIN}/mv"


def bare(user):
    return f"{user}@{DOMAIN}"

class StreamAcksTest(MemorySessions):
    USERS = (SENDER, RECEIVER)

    async def count_of(self, session):
        """The service's count of session's stanzas, as its answer to <r/> gives it."""
        self.send(session, f"<r xmlns='{SM}'/>")
        await self.settle()
        answers = [e for e in self.take(session) if e.tag == "a"]
        self.assertEqual(len(answers), 1)
        return int(answers[0].get("h"))

    def text(self, to, body, text_id):
        return f"<message type='chat' to='{bare(to)}' id='{text_id}'><body>{body}</body></message>"

    async def test_acks_count_only_stanzas_and_are_turned_on_once_after_the_login(self):
        early = Session(self.server)
        early.connection_made(MemoryTransport())
        early.user = SENDER  # authenticated, not yet bound
        self.send(early, f"<enable xmlns='{SM}'/>")
        self.assertEqual([e.tag for e in self.take(early)], ["failed"])

        sender = Session(self.server)
        sender.connection_made(MemoryTransport())
        sender.user = SENDER
        sender.bind("mv")
        self.send(sender, f"<enable xmlns='{SM}'/>")
        self.assertEqual([e.tag for e in self.take(sender)], ["enabled"])
        self.assertEqual(await self.count_of(sender), 0)
        self.send(sender, self.text(RECEIVER, "one", "m1"))
        self.send(sender, "<iq type='get' id='v1'><query xmlns='jabber:iq:version'/></iq>")
        self.send(sender, "<presence/>")
        self.assertEqual(await self.count_of(sender), 3)
        self.send(sender, f"<enable xmlns='{SM}'/>")
        self.assertEqual([e.tag for e in self.take(sender)], ["failed"])
        # A count that is no number ends the stream.
        self.send(sender, f"<a xmlns='{SM}' h='many'/>")
        self.assertTrue(sender.transport.closed)

    async def test_an_account_switched_to_no_acks_is_not_offered_them(self):
        self.server.accounts.set_flag(SENDER, "no_acks", True)
        session = Session(self.server)
        session.connection_made(MemoryTransport())
        session.user = SENDER
        features = session._features()
        self.assertNotIn("sm", [child.tag for child in features])
        session.bind("mv")
        self.send(session, f"<enable xmlns='{SM}'/>")
        self.assertEqual([e.tag for e in self.take(session)], ["failed"])

    async def test_a_text_the_recipient_never_acknowledged_comes_again_and_an_acked_one_not(self):
        sender = await self.log_in(SENDER)
        receiver = await self.log_in(RECEIVER)
        self.send(sender, self.text(RECEIVER, "stored and acknowledged", "m1"))
        await self.settle()
        taken = self.take(receiver)
        self.assertEqual([e.tag for e in taken], ["message", "r"])  # the service asks its count
        self.send(receiver, f"<a xmlns='{SM}' h='1'/>")  # the receiver stored it
        self.send(sender, self.text(RECEIVER, "never acknowledged", "m2"))
        await self.settle()
        second = [e for e in self.take(receiver) if e.tag == "message"]
        self.assertEqual(len(second), 1)
        handed_id = second[0].get("id")
        self.assertNotEqual(handed_id, "m2")
        receiver.connection_lost(None)  # killed before it acknowledged the second

        again = await self.log_in(RECEIVER)
        texts = [e for e in self.delivered if e.tag == "message"]
        self.assertEqual([t.findtext("body") for t in texts], ["never acknowledged"])
        self.assertEqual(texts[0].get("id"), handed_id)
        stamps = [c for c in texts[0] if c.tag == "x" and c.get("xmlns") == DELAY]
        self.assertEqual(len(stamps), 1)
        # Its receipt still reaches the sender, under the sender's own id.
        self.take(sender)
        self.send(again, f"<iq type='result' id='{handed_id}'><m/></iq>")
        receipts = [e for e in self.take(sender) if e.tag == "iq"]
        self.assertEqual([(r.get("id"), r.get("from")) for r in receipts], [("m2", jid(RECEIVER))])

    async def test_a_text_goes_out_in_one_write_with_the_request_for_the_count(self):
        # One TLS record and one send a text, not a second for the <r/> behind it.
        sender = await self.log_in(SENDER)
        receiver = await self.log_in(RECEIVER)
        writes = receiver.transport.writes
        self.send(sender, self.text(RECEIVER, "one", "m1"))
        await self.settle()
        self.assertEqual(receiver.transport.writes - writes, 1)
        self.assertEqual([e.tag for e in self.take(receiver)], ["message", "r"])
        # Asked once until the client answers; asked again while texts await its count.
        self.send(sender, self.text(RECEIVER, "two", "m2"))
        await self.settle()
        self.assertEqual([e.tag for e in self.take(receiver)], ["message"])
        self.send(receiver, f"<a xmlns='{SM}' h='1'/>")
        await self.settle()
        self.assertEqual([e.tag for e in self.take(receiver)], ["r"])
        self.send(receiver, f"<a xmlns='{SM}' h='2'/>")
        await self.settle()
        self.assertEqual(self.take(receiver), [])

    async def test_what_one_read_sets_off_reaches_each_client_in_one_write(self):
        # Every send costs a system call and wakes a client waiting for input: the texts of one
        # read reach their recipient in one write, and the receipts of one read their sender.
        sender = await self.log_in(SENDER)
        receiver = await self.log_in(RECEIVER)
        for session in (sender, receiver):
            session.data_received(f"<stream:stream xmlns='jabber:client' xmlns:stream="
                                  f"'http://etherx.jabber.org/streams' to='{DOMAIN}' "
                                  "version='1.0'>".encode())
            session.transport.written = b""  # our stream header and features
        writes = receiver.transport.writes
        sender.data_received("".join(self.text(RECEIVER, f"text {n}", f"m{n}")
                                     for n in range(3)).encode())
        await self.settle()
        self.assertEqual(receiver.transport.writes - writes, 1)
        texts = [e for e in self.take(receiver) if e.tag == "message"]
        self.assertEqual([text.findtext("body") for text in texts], ["text 0", "text 1", "text 2"])

        writes = sender.transport.writes
        receiver.data_received("".join(f"<iq type='result' id='{text.get('id')}'><m/></iq>"
                                       for text in texts).encode())
        await self.settle()
        self.assertEqual(sender.transport.writes - writes, 1)
        self.assertEqual([e.get("id") for e in self.take(sender) if e.tag == "iq"],
                         ["m0", "m1", "m2"])

    async def test_requests_read_together_get_one_answer_once_what_it_counts_is_synced(self):
        # A text for a user who is away is synced to the disk before its count is given.
        online = "13800000003"
        self.server.accounts.create(online)
        await self.log_in(online)
        for first_to in (RECEIVER, online):
            with self.subTest(first_to=first_to):
                sender = await self.log_in(SENDER)
                counts_at_sync = []

                def fsync(fd, sender=sender, synced=os.fsync):
                    counts_at_sync.append([int(a.get("h")) for a in self.take(sender)
                                           if a.tag == "a"])
                    synced(fd)
                with mock.patch("os.fsync", fsync):
                    for n, to in enumerate((first_to, RECEIVER)):
                        self.send(sender, self.text(to, f"text {n}", f"m{n}"))
                        self.send(sender, f"<r xmlns='{SM}'/>")
                    await self.settle()
                self.assertEqual([a.get("h") for a in self.take(sender) if a.tag == "a"], ["2"])
                self.assertTrue(counts_at_sync)
                self.assertLess(max(sum(counts_at_sync, [0])), 2, "counted before synced")

    async def test_kept_texts_the_login_handed_out_stay_in_the_file_once(self):
        sender = await self.log_in(SENDER)
        for n in range(3):
            self.send(sender, self.text(RECEIVER, f"kept {n}", f"m{n}"))
        receiver = await self.log_in(RECEIVER)
        handed = [e for e in self.delivered if e.tag == "message"]
        self.assertEqual(len(handed), 3)
        receiver.connection_lost(None)  # neither the ping nor the texts answered
        await self.log_in(RECEIVER)
        bodies = [e.findtext("body") for e in self.delivered if e.tag == "message"]
        self.assertEqual(bodies, ["kept 0", "kept 1", "kept 2"])

    async def test_the_answer_to_the_login_ping_acknowledges_the_texts_before_it(self):
        sender = await self.log_in(SENDER)
        for n in range(2):
            self.send(sender, self.text(RECEIVER, f"kept {n}", f"m{n}"))
        receiver = await self.log_in(RECEIVER)
        ping = [e for e in self.delivered if e.tag == "iq"]
        self.assertEqual(len(ping), 1)
        self.send(receiver, f"<iq type='result' id='{ping[0].get('id')}'/>")  # no count sent
        receiver.connection_lost(None)
        await self.log_in(RECEIVER)
        self.assertEqual([e for e in self.delivered if e.tag == "message"], [])

    async def test_the_sender_count_covers_a_text_once_it_is_handed_over_or_kept(self):
        sender = await self.log_in(SENDER)
        self.send(sender, self.text(RECEIVER, "kept for later", "m1"))
        self.assertEqual(await self.count_of(sender), 1)
        self.assertEqual(len(self.server.offline_store.pending(RECEIVER)[0]), 1)

    async def test_a_withheld_text_bounces_at_once_and_a_signal_goes_nowhere(self):
        sender = await self.log_in(SENDER)
        receiver = await self.log_in(RECEIVER)
        deny = (f"<list name='b'><item type='jid' value='{bare(SENDER)}' action='deny' "
                "order='1'/></list>")
        self.send(receiver, f"<iq type='set' id='p1'><query xmlns='jabber:iq:privacy'>{deny}"
                            "</query></iq>")
        self.send(receiver, "<iq type='set' id='p2'><query xmlns='jabber:iq:privacy'>"
                            "<default name='b'/></query></iq>")
        for online in (True, False):
            with self.subTest(recipient_online=online):
                if not online:
                    receiver.connection_lost(None)
                self.take(sender)
                self.send(sender, self.text(RECEIVER, "still there?", "m9"))
                self.send(sender, f"<message type='chat' to='{bare(RECEIVER)}'><i/></message>")
                back = [e for e in self.take(sender) if e.tag == "message"]
                self.assertEqual([(b.get("type"), b.get("id")) for b in back], [("error", "m9")])
                self.assertIsNotNone(back[0].find("error"))
                self.assertEqual([e for e in self.take(receiver) if e.tag == "message"], [])
        self.assertEqual(self.server.offline_store.pending(RECEIVER)[0], [])

    async def test_a_client_that_acknowledges_nothing_is_cut_off(self):
        self.addCleanup(setattr, limits, "UNACKED_MESSAGES", limits.UNACKED_MESSAGES)
        limits.UNACKED_MESSAGES = 20
        sender = await self.log_in(SENDER)
        receiver = await self.log_in(RECEIVER)
        for n in range(limits.UNACKED_MESSAGES + 1):
            self.assertFalse(receiver.transport.closed)
            self.send(sender, self.text(RECEIVER, f"t{n}", f"m{n}"))
        self.assertTrue(receiver.transport.closed)
        self.assertFalse(sender.transport.closed)

if __name__ == "__main__":
    unittest.main()
