#!/usr/bin/python3
"""Runs a checkout's service as it stands, timing each of its garbage collections (in CPU time:
the time the loop delivers nothing, less what a loaded machine adds).

    MIREVAL_SERVICE=.../service/mireval_service.py MIREVAL_GC_REPORT=FILE \
        /usr/bin/python3 bench/gc_timed_service.py [the service's arguments]

On SIGUSR1 it writes to FILE (whole, by a rename) {generation: [collections, CPU seconds in
all, the longest in CPU seconds]} of the collections since the last report, and starts counting again."""

import gc
import json
import os
import runpy
import signal
import sys
import time

SERVICE = os.environ["MIREVAL_SERVICE"]
REPORT = os.environ["MIREVAL_GC_REPORT"]

_began = 0.0
_pauses = {}


def _time_collection(phase, info):
    global _began
    if phase == "start":
        _began = time.thread_time()
        return
    took = time.thread_time() - _began
    count, total, longest = _pauses.get(info["generation"], (0, 0.0, 0.0))
    _pauses[info["generation"]] = (count + 1, total + took, max(longest, took))


def _write_report(_signal, _frame):
    with open(REPORT + ".part", "w", encoding="utf-8") as f:
        json.dump(_pauses, f)
    os.replace(REPORT + ".part", REPORT)
    _pauses.clear()


gc.callbacks.insert(0, _time_collection)
signal.signal(signal.SIGUSR1, _write_report)
sys.argv[0] = SERVICE
sys.path[0] = os.path.dirname(os.path.abspath(SERVICE))
runpy.run_path(SERVICE, run_name="__main__")
