#!/usr/bin/python3
"""What keeping texts for a user who is away costs as the backlog grows: the service's chat
area is sent TEXTS texts for one offline user by eight of its contacts in turn, keeps them up to
the backlog's caps (the rest bounce), and the user's next login takes them.

    /usr/bin/python3 bench/offline_backlog.py [--service FOLDER] [--texts TEXTS] [--burst N]

FOLDER is a service folder (default: the one beside this script's folder), so that two
versions of the service can be measured alike. The texts arrive N to a turn of the service's
loop (default 1: each on its own). Prints the time per kept text for each thousand and the
time to take the whole backlog at login."""

import argparse
import asyncio
import os
import sys
import tempfile
import time
import xml.etree.ElementTree as ET

DOMAIN = "127.0.0.1"
SENDER = "13800000001"
RECIPIENT = "13800000002"


class Sender:
    """A sender's session, as far as the chat area sees it: counts the texts that bounce."""

    acks = None  # no stream-management acks

    def __init__(self, server, phone=SENDER):
        self.server = server
        self.domain = DOMAIN
        self.user = phone
        self.bare_jid = f"{phone}@{DOMAIN}"
        self.full_jid = self.bare_jid + "/mv"
        self.bounced = 0

    def send(self, stanza, *_waiting):
        if stanza.get("type") != "error":
            raise RuntimeError(f"unexpected answer: {ET.tostring(stanza)!r}")
        self.bounced += 1
        return True


class Recipient(Sender):
    """The recipient's session at its next login: counts what it is handed."""

    def __init__(self, server):
        super().__init__(server)
        self.user = RECIPIENT
        self.bare_jid = f"{RECIPIENT}@{DOMAIN}"
        self.full_jid = self.bare_jid + "/mv"
        self.resource = "mv"
        self.received = 0

    def send(self, stanza, *_waiting):
        self.received += stanza.tag == "message"
        return True

    def send_raw(self, text):
        self.received += 1


def main() -> int:
    parser = argparse.ArgumentParser()
    parser.add_argument("--service", default=os.path.join(os.path.dirname(__file__), "..",
                                                          "service"))
    parser.add_argument("--texts", type=int, default=4000)
    parser.add_argument("--burst", type=int, default=1)
    args = parser.parse_args()
    sys.path.insert(0, os.path.abspath(args.service))
    asyncio.run(measure(args))
    return 0


async def measure(args):
    from mireval import chat, roster, server, session  # (the folder is chosen on the command line)

    Sender.message_error = session.Session.message_error  # the bounce, as a session makes it

    with tempfile.TemporaryDirectory() as state:
        service = server.Server(DOMAIN, state)
        service.log = lambda text: None
        for phone in (SENDER, RECIPIENT):
            service.accounts.create(phone)
        senders = [Sender(service, f"1380000010{n}") for n in range(8)]
        for sender in senders:  # the recipient's contacts: the whole backlog is theirs to fill
            roster.put_item(service, f"{RECIPIENT}@{DOMAIN}", sender.bare_jid,
                            {"subscription": "both"})
        started = time.perf_counter()
        for n in range(args.texts):
            sender = senders[n % len(senders)]
            message = ET.Element("message", {"type": "chat", "id": f"msg{n % 100}",
                                             "to": f"{RECIPIENT}@{DOMAIN}"})
            ET.SubElement(message, "body").text = f"text number {n} while you were away"
            chat.route_chat(sender, message)
            if (n + 1) % args.burst == 0:
                await asyncio.sleep(0)  # the loop's turn ends
            if (n + 1) % 1000 == 0:
                now = time.perf_counter()
                per_text = (now - started) / 1000 * 1000
                print(f"texts {n - 998:5d}-{n + 1:5d}: {per_text:7.3f} ms a text")
                started = now
        recipient = Recipient(service)
        service.sessions[recipient.bare_jid] = recipient
        started = time.perf_counter()
        chat._deliver_offline(recipient)
        print(f"{sum(sender.bounced for sender in senders)} texts bounced: the backlog was full")
        print(f"login takes {recipient.received} texts in "
              f"{(time.perf_counter() - started) * 1000:.1f} ms")


if __name__ == "__main__":
    sys.exit(main())
