#!/usr/bin/env python3
"""Makes the program's short sounds (message tone, call tones) as 8000 Hz 16-bit mono WAV
files with the 44-byte header, into the folder given as the only argument."""

import math
import struct
import sys
import wave
from pathlib import Path

RATE = 8000


def tone(frequencies, seconds, level=0.4, fade=0.01):
    """A chord of sines with short fades at both ends, as a list of floats."""
    count = int(RATE * seconds)
    ramp = max(1, int(RATE * fade))
    samples = []
    for n in range(count):
        value = sum(math.sin(2 * math.pi * f * n / RATE) for f in frequencies) / len(frequencies)
        envelope = min(1.0, n / ramp, (count - 1 - n) / ramp)
        samples.append(level * value * envelope)
    return samples


def silence(seconds):
    return [0.0] * int(RATE * seconds)


SOUNDS = {
    # Two quick rising notes when a message arrives.
    "message_received": tone([880], 0.09) + silence(0.04) + tone([1320], 0.14),
    # The caller's ring-back: one second of tone, then quiet; repeated until answered.
    "dialling_tone": tone([450], 1.0) + silence(3.0),
    # Three rising notes: the other side cannot be reached.
    "notarrived_tone": tone([950], 0.3) + tone([1400], 0.3) + tone([1800], 0.3) + silence(0.5),
    # An incoming call: two warbling bursts, then a pause.
    "MirCallRing": (tone([440, 480], 0.4) + silence(0.2) + tone([440, 480], 0.4)
                    + silence(1.4)),
}


def write(path, samples):
    frames = b"".join(struct.pack("<h", int(round(s * 32767))) for s in samples)
    with wave.open(str(path), "wb") as out:
        out.setnchannels(1)
        out.setsampwidth(2)
        out.setframerate(RATE)
        out.writeframes(frames)


def main():
    if len(sys.argv) != 2:
        sys.exit("usage: make_sounds.py OUTPUT_FOLDER")
    folder = Path(sys.argv[1])
    folder.mkdir(parents=True, exist_ok=True)
    for name, samples in SOUNDS.items():
        write(folder / f"{name}.wav", samples)


if __name__ == "__main__":
    main()
