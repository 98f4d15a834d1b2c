"""The collector of reference cycles, made to look at long-lived objects seldom.

Python's full collection looks at every object the process holds: with 1,000 logged-in
connections that takes tens of milliseconds in which nothing is delivered, and one runs each
time the long-lived objects grow by a quarter, as when users log in. Here what survives a full
collection is put aside (gc.freeze), so that the next one looks only at what came since; once
every SWEEP_SECONDS everything is looked at again, so that what was put aside and has since
become garbage held in a cycle is freed. (A closed connection breaks its own cycles and is
freed at once.)"""

import gc

SWEEP_SECONDS = 600.0


def _put_survivors_aside(phase, info):
    if phase == "stop" and info["generation"] == 2:
        gc.freeze()


def keep_long_lived_aside(loop):
    """From now on, for the rest of the process, on loop."""
    if _put_survivors_aside not in gc.callbacks:
        gc.callbacks.append(_put_survivors_aside)
    gc.collect()  # what the start made goes aside at once
    loop.call_later(SWEEP_SECONDS, _sweep, loop)


def _sweep(loop):
    gc.unfreeze()
    gc.collect()  # which puts the survivors aside again
    loop.call_later(SWEEP_SECONDS, _sweep, loop)
