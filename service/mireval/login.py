"""The header login: the client announces its account in its opening stream element and we
answer on ours. A password is never in the header: the password road is SASL after a plain
answer; the header alone logs in only with a valid SMS code (`pd`).

A code login of an account without a password of its user's choice hands out a new random
password in `pwd` (kept here as SCRAM keys only), which the client keeps for its next logins.
Every login of a device that showed no key of the account hands it one in `dk` (on the header
of a code login, or on the stream it opens after SASL), which it shows in its next login
headers: its wrong passwords and codes then count against it alone (see accounts.py and
limits.PasswordGuard).

A code logs in once. A number whose code is void (never sent, used, expired or after five wrong
ones) is refused with e='2', so the client can tell the user to ask for a new one; e='3' says
that the code was not checked because its guesser made too many wrong ones (try later); e='0'
says there is no such account, e='1' that it is blocked. Four digits that are not a valid code
go on to SASL for an account whose password is four digits itself, so that the header never
tells a password."""

from .accounts import CODE_HELD, CODE_RIGHT, CODE_VOID, flag, is_code, is_mobile
from .handlers import HeaderAnswer, registry
from .keepalive import UDP_PORT

NO_ACCOUNT = {"f": "1", "e": "0"}
CODE_VOID_ANSWER = {"f": "1", "e": "2"}
CODE_HELD_ANSWER = {"f": "1", "e": "3"}


def recognise_device(session, phone, attrs):
    """Notes on session whether the header showed a key the account of phone handed this
    device (its `dk`)."""
    key_id = session.server.accounts.key_id(phone, attrs.get("dk"))
    session.device_key = (phone, key_id) if key_id is not None else None


def check_code(session, phone, code):
    """What the number's code check finds for this stream (see AccountStore.check_login_code),
    counted against its device or its address."""
    return session.server.accounts.check_login_code(phone, code, session.guesser(phone))


@registry.header
def login_mode(session, attrs):
    if "c" not in attrs or attrs.get("spd") == "1":
        return None  # not a password login: another area answers it
    server = session.server
    phone = attrs["p"]
    code = attrs.get("pd")
    record = server.accounts.get(phone)
    if record is None and not (is_mobile(phone) and is_code(code)):
        server.log(f"login refused: no account {phone}")
        return HeaderAnswer(NO_ACCOUNT, close=True)
    if flag(record, "refused"):
        server.log(f"login refused: account {phone} is blocked")
        return HeaderAnswer({"f": "1", "e": "1"}, close=True)
    if flag(record, "reset"):
        server.log(f"login of {phone}: password reset demanded")
        return HeaderAnswer({"rst": "1", "fgt": "1" if flag(record, "forgotten") else None},
                            close=True)
    recognise_device(session, phone, attrs)
    if not code:
        return HeaderAnswer()  # the password road
    found = check_code(session, phone, code)
    if found == CODE_RIGHT:
        if record is None:
            # A new number that proves itself with its SMS code registers here.
            server.accounts.create(phone)
            server.log(f"{phone} registered with an SMS code")
        else:
            server.log(f"{phone} logged in with an SMS code")
        return _logged_in(session, phone)
    if record is not None and record.get("code_like"):
        # The four digits may be its password: SASL decides, under its limits on wrong ones.
        return HeaderAnswer()
    if found == CODE_VOID:
        server.log(f"login of {phone} refused: its SMS code is void")
        return HeaderAnswer(CODE_VOID_ANSWER, close=True)
    if found == CODE_HELD:
        server.log(f"login of {phone} refused for now: too many wrong codes")
        return HeaderAnswer(CODE_HELD_ANSWER, close=True)
    if record is None:
        server.log(f"login refused: wrong SMS code for the new number {phone}")
        return HeaderAnswer(NO_ACCOUNT, close=True)
    return HeaderAnswer()  # a wrong code: the SASL that follows fails


def _logged_in(session, phone):
    server = session.server
    answer = {"a": "1", "p": str(UDP_PORT)}
    if not flag(server.accounts.get(phone), "no_acks"):
        answer["sm"] = "3"  # the session has stream-management acks on (acks.py)
    # In the header f='1' means "refused", so a forced update is announced by pings only.
    answer.update({k: v for k, v in server.version_hint().items() if k != "f"})
    if not server.accounts.get(phone).get("nickname"):
        answer["nn"] = "1"
    password = server.accounts.hand_out_password(phone)
    if password is not None:
        answer["pwd"] = password
    answer["dk"] = session.device_key_for(phone)
    return HeaderAnswer(answer, login=phone)
