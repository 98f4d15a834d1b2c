#!/usr/bin/python3
"""What a stranger gets of the local service: each attack below is run against a service started
from the service/ folder of the tree this script lies in, and what the attacker got is printed,
one line an attack.

    /usr/bin/python3 bench/stranger_attacks.py [--only NAME]

To see what another version gives, run the copy of this script in a copy of that version's
tree (its service/ and tests/service/ beside bench/).

- element flood: ten stanzas of 60,000 empty children (240 KB) into a room of 41 while another
  user pings; then ten at the most elements a stanza may hold (12,000). Printed: the longest
  ping, how many of the floods reached a member, whether the attacker's stream was closed.
- forged stamp: a text whose sender wrote its delivery time (2099), to a user online and to
  one away. Printed: the stamps the recipient's stream carries.
- room registration: a room's owner invites a user and registers it. Printed: whether the
  user's room list holds the room and whether the room's texts reach it.
- black list in a room: the victim black-listed the attacker; both are in a room a third user
  owns. Printed: whether the attacker's text reaches the victim, live and in a history page.
- people search: a search with all='1'. Printed: how many accounts that are not logged in it
  lists, and the e-mail addresses it gives.
- side channel: UDP probes from this machine, without a login, naming a user logged in from
  here, a registered user never logged in and a number that is no account. Printed: the
  answers.
- invitation flood: one account invites 1,500 accounts into three rooms of its own. Printed:
  the invitations the service keeps waiting, and the refusals the attacker got.
"""

import argparse
import contextlib
import os
import select
import socket
import sys
import threading
import time

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path[:0] = [os.path.join(HERE, "..", "service"), os.path.join(HERE, "..", "tests", "service")]

from mireval.accounts import AccountStore  # noqa: E402
from servicefixture import SIDE_CHANNEL_PORT, ServiceProcess, StreamClient  # noqa: E402

try:
    from mireval.statefiles import open_state  # noqa: E402
except ImportError:  # a version that keeps its state in files of its own
    open_state = None

MUC = "http://jabber.org/protocol/muc"
FLOOD_SECONDS = 180.0  # the longest a flood is followed
PING = "<ping xmlns='urn:xmpp:ping'/>"


def phone(n):
    return f"139{n:08d}"


class Attack:
    def __init__(self, accounts):
        self.service = ServiceProcess()
        self.service.start()
        self.store = AccountStore(self.service.state)
        for n in range(accounts):
            self.store.set_password(phone(n), "secret")
        self.host = "conference." + self.service.address
        self.clients = []

    def login(self, n):
        code = self.store.issue_code(phone(n))
        # A version whose stream trusts no certificate of the service's own takes none.
        pinned = (self.service.certificate,) if hasattr(self.service, "certificate") else ()
        client = StreamClient(self.service.address, phone(n), code, *pinned)
        self.clients.append(client)
        return client

    def __enter__(self):
        return self

    def __exit__(self, *_exception):
        self.close()

    def close(self):
        for client in self.clients:
            with contextlib.suppress(OSError):
                client.close()
        if hasattr(self.store, "close"):
            self.store.close()
        self.service.close()

    def jid(self, n):
        return f"{phone(n)}@{self.service.address}"

    def room(self, owner, name, members):
        """owner (a client) makes the room and the members (n: client) join on its invitation."""
        owner.send(f"<presence to='{name}@{self.host}/{owner.phone}'><x xmlns='{MUC}'/>"
                   "</presence>")
        owner.take(lambda s: s.tag == "presence")
        invites = "".join(f"<invite to='{self.jid(n)}'/>" for n in members)
        owner.send(f"<message to='{name}@{self.host}'><x xmlns='{MUC}#user'>{invites}</x>"
                   "</message>")
        owner.iq("get", self.service.address, PING)
        for client in members.values():
            client.send(f"<presence to='{name}@{self.host}/{client.phone}'>"
                        f"<x xmlns='{MUC}'/></presence>")
            client.take(lambda s, c=client: s.tag == "presence" and
                        s.get("from") == f"{name}@{self.host}/{c.phone}")

    def black_list(self, client, n):
        item = f"<item type='jid' value='{self.jid(n)}' action='deny' order='1'/>"
        for child in (f"<list name='blist'>{item}</list>", "<default name='blist'/>"):
            client.iq("set", None, f"<query xmlns='jabber:iq:privacy'>{child}</query>")


def reached(client, body):
    """Whether a text of that body reached the client (what it got until now)."""
    client.iq("get", None, PING)
    return any(s.findtext("body") == body for s, _ in client.inbox)


def element_flood(children_each):
    with Attack(43) as attack:
        attacker = attack.login(0)
        members = {n: attack.login(n) for n in range(1, 41)}
        attack.room(attacker, f"{phone(0)}_flood", members)
        pinger = attack.login(42)
        got = {n: 0 for n in members}
        done = threading.Event()

        def drain():  # the members read what the room sends them
            by_socket = {client.sock: n for n, client in members.items()}
            tails = {n: b"" for n in members}  # an element may come in two reads
            while not done.is_set():
                readable, _, _ = select.select(list(by_socket), [], [], 0.05)
                for sock in readable:
                    with contextlib.suppress(OSError):
                        n = by_socket[sock]
                        data = tails[n] + sock.recv(1 << 20)
                        got[n] += data.count(b"<a/>")
                        tails[n] = data[-3:] if not data.endswith(b"<a/>") else b""
        reader = threading.Thread(target=drain)
        reader.start()
        waits = []

        def ping():
            while not done.is_set():
                started = time.monotonic()
                try:
                    pinger.iq("get", attack.service.address, PING)
                except OSError:  # unanswered for as long as a test waits
                    pass
                waits.append(time.monotonic() - started)
                time.sleep(0.02)
        pings = threading.Thread(target=ping)
        pings.start()
        time.sleep(0.3)
        stanza = (f"<message type='groupchat' to='{phone(0)}_flood@{attack.host}'>" +
                  "<a/>" * children_each + "</message>").encode()
        started = time.monotonic()
        try:
            for _ in range(10):
                attacker.sock.sendall(stanza)
            attacker.iq("get", attack.service.address, PING)
            state = "open"
        except ConnectionError:
            state = "closed"
        except OSError:
            state = "open, its own ping unanswered for 20 s"
        # Until every member has every flood, or the attacker was turned away, or time is up.
        while (time.monotonic() - started < FLOOD_SECONDS and
               min(got.values()) < 10 * children_each and
               not (state == "closed" and time.monotonic() - started > 2)):
            time.sleep(0.1)
        taken = time.monotonic() - started
        done.set()
        pings.join()
        reader.join()
        floods = min(got.values()) // children_each
        return (f"{children_each} children x 10 ({len(stanza) // 1024} KB each): longest ping "
                f"{max(waits):.2f} s, floods reaching every member {floods} of 10 (after "
                f"{taken:.1f} s), attacker's stream {state}")


def forged_stamp():
    with Attack(3) as attack:
        stranger, victim = attack.login(0), attack.login(1)
        forged = (f"<x xmlns='jabber:x:delay' from='{attack.service.address}' "
                  "stamp='20990101T00:00:00'/>")

        def stamps(stanza):
            return [f"{c.tag} {c.get('stamp')}" for c in stanza if c.get("stamp")]
        stranger.send(f"<message type='chat' to='{attack.jid(1)}'><body>online</body>{forged}"
                      "</message>")
        online, _ = victim.take(lambda s: s.findtext("body") == "online")
        stranger.send(f"<message type='chat' to='{attack.jid(2)}'><body>away</body>{forged}"
                      "</message>")
        stranger.iq("get", None, PING)
        away = attack.login(2)
        kept, _ = away.take(lambda s: s.findtext("body") == "away")
        return f"online: {stamps(online) or 'none'}; from the backlog: {stamps(kept)}"


def room_registration():
    with Attack(2) as attack:
        attacker, victim = attack.login(0), attack.login(1)
        name = f"{phone(0)}_push"
        attack.room(attacker, name, {})
        attacker.send(f"<message to='{name}@{attack.host}'><x xmlns='{MUC}#user'><invite "
                      f"to='{attack.jid(1)}'/></x></message>")
        attacker.iq("set", None, f"<r xmlns='x:s:m' n='{name}' m='{phone(1)}'/>")
        attacker.send(f"<message type='groupchat' to='{name}@{attack.host}'><body>spam</body>"
                      "</message>")
        attacker.iq("get", None, PING)
        listed = victim.iq("get", None, "<q xmlns='x:r'/>")[0]
        return (f"room in the victim's list: {name in [r.get('n') for r in listed.iter('r')]}, "
                f"its text reached the victim: {reached(victim, 'spam')}")


def black_list_in_room():
    with Attack(3) as attack:
        owner, victim, attacker = attack.login(0), attack.login(1), attack.login(2)
        name = f"{phone(0)}_third"
        attack.black_list(victim, 2)
        attack.room(owner, name, {1: victim, 2: attacker})
        attacker.send(f"<message type='groupchat' to='{name}@{attack.host}'><body>hate</body>"
                      "</message>")
        attacker.iq("get", None, PING)
        live = reached(victim, "hate")
        victim.inbox.clear()
        victim.send(f"<iq type='get'><h xmlns='r:h' n='{name}' t='' i='0' c='10'/></iq>")
        return (f"reached the victim live: {live}, in a history page: "
                f"{reached(victim, 'hate')}")


def people_search():
    with Attack(6) as attack:
        for n in range(1, 5):
            away = attack.login(n)
            away.iq("set", None, f"<vCard xmlns='vcard-temp'><NICKNAME>u{n}</NICKNAME><EMAIL>"
                                 f"<USERID>u{n}@example.org</USERID></EMAIL></vCard>")
            away.close()
        online = attack.login(5)
        online.iq("set", None, "<vCard xmlns='vcard-temp'><EMAIL><USERID>on@example.org"
                               "</USERID></EMAIL></vCard>")
        attacker = attack.login(0)
        answer = attacker.iq("get", attack.service.address, "<query xmlns='xmpp:online:people' "
                             "index='0' size='50' all='1' s='1'/>")[0].find("query")
        listed = [p.get("name") for p in answer.findall("people")]
        mails = [p.get("em") for p in answer.findall("people") if p.get("em")]
        return (f"accounts not logged in listed: {len([p for p in listed if p != phone(5)])} "
                f"of 4; e-mail addresses: {mails or 'none'}")


def side_channel():
    with Attack(2) as attack:
        attack.login(0)  # from this machine's usual address
        answers = []
        with socket.socket(socket.AF_INET, socket.SOCK_DGRAM) as probe:
            probe.settimeout(1.0)
            for named in (phone(0), phone(1), "13899999999"):
                probe.sendto(bytes([11, len(named)]) + named.encode(),
                             (attack.service.address, SIDE_CHANNEL_PORT))
                try:
                    answers.append(probe.recv(16).hex())
                except socket.timeout:
                    answers.append("silence")
        return (f"logged in from here: {answers[0]}; registered, never logged in: "
                f"{answers[1]}; no account: {answers[2]}")


def invitation_flood():
    with Attack(1501) as attack:
        attacker = attack.login(0)
        refusals = 0
        for room in range(3):
            name = f"{phone(0)}_many{room}"
            attack.room(attacker, name, {})
            invites = "".join(f"<invite to='{attack.jid(n)}'/>"
                              for n in range(1 + room * 500, 1 + (room + 1) * 500))
            attacker.send(f"<message to='{name}@{attack.host}'><x xmlns='{MUC}#user'>"
                          f"{invites}</x></message>")
        attacker.iq("get", None, PING)
        refusals = sum(1 for s, _ in attacker.inbox if s.get("type") == "error")
        kept = "none kept in a database (held in memory)"
        if open_state is not None:
            db = open_state(attack.service.state)
            try:
                kept = db.value("SELECT COUNT(*) FROM room_invitations", (), 0)
            except Exception:  # a version that keeps them in memory only
                pass
            finally:
                db.close()
        return f"invitations kept waiting: {kept}; refusals to the attacker: {refusals}"


ATTACKS = (
    ("element flood", lambda: element_flood(60000)),
    ("element flood at the bound", lambda: element_flood(12000)),
    ("forged stamp", forged_stamp),
    ("room registration", room_registration),
    ("black list in a room", black_list_in_room),
    ("people search", people_search),
    ("side channel", side_channel),
    ("invitation flood", invitation_flood),
)


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    parser.add_argument("--only", help="run the attacks whose name holds this text")
    wanted = parser.parse_args().only
    for name, attack in ATTACKS:
        if wanted and wanted not in name:
            continue
        try:
            result = attack()
        except Exception as error:  # an attack that fails says so and the others run
            result = f"failed: {error!r}"
        print(f"{name}: {result}", flush=True)


if __name__ == "__main__":
    main()
