#!/usr/bin/env python3
"""Writes the property list SOURCE (XML, as kept in the sources) to TARGET in the binary form,
which the program reads several times faster while its first screen is built.
    binary_plist.py SOURCE TARGET"""

import plistlib
import sys
from pathlib import Path


def main():
    if len(sys.argv) != 3:
        sys.exit(__doc__)
    source, target = Path(sys.argv[1]), Path(sys.argv[2])
    with source.open("rb") as file:
        value = plistlib.load(file)
    target.parent.mkdir(parents=True, exist_ok=True)
    temporary = target.with_name(target.name + ".tmp")
    temporary.write_bytes(plistlib.dumps(value, fmt=plistlib.FMT_BINARY, sort_keys=True))
    temporary.replace(target)


if __name__ == "__main__":
    main()
