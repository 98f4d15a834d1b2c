"""The header login: the client announces its account in its opening stream element and we
answer on ours. A password is never in the header: the password road is SASL after a plain
answer; the header alone logs in only with a valid SMS code (`pd`)."""

from .accounts import flag, is_mobile
from .handlers import HeaderAnswer, registry
from .keepalive import UDP_PORT


@registry.header
def login_mode(session, attrs):
    if "c" not in attrs or attrs.get("spd") == "1":
        return None  # not a password login: another area answers it
    server = session.server
    phone = attrs["p"]
    record = server.accounts.get(phone)
    if record is None and is_mobile(phone) and server.accounts.take_code(phone, attrs.get("pd")):
        # A new number that proves itself with its SMS code registers here.
        server.accounts.create(phone)
        server.log(f"{phone} registered with an SMS code")
        return _logged_in(server, phone, server.accounts.get(phone))
    if record is None:
        server.log(f"login refused: no account {phone}")
        return HeaderAnswer({"f": "1", "e": "0"}, close=True)
    if flag(record, "refused"):
        server.log(f"login refused: account {phone} is blocked")
        return HeaderAnswer({"f": "1", "e": "1"}, close=True)
    if flag(record, "reset"):
        server.log(f"login of {phone}: password reset demanded")
        return HeaderAnswer({"rst": "1", "fgt": "1" if flag(record, "forgotten") else None},
                            close=True)
    if attrs.get("pd") and server.accounts.take_code(phone, attrs["pd"]):
        server.log(f"{phone} logged in with an SMS code")
        return _logged_in(server, phone, record)
    return HeaderAnswer()


def _logged_in(server, phone, record):
    answer = {"a": "1", "p": str(UDP_PORT)}
    # In the header f='1' means "refused", so a forced update is announced by pings only.
    answer.update({k: v for k, v in server.version_hint().items() if k != "f"})
    if not record.get("nickname"):
        answer["nn"] = "1"
    return HeaderAnswer(answer, login=phone)
