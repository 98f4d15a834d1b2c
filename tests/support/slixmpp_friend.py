#!/usr/bin/python3
"""A second, independent user for the friends tests against a standard server (python3-slixmpp).

    slixmpp_friend.py JID PASSWORD ADDRESS CAFILE COMMANDS

Logs in over verified TLS and prints one line per event, flushed at once:
    ready                           logged in, roster received, presence sent
    request JID STATUS              a subscription request ("-" without status); answered at
                                    once: approved, and one of our own with status "[+]"
                                    unless the request was already marked "[+]" (see "answers")
    refused JID                     our subscription request was refused
    subscription JID VALUE          an item's subscription changed (none, to, from, both, remove)
    presence JID SHOW               presence of another user (available, away, ..., unavailable)
    message JID TEXT                a chat text
    vcard NAME VALUE                fields of a fetched vCard (and "vcard PTS COUNT", "vcard end")
It also runs the lines appended to the file COMMANDS, each once, in order:
    show SHOW | message JID TEXT | vcard JID | remove JID | quit
    subscribe JID STATUS            a subscription request of ours with that status text
    answers MODE                    how later requests are answered: "ask-back" (the default
                                    above), "approve" (approved only) or "approve-plain"
                                    (approved, and one of our own without status); says
                                    "answers MODE" once in force
and ends after "quit" (or after 120 seconds).
"""

import asyncio
import os
import sys

import slixmpp

from slixmpp_session import run_session, say

VCARD_NS = "vcard-temp"
FIELDS = ("NICKNAME", "SEX", "AGE", "SIGN", "SCRC", "AVT")


class Friend(slixmpp.ClientXMPP):
    def __init__(self, jid, password, commands):
        super().__init__(jid, password)
        self.commands = commands
        self.done = 0
        self.subscriptions = {}
        self.answers = "ask-back"
        self.roster.auto_authorize = None  # requests are answered below, as a user would
        self.roster.auto_subscribe = False
        self.register_plugin("xep_0054")
        self.add_event_handler("session_start", self.start)
        self.add_event_handler("presence_subscribe", self.on_request)
        self.add_event_handler("presence_unsubscribed",
                               lambda presence: say(f"refused {presence['from'].bare}"))
        self.add_event_handler("roster_update", self.on_roster)
        self.add_event_handler("changed_status", self.on_presence)
        self.add_event_handler("message", self.on_message)

    async def start(self, _event):
        await self.get_roster()
        self.send_presence()
        self.report_subscriptions()
        say("ready")
        asyncio.ensure_future(self.follow_commands())

    def on_request(self, presence):
        sender = presence["from"].bare
        status = presence["status"] or "-"
        say(f"request {sender} {status}")
        self.send_presence(pto=sender, ptype="subscribed")
        if self.answers == "approve-plain":
            self.send_presence(pto=sender, ptype="subscribe")
        elif self.answers == "ask-back" and status != "[+]":
            self.send_presence(pto=sender, ptype="subscribe", pstatus="[+]")

    def on_roster(self, _iq):
        self.report_subscriptions()

    def report_subscriptions(self):
        roster = self.client_roster
        known = set(roster.keys()) | set(self.subscriptions)
        for jid in sorted(known):
            value = roster[jid]["subscription"] if jid in roster.keys() else "remove"
            if self.subscriptions.get(jid) != value:
                self.subscriptions[jid] = value
                say(f"subscription {jid} {value}")

    def on_presence(self, presence):
        sender = presence["from"].bare
        if sender == self.boundjid.bare:
            return
        show = "unavailable" if presence["type"] == "unavailable" else (presence["show"] or
                                                                         "available")
        say(f"presence {sender} {show}")

    def on_message(self, message):
        if message["type"] in ("chat", "normal") and message["body"]:
            say(f"message {message['from'].bare} {message['body']}")

    async def follow_commands(self):
        while True:
            try:
                with open(self.commands, encoding="utf-8") as f:
                    lines = f.read().splitlines()
            except OSError:
                lines = []
            for line in lines[self.done:]:
                self.done += 1
                if not await self.run(line.split(" ", 2)):
                    return
            await asyncio.sleep(0.05)

    async def run(self, words):
        command = words[0]
        if command == "show":
            self.send_presence(pshow=words[1])
        elif command == "message":
            self.send_message(mto=words[1], mbody=words[2], mtype="chat")
        elif command == "vcard":
            await self.show_vcard(words[1])
        elif command == "remove":
            self.update_roster(words[1], subscription="remove")
        elif command == "subscribe":
            self.send_presence(pto=words[1], ptype="subscribe", pstatus=words[2])
        elif command == "answers":
            self.answers = words[1]
            say(f"answers {self.answers}")
        elif command == "quit":
            self.disconnect()
            return False
        return True

    async def show_vcard(self, jid):
        iq = self.make_iq_get(ito=jid)
        iq.xml.append(slixmpp.xmlstream.ET.Element(f"{{{VCARD_NS}}}vCard"))
        answer = await iq.send()
        vcard = answer.xml.find(f"{{{VCARD_NS}}}vCard")
        for name in FIELDS:
            node = vcard.find(f"{{{VCARD_NS}}}{name}") if vcard is not None else None
            say(f"vcard {name} {node.text if node is not None else '-'}")
        photos = vcard.findall(f"{{{VCARD_NS}}}PTS/{{{VCARD_NS}}}P") if vcard is not None else []
        say(f"vcard PTS {len(photos)}")
        say("vcard end")


def main():
    jid, password, address, cafile, commands = sys.argv[1:6]
    friend = Friend(jid, password, commands)
    return run_session(friend, cafile, address, 120)


if __name__ == "__main__":
    sys.exit(main())
