#!/usr/bin/python3
"""A second, independent room member for interoperability tests (python3-slixmpp).

    slixmpp_room_member.py JID PASSWORD ADDRESS CAFILE ROOM NICK

Logs in over verified TLS, reads the room's features, joins ROOM as NICK and prints one line
per event, flushed at once, so that a test can follow it:
    features persistent|temporary     the room's persistence as service discovery tells it
    joined                            the own presence came back from the room
    message NICK TEXT                 a room text from another occupant
    notice NICK l                     a leave notice (a room message holding an empty l)
    left NICK                         another occupant left
It answers the text "hello from core" with "hello from member" and ends after a member left
(or after 60 seconds).
"""

import sys

import slixmpp
from slixmpp.xmlstream.handler import Callback
from slixmpp.xmlstream.matcher import MatchXPath

from slixmpp_session import run_session, say


class RoomMember(slixmpp.ClientXMPP):
    def __init__(self, jid, password, room, nick):
        super().__init__(jid, password)
        self.room = room
        self.nick = nick
        self.register_plugin("xep_0030")
        self.register_plugin("xep_0045")
        self.add_event_handler("session_start", self.start)
        self.add_event_handler("groupchat_message", self.on_message)
        # The library reports messages with a body only: leave notices are matched here.
        self.register_handler(Callback("RoomLeaveNotice",
                                       MatchXPath("{jabber:client}message/{jabber:client}l"),
                                       self.on_notice))
        self.add_event_handler("groupchat_presence", self.on_presence)

    async def start(self, _event):
        self.send_presence()
        info = await self["xep_0030"].get_info(jid=self.room)
        features = info["disco_info"]["features"]
        say("features " + ("persistent" if "muc_persistent" in features else "temporary"))
        self["xep_0045"].join_muc(self.room, self.nick)

    def sender(self, msg):
        """The nick of another occupant who sent msg to the room, else None."""
        if msg["type"] != "groupchat" or msg["from"].bare != self.room:
            return None
        nick = msg["from"].resource
        return nick if nick and nick != self.nick else None

    def on_message(self, msg):
        nick = self.sender(msg)
        if nick is None or not msg["body"]:
            return
        say(f"message {nick} {msg['body']}")
        if msg["body"] == "hello from core":
            self.send_message(mto=self.room, mbody="hello from member", mtype="groupchat")

    def on_notice(self, msg):
        nick = self.sender(msg)
        if nick is None or msg["body"]:
            return
        say(f"notice {nick} l")

    def on_presence(self, presence):
        if presence["from"].bare != self.room:
            return
        nick = presence["from"].resource
        if nick == self.nick and presence["type"] != "unavailable":
            say("joined")
        elif presence["type"] == "unavailable" and nick != self.nick:
            say(f"left {nick}")
            self.disconnect()


def main():
    jid, password, address, cafile, room, nick = sys.argv[1:7]
    member = RoomMember(jid, password, room, nick)
    return run_session(member, cafile, address, 60)


if __name__ == "__main__":
    sys.exit(main())
