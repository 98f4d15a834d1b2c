"""The service's collector of cycles: what survives a full collection is put aside until the next
sweep, and a closed connection is freed at once without the collector.
Run: PYTHONPATH=service /usr/bin/python3 -m unittest discover -s tests/service"""

import asyncio
import gc
import time
import unittest
import weakref
from unittest import mock

from mireval import collector
from servicefixture import WAIT, ServiceThread

SWEEP_SECONDS = 0.05


class Cycle:
    def __init__(self):
        self.me = self


class CollectorTest(unittest.TestCase):
    def setUp(self):
        self.addCleanup(gc.unfreeze)
        self.addCleanup(lambda: gc.callbacks.remove(collector._put_survivors_aside))
        self.loop = asyncio.new_event_loop()
        self.addCleanup(self.loop.close)

    def test_a_cycle_that_survived_a_full_collection_is_freed_by_the_next_sweep(self):
        with mock.patch.object(collector, "SWEEP_SECONDS", SWEEP_SECONDS):
            collector.keep_long_lived_aside(self.loop)
            cycle = Cycle()
            left = weakref.ref(cycle)
            gc.collect()
            del cycle
            gc.collect()
            self.assertIsNotNone(left(), "a full collection looked at what was put aside")
            self.loop.run_until_complete(asyncio.sleep(SWEEP_SECONDS * 3))
            self.assertIsNone(left(), "the sweep left a cycle of garbage")
            # The sweep put aside again what survives it.
            cycle = Cycle()
            left = weakref.ref(cycle)
            self.loop.run_until_complete(asyncio.sleep(SWEEP_SECONDS * 3))
            del cycle
            gc.collect()
            self.assertIsNotNone(left())


class ClosedConnectionTest(unittest.TestCase):
    def test_a_closed_connection_is_freed_without_the_collector(self):
        service = ServiceThread()
        self.addCleanup(service.close)
        client = service.login("13800000041")
        client.iq("get", service.address, "<ping xmlns='urn:xmpp:ping'/>")
        jid = f"13800000041@{service.address}"
        gc.collect()
        gc.disable()
        self.addCleanup(gc.enable)
        session = service.call(lambda: weakref.ref(service.server.sessions[jid]))
        client.close()
        deadline = time.monotonic() + WAIT
        while service.call(lambda: session()) is not None and time.monotonic() < deadline:
            time.sleep(0.02)
        self.assertIsNone(session(), "the closed connection's session waits for the collector")


if __name__ == "__main__":
    unittest.main()
