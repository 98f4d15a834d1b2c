"""The service's call routing between logged-in sessions over in-memory transports: requests,
answers and hang-ups reach the other party stamped with the sender; requests that cannot ring
come back to the caller; a request to an offline callee waits for its login with the time it
arrived. Run: PYTHONPATH=service /usr/bin/python3 -m unittest discover -s tests/service"""

import calendar
import time
import unittest

from memory_sessions import DOMAIN, MemorySessions
CALLER, CALLEE, OLD, NOBODY = "13800000001", "13800000002", "13800000003", "13899999999"


def jid(user):
    return f"{user}@{DOMAIN}/mv"


class CallRoutingTest(MemorySessions):
    USERS = (CALLER, CALLEE, OLD)

    async def asyncSetUp(self):
        await super().asyncSetUp()
        self.caller = await self.log_in(CALLER)
        self.old = await self.log_in(OLD, version="1.9.2")

    async def log_in(self, user, version="2.1.0"):
        return await super().log_in(user, acks=False, version=version)

    @staticmethod
    def request(to, carrier):
        jingle = "<jingle xmlns='j:r' m='a' s='8000' c='1'><t i='127.0.0.1' p='5000'/></jingle>"
        if carrier == "message":
            return f"<message type='chat' id='r1' to='{to}'>{jingle}</message>"
        return f"<iq type='set' id='r1' to='{to}'>{jingle}</iq>"

    async def test_a_request_rings_or_comes_back_to_the_caller_with_the_reason(self):
        callee = await self.log_in(CALLEE)
        for carrier in ("message", "iq"):
            for to, refusal in ((jid(CALLEE), None), (jid(NOBODY), "j:u"), (jid(OLD), "j:v")):
                with self.subTest(carrier=carrier, to=to):
                    self.send(self.caller, self.request(to, carrier))
                    back = self.take(self.caller)
                    rang = self.take(callee) + self.take(self.old)
                    if refusal is None:
                        self.assertEqual(back, [])
                        self.assertEqual(len(rang), 1)
                        self.assertEqual(rang[0].get("from"), jid(CALLER))
                        self.assertEqual(rang[0].get("to"), jid(CALLEE))
                        self.assertEqual(rang[0].find("jingle").get("xmlns"), "j:r")
                    else:
                        self.assertEqual(rang, [])
                        self.assertEqual(len(back), 1)
                        self.assertEqual(back[0].tag, "iq")
                        self.assertIsNone(back[0].get("from"))
                        self.assertEqual(back[0].get("to"), to)
                        self.assertEqual(back[0].find("jingle").get("xmlns"), refusal)

    async def test_answers_and_hang_ups_reach_the_other_party_and_are_lost_when_it_is_away(self):
        signals = ["<jingle xmlns='j:a' s='8000' c='1'><t i='127.0.0.1' p='5001'/></jingle>",
                   "<jingle xmlns='j:d' r='2'/>", "<jingle xmlns='j:h'/>"]
        for signal in signals:
            with self.subTest(signal=signal, callee="away"):
                self.send(self.caller, f"<iq type='set' id='s1' to='{jid(CALLEE)}'>{signal}</iq>")
                self.assertEqual(self.take(self.caller), [])
        callee = await self.log_in(CALLEE)
        self.assertEqual(self.delivered, [])
        for signal in signals:
            with self.subTest(signal=signal, callee="online"):
                self.send(self.caller, f"<iq type='set' id='s1' to='{jid(CALLEE)}'>{signal}</iq>")
                got = self.take(callee)
                self.assertEqual([(s.tag, s.get("from"), s.get("type")) for s in got],
                                 [("iq", jid(CALLER), "set")])
                self.assertEqual(self.take(self.caller), [])

    async def test_a_request_to_an_offline_callee_is_handed_over_at_its_login_with_its_time(self):
        before = int(time.time())
        self.send(self.caller, self.request(jid(CALLEE), "message"))
        for signal in ("<ic/>", "<cl/>", "<nc/>", "<rtp ip='127.0.0.1' port='4000' pass='p'/>"):
            self.send(self.caller, f"<message type='chat' to='{jid(CALLEE)}'>{signal}</message>")
        after = int(time.time())
        back = self.take(self.caller)
        self.assertEqual([(s.tag, s.get("to"), s.find("jingle").get("xmlns")) for s in back],
                         [("iq", jid(CALLEE), "j:o")])

        callee = await self.log_in(CALLEE)
        got = [s for s in self.delivered if s.tag == "message"]
        self.assertEqual(len(got), 1)  # the request only: the other signals are not kept
        self.assertEqual(got[0].get("from"), jid(CALLER))
        self.assertEqual(got[0].find("jingle").get("xmlns"), "j:r")
        delay = got[0].find("x")
        self.assertEqual(delay.get("xmlns"), "jabber:x:delay")
        stamp = calendar.timegm(time.strptime(delay.get("stamp"), "%Y%m%dT%H:%M:%S"))
        self.assertTrue(before <= stamp <= after, delay.get("stamp"))

    async def test_the_relay_request_is_answered_by_the_relay(self):
        self.send(self.caller, f"<iq type='get' id='cand' to='rtpbridge.{DOMAIN}'>"
                               "<rtpbridge xmlns='x:rtp:bridge' sid='session1'><candidate/>"
                               "</rtpbridge></iq>")
        answer = self.take(self.caller)
        self.addCleanup(self.server.relay.close)
        self.assertEqual([(s.tag, s.get("type"), s.get("id"), s.get("from")) for s in answer],
                         [("iq", "result", "cand", f"rtpbridge.{DOMAIN}")])
        candidate = answer[0].find("rtpbridge/candidate")
        self.assertNotIn(0, (int(candidate.get("porta")), int(candidate.get("portb"))))
        self.assertTrue(candidate.get("pass"))

if __name__ == "__main__":
    unittest.main()
