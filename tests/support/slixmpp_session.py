"""What the slixmpp test peers share: event lines for the test and one session over verified TLS."""

import asyncio


def say(text):
    print(text, flush=True)


def run_session(client, cafile, address, seconds):
    """Connects CLIENT to ADDRESS (port 5222) trusting CAFILE and waits until it disconnects.

    Returns the process exit code: 0, or 1 when SECONDS passed first.
    """
    client.ca_certs = cafile
    client.connect((address, 5222))
    try:
        asyncio.get_event_loop().run_until_complete(asyncio.wait_for(client.disconnected, seconds))
    except asyncio.TimeoutError:
        say("timed out")
        return 1
    return 0
