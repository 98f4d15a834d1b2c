"""Account exchanges: SMS codes, registration, forgotten and new passwords, the registered-number
query and the server list.

An SMS code is printed to the service's log instead of being sent; it never goes back to the
client that asked for it. Passwords are never logged."""

from .accounts import CODE_RIGHT, is_code, is_mobile, scram_record
from .handlers import HeaderAnswer, registry
from .login import check_code, recognise_device
from .xmlstream import element

CODE_NS = "x:g:a"
REGISTER_NS = "jabber:iq:register"
REGISTERED_NS = "xmpp:user:registered"
SERVER_LIST_NS = "x:r:s"

# The code answer: c holds a blank, which the client reads as "no code handed out, type the
# one sent by SMS"; e='0' marks a number that cannot have an account.
SENT = {"c": " "}
NOT_MOBILE = {"c": " ", "e": "0"}


def _send_code(server, phone, address=None):
    """Sends the number a code; address: where a request for a number that has no account
    came from, which is paced."""
    if address is not None and not server.accounts.exists(phone) and \
            not server.new_number_codes.allows(address):
        server.log(f"SMS code for {phone} not sent: {address} asked for too many new numbers")
        return
    # request_code logs why when it sends none.
    code = server.accounts.request_code(phone, new_numbers=address is not None)
    if code is not None:
        server.log(f"SMS code for {phone}: {code}")


def _code_answer(session, phone):
    """The answer to a code request; the code goes out once per stream."""
    if session.code_answer is None:
        if not is_mobile(phone):
            session.server.log(f"SMS code refused: {phone!r} is not a mobile number")
            session.code_answer = NOT_MOBILE
        else:
            _send_code(session.server, phone, session.peer_address)
            session.code_answer = SENT
    return session.code_answer


@registry.header
def code_request(session, attrs):
    """Auth-code request (no c, no spd, no f): answered in the header; the stream goes on."""
    if "c" in attrs or attrs.get("spd") == "1" or attrs.get("f") == "1":
        return None
    return HeaderAnswer(_code_answer(session, attrs["p"]))


@registry.header
def forgotten_password(session, attrs):
    """Forgotten password: a code goes out by SMS and the client is told to set a new password
    with it; the stream ends."""
    if "c" in attrs or attrs.get("spd") == "1" or attrs.get("f") != "1":
        return None
    server = session.server
    phone = attrs["p"]
    if not is_mobile(phone) or server.accounts.get(phone) is None:
        server.log(f"forgotten password: no account {phone!r}")
        return HeaderAnswer({"f": "1", "e": "0"}, close=True)
    _send_code(server, phone)
    return HeaderAnswer({"f": "1", "rst": "1", "fgt": "1"}, close=True)


@registry.header
def set_password(session, attrs):
    """Set password with an SMS code: a valid code lets this stream log in once with the code
    itself as password, after which the client sends its new password. A wrong or spent code
    gets a plain answer, so the login that follows fails."""
    if attrs.get("spd") != "1":
        return None
    server = session.server
    phone, code = attrs["p"], attrs.get("pd")
    recognise_device(session, phone, attrs)
    if not (is_mobile(phone) and is_code(code) and check_code(session, phone, code) == CODE_RIGHT):
        server.log(f"set password for {phone!r} refused: no valid SMS code")
        return HeaderAnswer()
    if server.accounts.get(phone) is None:
        server.accounts.create(phone)
        server.log(f"{phone} registered with an SMS code")
    session.one_time_login = (phone, scram_record(code))
    return HeaderAnswer({"spd": "1"})


@registry.open_iq("a", CODE_NS)
def code_follow_up(session, iq, child):
    """The client's request for the code after the stream started: the header's answer again,
    or a first answer when the header asked nothing."""
    answer = _code_answer(session, child.get("p", ""))
    session.send(session.iq_result(iq, [element("a", dict(answer, xmlns=CODE_NS))]))


@registry.open_iq("query", REGISTER_NS)
def in_band_registration(session, iq, child):
    """Registration without a login: the fields, then a refusal. A number proves itself with an
    SMS code, so accounts are not created here; an existing one is reported as a conflict."""
    if iq.get("type") == "get":
        fields = [element("instructions", text="Register with the SMS code sent to your number."),
                  element("username"), element("password")]
        session.send(session.iq_result(iq, [element("query", {"xmlns": REGISTER_NS}, fields)]))
        return
    phone = (child.findtext("username") or "").strip()
    if not is_mobile(phone):
        session.send(session.iq_error(iq, "not-acceptable", "modify"))
    elif session.server.accounts.get(phone) is not None:
        session.send(session.iq_error(iq, "conflict"))
    else:
        session.server.log(f"in-band registration of {phone} refused: SMS code needed")
        session.send(session.iq_error(iq, "not-allowed"))


@registry.iq("query", REGISTER_NS)
def change_password(session, iq, child):
    """A logged-in account sets its own password."""
    username = (child.findtext("username") or "").strip()
    password = child.findtext("password") or ""
    if iq.get("type") != "set" or child.find("remove") is not None:
        session.send(session.iq_error(iq, "not-allowed"))
    elif username != session.user:
        session.send(session.iq_error(iq, "forbidden", "auth"))
    elif not password:
        session.send(session.iq_error(iq, "bad-request", "modify"))
    else:
        session.server.accounts.set_password(session.user, password)
        session.server.log(f"password of {session.user} changed")
        session.send(session.iq_result(iq))


@registry.iq("query", REGISTERED_NS)
def registered_query(session, iq, child):
    number = child.get("value", "")
    if not number:
        session.send(session.iq_error(iq, "bad-request", "modify"))
        return
    known = is_mobile(number) and session.server.accounts.get(number) is not None
    answer = element("query", {"xmlns": REGISTERED_NS, "value": number,
                               "registered": "1" if known else "0"})
    session.send(session.iq_result(iq, [answer]))


@registry.iq("q", SERVER_LIST_NS)
def server_list(session, iq, _child):
    hosts = [element("s", {"u": host}) for host in session.server.hosts()]
    session.send(session.iq_result(iq, [element("q", {"xmlns": SERVER_LIST_NS}, hosts)]))
