#!/usr/bin/python3
"""The local Mireval service.

    mireval_service.py --address 127.0.0.2 --state DIR                 run the service
        [--file-quota BYTES]        what each user may keep in the file store (256 MiB)
        [--login-deadline SECONDS]  how long a connection may take to log in (10 s)
        [--stock-page-key-file FILE]  the key the stock page is signed with (first line;
                                      the program's built-in key by default)
        [--accept-log-loss]         start on a database whose damaged log lost committed
                                    changes, without them (the log is copied aside first)
    mireval_service.py --state DIR --accept-log-loss                  the same, without starting
    mireval_service.py --state DIR --seed-people COUNT                add COUNT generated people
                                                                       (avatars, places, online)
    mireval_service.py --state DIR --add-account PHONE                 password read from stdin
    mireval_service.py --state DIR --flag PHONE NAME on|off           set an account switch
    mireval_service.py --state DIR --nickname PHONE TEXT
    mireval_service.py --state DIR --issue-code PHONE                  prints a new SMS code
    mireval_service.py --state DIR --version-hint VERSION FORCE TEXT  announce a client version
    mireval_service.py --state DIR --add-photo PHONE HASH FILE        put a photo in an album
    mireval_service.py --state DIR --friend-request FROM TO [TEXT]     FROM asks TO to be friends
                                                                       (the service must run)
    mireval_service.py --state DIR --topic-room TITLE                 make the topic room of TITLE
                                                                       (the service must run)
"""

import argparse
import os
import sys

from mireval import (accounts, admin, filestore, jsonstore, limits, seedpeople, server, statefiles,
                     stockpage, vcard)
from mireval.store import ACCEPT_LOG_LOSS

# Steps of the command line that do not start the service.
ADMIN_STEPS = ("add_account", "flag", "nickname", "issue_code", "version_hint", "add_photo",
               "friend_request", "topic_room")


def main() -> int:
    parser = argparse.ArgumentParser(description="The local Mireval service.")
    parser.add_argument("--address", help="loopback address to listen on (also the domain)")
    parser.add_argument("--state", required=True, help="folder for the service's state")
    parser.add_argument("--file-quota", type=int, default=filestore.DEFAULT_QUOTA,
                        metavar="BYTES", help="bytes each user may keep in the file store")
    parser.add_argument("--login-deadline", type=float, default=limits.LOGIN_DEADLINE,
                        metavar="SECONDS", help="how long a connection may take to log in")
    parser.add_argument("--stock-page-key-file", metavar="FILE",
                        help="file whose first line is the key stock pages are signed with "
                        "(the program's built-in key when not given)")
    parser.add_argument(ACCEPT_LOG_LOSS, action="store_true",
                        help="go on without the committed changes a damaged database log lost "
                        "(refused otherwise; the log as it was is copied aside first)")
    parser.add_argument("--seed-people", type=int, metavar="COUNT",
                        help="add COUNT generated people (the same COUNT, the same people)")
    parser.add_argument("--add-account", metavar="PHONE")
    parser.add_argument("--flag", nargs=3, metavar=("PHONE", "NAME", "ON"))
    parser.add_argument("--nickname", nargs=2, metavar=("PHONE", "TEXT"))
    parser.add_argument("--issue-code", metavar="PHONE")
    parser.add_argument("--version-hint", nargs=3, metavar=("VERSION", "FORCE", "TEXT"))
    parser.add_argument("--add-photo", nargs=3, metavar=("PHONE", "HASH", "FILE"))
    parser.add_argument("--friend-request", nargs="+", metavar="WORD",
                        help="FROM TO [TEXT]: FROM asks TO to be friends (the service must run)")
    parser.add_argument("--topic-room", action="append", metavar="TITLE",
                        help="make the topic room of TITLE (the service must run); repeatable")
    args = parser.parse_args()

    os.umask(jsonstore.PRIVATE_UMASK)  # whatever the service writes is its owner's alone
    os.makedirs(args.state, exist_ok=True)
    try:
        return carry_out(parser, args)
    except jsonstore.StateRefused as error:
        print(f"mireval-service: {error}", file=sys.stderr)
        return 3


def carry_out(parser, args) -> int:
    """Carries out the command line: one administration step, or the service itself."""
    serving = args.address and not any(getattr(args, name) for name in ADMIN_STEPS)
    opening = any(getattr(args, name) for name in ("add_account", "flag", "nickname",
                                                     "issue_code")) \
        or args.seed_people is not None or args.accept_log_loss
    if serving:  # before anything is read: no second service starts on the folder meanwhile
        statefiles.hold_state(args.state, statefiles.SERVICE)
    elif opening:
        statefiles.hold_state(args.state, statefiles.COMMAND)
    if opening:
        database = statefiles.open_state(args.state, lambda text: print(text, file=sys.stderr),
                                         accept_log_loss=args.accept_log_loss)
        store = accounts.AccountStore(database)
    if args.seed_people is not None:
        if not 0 < args.seed_people <= 100000:
            parser.error("--seed-people takes a count from 1 to 100000")
        seedpeople.seed(args.state, database, store, args.seed_people)
        if not args.address:
            return 0
    if args.add_account:
        password = sys.stdin.readline().rstrip("\n")
        if not password:
            print("empty password", file=sys.stderr)
            return 1
        store.set_password(args.add_account, password)
        return 0
    if args.flag:
        phone, name, on = args.flag
        store.set_flag(phone, name, on in ("on", "1", "true"))
        return 0
    if args.nickname:
        store.set_nickname(*args.nickname)
        return 0
    if args.issue_code:
        print(store.issue_code(args.issue_code))
        return 0
    if args.version_hint:
        version, force, text = args.version_hint
        jsonstore.write_atomically(os.path.join(args.state, "version.json"),
                                   {"n": version, "f": force, "d": text})
        return 0
    if args.add_photo:
        phone, photo_hash, source = args.add_photo
        if not (vcard.is_safe_name(phone) and vcard.is_safe_name(photo_hash)):
            print("unsafe phone or hash", file=sys.stderr)
            return 1
        target = vcard.photo_path(args.state, phone, photo_hash)
        os.makedirs(os.path.dirname(target), exist_ok=True)
        with open(source, "rb") as f:
            jsonstore.write_bytes_atomically(target, f.read())
        return 0
    if args.friend_request:
        return friend_request(parser, args.state, args.friend_request)
    if args.topic_room:
        return topic_rooms(args.state, args.topic_room)
    if args.accept_log_loss and not args.address:
        return 0
    if not args.address:
        parser.error("--address is needed to run the service")
    if not args.login_deadline > 0:
        parser.error("--login-deadline takes a number of seconds above 0")
    limits.LOGIN_DEADLINE = args.login_deadline
    stock_page_key = stockpage.KEY
    if args.stock_page_key_file:
        try:
            stock_page_key = stockpage.read_key(args.stock_page_key_file)
        except stockpage.StockKeyError as error:
            parser.error(str(error))
    for path in jsonstore.keep_private(args.state):
        print(f"mireval-service: cannot take other users' access to {path} away",
              file=sys.stderr)
    return server.run(args.address, args.state, args.file_quota, stock_page_key,
                      args.accept_log_loss)


def friend_request(parser, state, words) -> int:
    """Hands a friend request to the service running on the state folder."""
    if len(words) not in (2, 3):
        parser.error("--friend-request takes FROM TO and an optional text")
    request = {"command": "friend-request", "from": words[0], "to": words[1]}
    if len(words) == 3:
        request["message"] = words[2]
    try:
        answer = admin.ask(state, request)
    except admin.NoService:
        print(f"no service runs on {state}: start it first", file=sys.stderr)
        return 2
    if "error" in answer:
        print(answer["error"], file=sys.stderr)
        return 1
    return 0


def topic_rooms(state, titles) -> int:
    """Has the service running on the state folder make the topic rooms of titles."""
    for title in titles:
        try:
            answer = admin.ask(state, {"command": "topic-room", "title": title})
        except admin.NoService:
            print(f"no service runs on {state}: start it first", file=sys.stderr)
            return 2
        if "error" in answer:
            print(answer["error"], file=sys.stderr)
            return 1
    return 0


if __name__ == "__main__":
    sys.exit(main())
