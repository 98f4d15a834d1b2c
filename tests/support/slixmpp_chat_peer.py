#!/usr/bin/python3
"""A second, independent chat client for interoperability tests (python3-slixmpp).

    slixmpp_chat_peer.py JID PASSWORD ADDRESS CAFILE

Logs in over verified TLS and prints one line per event, flushed at once, so that a test can
follow it:
    ready                      logged in, presence sent
    message FROM TEXT          a chat text
    signal FROM NAME [HASH]    a chat message holding the empty element NAME (h = HASH)
It answers the text "ping from core" with the text "pong from peer", the typing signal, a
file-received signal with the hash "peerhash" and a vibrate nudge. It ends on the text "bye"
(or after 60 seconds).
"""

import sys
import xml.etree.ElementTree as ET

import slixmpp
from slixmpp.xmlstream.handler import Callback
from slixmpp.xmlstream.matcher import MatchXPath

from slixmpp_session import run_session, say

CLIENT_NS = "{jabber:client}"
SIGNALS = ("i", "t", "s", "rd", "rh", "rv", "re", "v")


class ChatPeer(slixmpp.ClientXMPP):
    def __init__(self, jid, password):
        super().__init__(jid, password)
        self.add_event_handler("session_start", self.start)
        # The library's message event skips messages without a body, such as signals.
        self.register_handler(Callback("AnyMessage", MatchXPath(CLIENT_NS + "message"),
                                       self.on_message))

    async def start(self, _event):
        self.send_presence()
        await self.get_roster()
        say("ready")

    def on_message(self, msg):
        if msg["type"] not in ("chat", "normal"):
            return
        sender = msg["from"].bare
        for child in msg.xml:
            name = child.tag[len(CLIENT_NS):] if child.tag.startswith(CLIENT_NS) else child.tag
            if name in SIGNALS:
                hash_text = child.get("h")
                say(f"signal {sender} {name}" + (f" {hash_text}" if hash_text else ""))
        if not msg["body"]:
            return
        say(f"message {sender} {msg['body']}")
        if msg["body"] == "ping from core":
            self.answer(msg["from"].bare)
        elif msg["body"] == "bye":
            self.disconnect()

    def answer(self, to):
        self.send_message(mto=to, mbody="pong from peer", mtype="chat")
        for name, attrs in (("i", {}), ("rv", {"h": "peerhash"}), ("v", {})):
            signal = self.make_message(mto=to, mtype="chat")
            signal.xml.append(ET.Element(CLIENT_NS + name, attrs))
            signal.send()


def main():
    jid, password, address, cafile = sys.argv[1:5]
    peer = ChatPeer(jid, password)
    return run_session(peer, cafile, address, 60)


if __name__ == "__main__":
    sys.exit(main())
