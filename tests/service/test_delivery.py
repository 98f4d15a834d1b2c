"""What the service took it delivers or bounces to its sender, whatever happens after: a text
handed to a session that ends before its client acknowledged it (killed, logged in again from
elsewhere, cut off, the service itself killed), a client that never acknowledges, more texts
awaiting their receipts than the service remembers after the acks, strangers filling an absent
user's backlog, a change the database cannot take, and ids handed out before a restart. Driven
over in-memory transports, with the caps lowered so they are reached quickly.
Run: PYTHONPATH=service /usr/bin/python3 -m unittest discover -s tests/service"""

import tracemalloc
import unittest
from unittest import mock

from memory_sessions import DOMAIN, MemorySessions
from mireval import chat, limits, offline
from test_service_limits import database_full

RECEIVER, FRIEND, STRANGER = "13800000001", "13800000002", "13800000003"
OTHERS = ("13800000004", "13800000005", "13800000006")
SM = "urn:xmpp:sm:3"
MUC = "http://jabber.org/protocol/muc"


def bare(user):
    return f"{user}@{DOMAIN}"


def text(to, body, text_id):
    return f"<message type='chat' to='{bare(to)}' id='{text_id}'><body>{body}</body></message>"


def condition(stanza):
    error = stanza.find("error")
    return None if error is None else error[0].tag

class Sessions(MemorySessions):
    """Logged-in sessions of one service over in-memory transports; restart() stands for the
    service killed and started again on its database."""

    USERS = (RECEIVER, FRIEND, STRANGER, *OTHERS)

    def restart(self):
        """A new service on the same database; the old one's sessions end with no word, as
        under SIGKILL."""
        self.server = self.start()

    def make_friends(self, owner, contact):
        """contact is in owner's roster."""
        self.server.db.run("INSERT INTO roster (owner, contact, subscription) VALUES (?, ?, "
                           "'both')", (bare(owner), bare(contact)))


class TakenTextsTest(Sessions):
    def bounced_ids(self, sender):
        return {s.get("id") for s in self.take(sender)
                if s.tag == "message" and s.get("type") == "error"}

    async def test_a_text_taken_is_delivered_once_or_bounced_however_its_session_ends(self):
        async def killed(receiver):
            receiver.connection_lost(None)

        async def replaced(receiver):  # logged in from elsewhere while its link hangs
            await self.log_in(RECEIVER)

        async def cut_off(receiver):  # as when it reads nothing of its output for too long
            receiver.abort()

        async def service_killed(receiver):
            self.restart()

        caps = dict(SENDER_TEXTS=5, BACKLOG_TEXTS=8)
        for ending in (killed, replaced, cut_off, service_killed):
            with self.subTest(ending.__name__), mock.patch.multiple(offline, **caps):
                self.server.db.run("DELETE FROM offline")
                senders = [await self.log_in(user) for user in (FRIEND, STRANGER)]
                receiver = await self.log_in(RECEIVER)
                sent = {}  # body -> sender
                for n in range(7):
                    for sender in senders:
                        body = f"{ending.__name__} {sender.user} {n}"
                        self.send(sender, text(RECEIVER, body, f"m{n}"))
                        sent[body] = sender
                        if len(sent) == 2:
                            # The receiver acknowledges the first two and nothing more.
                            self.send(receiver, f"<a xmlns='{SM}' h='2'/>")
                first = [s for s in self.take(receiver) if s.tag == "message"]
                stored = [s.findtext("body") for s in first[:2]]
                handed_ids = {s.findtext("body"): s.get("id") for s in first}
                bounced = {f"{ending.__name__} {sender.user} {n[1:]}"
                           for sender in senders for n in self.bounced_ids(sender)}
                await ending(receiver)
                again = await self.log_in(RECEIVER)
                later = [s for s in self.delivered if s.tag == "message"]
                delivered = stored + [s.findtext("body") for s in later]
                self.assertEqual(sorted(delivered + list(bounced)), sorted(sent),
                                 "each text delivered once or bounced")
                self.assertTrue(bounced and later, "both roads taken")
                self.assertEqual({s.findtext("body"): s.get("id") for s in later},
                                 {s.findtext("body"): handed_ids[s.findtext("body")]
                                  for s in later}, "under the id it went out with")
                again.connection_lost(None)
                for sender in senders:
                    sender.connection_lost(None)

    async def test_a_client_that_never_acknowledges_holds_nothing_of_what_it_was_sent(self):
        # One client in a room echoes its own messages of many empty children to itself.
        self.addCleanup(setattr, limits, "UNACKED_BYTES", limits.UNACKED_BYTES)
        limits.UNACKED_BYTES = 10**9
        client = await self.log_in(RECEIVER)
        room = f"echo@conference.{DOMAIN}"
        self.send(client, f"<presence to='{room}/{RECEIVER}'><x xmlns='{MUC}'/></presence>")
        joined = self.take(client)  # its presence, the room's subject
        message = f"<message type='groupchat' to='{room}'>{'<e/>' * 20000}</message>"

        def echo():
            self.send(client, message)
            self.assertEqual(sum(s.tag == "message" for s in self.take(client)), 1)

        echo()
        tracemalloc.start()
        self.addCleanup(tracemalloc.stop)
        before = tracemalloc.get_traced_memory()[0]
        for _ in range(8):
            echo()
        held = tracemalloc.get_traced_memory()[0] - before
        self.assertLess(held, 1 << 20, f"{held} bytes held for 8 echoes")
        self.assertEqual(len(client.acks.unacked), 9 + sum(s.tag == "message" for s in joined))
        # Over its bound in bytes, the stream ends.
        limits.UNACKED_BYTES = 10 * len(message)
        self.assertFalse(client.transport.closed)
        self.send(client, message)
        self.assertTrue(client.transport.closed)

    async def test_receipts_reach_their_senders_however_many_texts_await_them(self):
        senders = [await self.log_in(user) for user in (FRIEND, STRANGER)]
        receiver = await self.log_in(RECEIVER)
        with mock.patch.object(chat, "ROUTES_KEPT", 4):
            for n in range(6):
                for sender in senders:
                    self.send(sender, text(RECEIVER, f"{sender.user} {n}", f"m{n}"))
            texts = [s for s in self.take(receiver) if s.tag == "message"]
            self.assertEqual(len(texts), 12)
            # The client stores them all and answers each, then acknowledges them.
            for stored in texts:
                self.send(receiver, f"<iq type='result' id='{stored.get('id')}'><m/></iq>")
            self.send(receiver, f"<a xmlns='{SM}' h='12'/>")
            for sender in senders:
                receipts = [(s.get("id"), s.get("from")) for s in self.take(sender)
                            if s.tag == "iq" and s.get("type") == "result"]
                self.assertEqual(receipts, [(f"m{n}", f"{bare(RECEIVER)}/mv") for n in range(6)])
            # Nothing waits for the receiver any more.
            self.assertEqual(self.server.offline_store.pending(RECEIVER), ([], None))

    async def test_strangers_never_take_the_room_a_backlog_keeps_for_contacts(self):
        self.make_friends(RECEIVER, FRIEND)
        caps = dict(BACKLOG_TEXTS=6, STRANGER_TEXTS=3, SENDER_TEXTS=2, BACKLOG_BYTES=1 << 20,
                    STRANGER_BYTES=1 << 20, SENDER_BYTES=1 << 20)
        # (sender, whether its text is taken), in turn, for a receiver who is away.
        turns = ((STRANGER, True), (STRANGER, True), (STRANGER, False),  # a sender's share
                 (OTHERS[0], True), (OTHERS[0], False),  # all strangers' share
                 (OTHERS[1], False),
                 (FRIEND, True), (FRIEND, True), (FRIEND, False),  # a contact's own share
                 (OTHERS[2], False))
        sessions = {}
        with mock.patch.multiple(offline, **caps):
            for n, (user, taken) in enumerate(turns):
                if user not in sessions:
                    sessions[user] = await self.log_in(user)
                self.send(sessions[user], text(RECEIVER, f"{user} {n}", f"m{n}"))
                self.assertEqual(not self.bounced_ids(sessions[user]), taken, (n, user))
        await self.log_in(RECEIVER)
        self.assertEqual([s.findtext("body") for s in self.delivered if s.tag == "message"],
                         [f"{user} {n}" for n, (user, taken) in enumerate(turns) if taken])

    async def test_a_change_the_database_cannot_take_is_refused_to_its_sender(self):
        sender = await self.log_in(FRIEND)
        # Each change needs a page more than the database has (the bounds on its texts raised).
        words = "x" * 20000
        # (what is sent, the refusal's kind and id)
        cases = ((f"<presence type='subscribe' to='{bare(RECEIVER)}' id='f1'><status>{words}"
                  "</status></presence>", "presence", "f1"),
                 (text(RECEIVER, words, "t1"), "message", "t1"),
                 ("<iq type='set' id='r1'><query xmlns='jabber:iq:roster'><item "
                  f"jid='{bare(STRANGER)}' name='{words}'/></query></iq>", "iq", "r1"))
        with database_full(self.server.db), mock.patch.multiple(
                limits, STATUS_TEXT_BYTES=1 << 20, ROSTER_TEXT_BYTES=1 << 20):
            for stanza, kind, stanza_id in cases:
                with self.subTest(kind):
                    self.send(sender, stanza)
                    refused = [s for s in self.take(sender) if s.get("type") == "error"]
                    self.assertEqual([(s.tag, s.get("id"), condition(s)) for s in refused],
                                     [(kind, stanza_id, "resource-constraint" if kind != "iq"
                                       else "internal-server-error")])
            self.send(sender, "<iq type='get' id='p1'><ping xmlns='urn:xmpp:ping'/></iq>")
            self.assertEqual([s.get("type") for s in self.take(sender)], ["result"])
        self.assertEqual(self.server.db.all("SELECT * FROM roster"), [])
        self.assertEqual(self.server.db.all("SELECT * FROM requests"), [])
        # A request the roster has no room for is refused as well, not dropped.
        with mock.patch.object(limits, "ROSTER_ITEMS", 0):
            self.send(sender, f"<presence type='subscribe' to='{bare(RECEIVER)}' id='f2'/>")
        self.assertEqual([(s.tag, s.get("id"), condition(s)) for s in self.take(sender)],
                         [("presence", "f2", "resource-constraint")])

    async def test_a_text_handed_out_after_a_restart_keeps_its_id(self):
        ids = []
        for _ in range(2):
            sender, receiver = await self.log_in(FRIEND), await self.log_in(RECEIVER)
            # The sender's program sends a text again that it had no word of.
            self.send(sender, text(RECEIVER, "once", "m1"))
            ids += [s.get("id") for s in self.take(receiver) if s.tag == "message"]
            self.restart()
        self.assertEqual(len(ids), 2)
        self.assertEqual(ids[0], ids[1])
        self.assertNotEqual(ids[0], "m1")


if __name__ == "__main__":
    unittest.main()
