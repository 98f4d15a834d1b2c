"""Numbers in the attributes clients send: plain ASCII digits only, and not too many of them."""

import re

NUMBER = re.compile(r"[0-9]{1,9}")


def is_number(text) -> bool:
    return isinstance(text, str) and NUMBER.fullmatch(text) is not None


def number(text, default: int) -> int:
    """The value of a number attribute, or default when it holds none."""
    return int(text) if is_number(text) else default
