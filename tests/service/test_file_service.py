"""Files through the running service over its streams: uploads, offers, the offline file list,
downloads in raw frames, rooms, the album, and the service killed in the middle of a transfer.
Run: PYTHONPATH=service /usr/bin/python3 -m unittest discover -s tests/service"""

import base64
import hashlib
import json
import os
import unittest

from mireval import rawframes
from servicefixture import ServiceProcess

A, B, C = "13800000001", "13800000002", "13800000003"
MUC = "http://jabber.org/protocol/muc"
OFFLINE = ("offline", "xmpp:offline:file", "file", "hash", "data", "error")
ROOM = ("room", "xmpp:room:file", "file", "hash", "data", "error")
ALBUM = ("p", "x:p", "f", "h", "d", "err")
CHUNK = 2048


def sha1(data: bytes) -> str:
    return hashlib.sha1(data).hexdigest()


def payload_of(answer, vocabulary, child):
    """The answer's transfer element's child of that kind (file or data element)."""
    name, xmlns = vocabulary[0], vocabulary[1]
    element = answer.find(name)
    if element is None or element.get("xmlns") != xmlns:
        raise AssertionError(f"no {name} {xmlns} in the answer")
    return element.find(child)


class Transfers:
    """Uploads and downloads as a client does them, one chunk at a time."""

    @staticmethod
    def request(client, to, content, vocabulary=OFFLINE, file_hash=None, size=None):
        name, xmlns, file_tag, hash_attr = vocabulary[:4]
        file_hash = file_hash or sha1(content)
        size = len(content) if size is None else size
        answer, _ = client.iq("set", to, f"<{name} xmlns='{xmlns}'><{file_tag} {hash_attr}="
                              f"'{file_hash}' size='{size}'/></{name}>")
        return answer

    @staticmethod
    def chunk(client, to, content, offset, vocabulary=OFFLINE, file_hash=None, said_size=None):
        name, xmlns, _, hash_attr, data_tag = vocabulary[:5]
        data = content[offset:offset + CHUNK]
        said_size = len(data) if said_size is None else said_size
        answer, _ = client.iq("set", to, f"<{name} xmlns='{xmlns}'><{data_tag} {hash_attr}="
                              f"'{file_hash or sha1(content)}' offset='{offset}' "
                              f"size='{said_size}'/></{name}>", data)
        return answer

    def upload(self, client, to, content, vocabulary=OFFLINE, until=None):
        """Uploads from where the service says; the offset reached."""
        file_hash = sha1(content)
        answer = self.request(client, to, content, vocabulary, file_hash)
        self.assertEqual(answer.get("type"), "result", client.phone)
        file = payload_of(answer, vocabulary, vocabulary[2])
        if file.get(vocabulary[5] if vocabulary is ALBUM else "exist") == "1":
            return len(content)
        offset = int(file.get("offset"))
        end = len(content) if until is None else until
        while offset < end:
            ack = self.chunk(client, to, content, offset, vocabulary, file_hash)
            self.assertEqual(ack.get("type"), "result", offset)
            offset = min(offset + CHUNK, len(content))
        return offset

    def download(self, client, to, file_hash, size, vocabulary=OFFLINE, start=0, until=None,
                 preview=False):
        """Fetches blocks from start (as a picture's preview when asked); the bytes, checking
        each frame's stanza."""
        name, xmlns, file_tag, hash_attr, data_tag = vocabulary[:5]
        received = []
        end = size if until is None else until
        for offset in range(start, end, CHUNK):
            answer, block = client.iq("get", to, f"<{name} xmlns='{xmlns}'><{file_tag} "
                                      f"{hash_attr}='{file_hash}' offset='{offset}' "
                                      f"size='{CHUNK}'{PREVIEW_FLAG if preview else ''}/>"
                                      f"</{name}>")
            self.assertEqual(answer.get("type"), "result", offset)
            data = payload_of(answer, vocabulary, data_tag)
            last = offset + CHUNK >= size
            self.assertEqual((data.get(hash_attr), data.get("offset"), data.get("size"),
                              data.get("end"), data.get("os")),
                             (file_hash, str(offset), str(len(block)), "1" if last else None,
                              "1" if preview else "0"))
            received.append(block)
        return b"".join(received)

    def assertRefused(self, answer, vocabulary, child, code):
        self.assertEqual(answer.get("type"), "error")
        self.assertEqual(payload_of(answer, vocabulary, child).get(vocabulary[-1]), str(code))
        self.assertTrue(answer.find("error").findtext("text"), "a text saying why")


PREVIEW_FLAG = " t='1'"


def offer_message(to, file_hash, size, name="5f3a.jpg", mime="image"):
    return (f"<message type='chat' to='{to}' id='o{file_hash[:6]}'><r xmlns='x:o:f' "
            f"hash='{file_hash}' mime-type='{mime}' name='{name}' size='{size}'/></message>")


class ServiceCase(unittest.TestCase, Transfers):
    QUOTA = None
    ROSTERS = {}
    ROOMS = {}
    LOWERED = {}  # the service's limits lowered for the test (ServiceProcess)

    def setUp(self):
        extra = ["--file-quota", str(self.QUOTA)] if self.QUOTA else []
        self.service = ServiceProcess(*extra, lowered=self.LOWERED)
        self.addCleanup(self.service.close)
        for phone in (A, B, C):
            self.service.add_account(phone)
        for name, data in (("rosters.json", self.ROSTERS), ("rooms.json", self.ROOMS)):
            with open(os.path.join(self.service.state, name), "w") as f:
                json.dump(self.stored(data), f)
        self.service.start()
        self.clients = []

    def stored(self, data):
        return json.loads(json.dumps(data).replace("@DOMAIN", "@" + self.service.address))

    def login(self, phone):
        client = self.service.login(phone)
        self.clients.append(client)
        self.addCleanup(client.close)
        return client

    def file_list(self, client):
        answer, _ = client.iq("get", self.service.address,
                              "<query xmlns='xmpp:offline:file'/>")
        return [dict(f.attrib) for f in answer.find("query")]


class OneToOneTest(ServiceCase):
    def test_file_offered_to_an_offline_peer_reaches_that_peer_only(self):
        content = os.urandom(5000)
        file_hash = sha1(content)
        a = self.login(A)
        self.assertEqual(self.upload(a, self.service.jid(B), content), 5000)
        a.send(offer_message(self.service.jid(B), file_hash, 999_999))
        b = self.login(B)
        offer, _ = b.take(lambda s: s.tag == "message" and s.find("r") is not None)
        self.assertEqual(offer.find("r").get("size"), "5000", "the stored size, not the claim")
        [listed] = self.file_list(b)
        self.assertEqual((listed["from"], listed["hash"], listed["size"], listed["name"],
                          listed["mime-type"]),
                         (self.service.jid(A), file_hash, "5000", "5f3a.jpg", "image"))
        c = self.login(C)
        refused, block = c.iq("get", self.service.address,
                              f"<offline xmlns='xmpp:offline:file'><file hash='{file_hash}' "
                              f"offset='0' size='2048'/></offline>")
        self.assertIsNone(block)
        self.assertRefused(refused, OFFLINE, "data", 3)
        self.assertEqual(self.file_list(c), [])
        self.assertEqual(sha1(self.download(b, self.service.address, file_hash, 5000,
                                            preview=True)), file_hash)
        self.assertEqual(sha1(self.download(b, self.service.address, file_hash, 5000)),
                         file_hash)
        b.send(f"<iq type='set' to='{self.service.address}'><o xmlns='x:f:d' "
               f"h='{file_hash}'/></iq>")
        self.assertEqual(self.file_list(b), [])

    def test_upload_requests_answered_by_the_store(self):
        content = os.urandom(3000)
        a = self.login(A)
        self.upload(a, self.service.jid(B), content)
        answer = self.request(a, self.service.jid(B), content)
        self.assertEqual(payload_of(answer, OFFLINE, "file").get("exist"), "1")
        # (hash, size, code): names that are not SHA-1 texts, impossible sizes.
        for file_hash, size, code in (("../../etc/passwd", 10, 1), (sha1(b"x").upper(), 10, 1),
                                      (sha1(b"y"), 0, 1), (sha1(b"y"), "ten", 1)):
            answer = self.request(a, self.service.jid(B), b"", file_hash=file_hash, size=size)
            self.assertRefused(answer, OFFLINE, "file", code)
        self.assertEqual(sorted(os.listdir(os.path.join(self.service.state, "files", "data"))),
                         [sha1(content)])

    def test_stored_file_is_neither_told_nor_given_to_a_user_without_its_bytes(self):
        content = os.urandom(5000)
        file_hash = sha1(content)
        a, b, c = self.login(A), self.login(B), self.login(C)
        self.upload(a, self.service.jid(B), content)
        a.send(offer_message(self.service.jid(B), file_hash, 5000))
        b.take(lambda s: s.tag == "message" and s.find("r") is not None)
        fetch = (f"<offline xmlns='xmpp:offline:file'><file hash='{file_hash}' offset='0' "
                 f"size='2048'/></offline>")
        # (user, answer to the upload request): B was offered it, C only knows its hash.
        for client, answer in ((a, {"exist": "1"}), (b, {"exist": "1"}), (c, {"offset": "0"})):
            file = payload_of(self.request(client, self.service.jid(A), content), OFFLINE, "file")
            self.assertEqual({k: v for k, v in file.attrib.items() if k != "hash"}, answer,
                             client.phone)
        self.assertRefused(c.iq("get", self.service.address, fetch)[0], OFFLINE, "data", 3)
        c.send(offer_message(self.service.jid(A), file_hash, 5000))
        self.assertEqual(c.take(lambda s: s.tag == "message")[0].get("type"), "error")
        # Once C has sent the bytes, C holds the file.
        self.assertEqual(self.upload(c, self.service.jid(A), content), 5000)
        self.assertEqual(self.download(c, self.service.address, file_hash, 5000), content)

    def test_offer_of_a_file_not_stored_whole_is_refused(self):
        content = os.urandom(5000)
        a = self.login(A)
        self.upload(a, self.service.jid(B), content, until=CHUNK)
        a.send(offer_message(self.service.jid(B), sha1(content), 5000))
        bounced, _ = a.take(lambda s: s.tag == "message")
        self.assertEqual(bounced.get("type"), "error")
        b = self.login(B)
        self.assertEqual(self.file_list(b), [])
        # A chunk with data of another length than it says, and a chunk out of order.
        self.assertRefused(self.chunk(a, self.service.jid(B), content, CHUNK,
                                      said_size=CHUNK - 1), OFFLINE, "data", 1)
        a.send(f"<iq type='set' id='bare' to='{self.service.jid(B)}'><offline "
               f"xmlns='xmpp:offline:file'><data hash='{sha1(content)}' offset='{CHUNK}' "
               f"size='{CHUNK}'/></offline></iq>")
        self.assertRefused(a.answer("bare")[0], OFFLINE, "data", 1)
        self.assertRefused(self.chunk(a, self.service.jid(B), content, 2 * CHUNK), OFFLINE,
                           "data", 5)

    def test_raw_block_belongs_to_the_stanza_that_framed_it(self):
        content = os.urandom(3000)
        file_hash = sha1(content)
        a = self.login(A)
        self.request(a, self.service.jid(B), content)
        chunk = (f"<iq type='set' id='%s' to='{self.service.jid(B)}'><offline xmlns="
                 f"'xmpp:offline:file'><data hash='{file_hash}' offset='0' size='{CHUNK}'/>"
                 f"</offline></iq>")
        # An unframed chunk, then the framed one, in one write.
        a.sock.sendall(chunk.encode() % b"bare" + rawframes.frame(chunk % "framed",
                                                                 content[:CHUNK]))
        self.assertRefused(a.answer("bare")[0], OFFLINE, "data", 1)
        self.assertEqual(a.answer("framed")[0].get("type"), "result")

    def test_wrong_sha1_refuses_the_last_chunk(self):
        content = os.urandom(3000)
        claimed = sha1(b"something else")
        a = self.login(A)
        self.request(a, self.service.jid(B), content, file_hash=claimed)
        self.assertEqual(self.chunk(a, self.service.jid(B), content, 0,
                                    file_hash=claimed).get("type"), "result")
        self.assertRefused(self.chunk(a, self.service.jid(B), content, CHUNK,
                                      file_hash=claimed), OFFLINE, "data", 4)
        answer = self.request(a, self.service.jid(B), content, file_hash=claimed)
        self.assertEqual(payload_of(answer, OFFLINE, "file").get("offset"), "0")


class QuotaServiceTest(ServiceCase):
    QUOTA = 10_000

    def test_full_store_is_a_clear_error(self):
        a = self.login(A)
        self.upload(a, self.service.jid(B), os.urandom(8000))
        answer = self.request(a, self.service.jid(B), os.urandom(3000))
        self.assertRefused(answer, OFFLINE, "file", 2)
        self.assertIn("8000 of 10000 bytes used",
                      answer.find("error").findtext("text"))
        self.assertEqual(answer.find("error").get("type"), "wait")


class RestartTest(ServiceCase):
    SIZE = 5 * 1024 * 1024

    def test_upload_and_download_go_on_after_the_service_was_killed(self):
        content = os.urandom(self.SIZE)
        file_hash = sha1(content)
        a = self.login(A)
        acked = self.upload(a, self.service.jid(B), content, until=self.SIZE // 2)
        # One more chunk on its way when the service dies: stored or not, never half.
        a.send_frame(f"<iq type='set' id='late' to='{self.service.jid(B)}'><offline "
                     f"xmlns='xmpp:offline:file'><data hash='{file_hash}' offset='{acked}' "
                     f"size='{CHUNK}'/></offline></iq>", content[acked:acked + CHUNK])
        self.service.restart()
        b = self.login(B)
        refused, _ = b.iq("get", self.service.address,
                          f"<offline xmlns='xmpp:offline:file'><file hash='{file_hash}' "
                          f"offset='0' size='2048'/></offline>")
        self.assertRefused(refused, OFFLINE, "data", 3)
        a = self.login(A)
        resumed = payload_of(self.request(a, self.service.jid(B), content), OFFLINE, "file")
        self.assertIn(int(resumed.get("offset")), (acked, acked + CHUNK))
        self.assertEqual(self.upload(a, self.service.jid(B), content), self.SIZE)
        a.send(offer_message(self.service.jid(B), file_hash, self.SIZE))
        b.take(lambda s: s.tag == "message" and s.find("r") is not None)

        first = self.download(b, self.service.address, file_hash, self.SIZE,
                              until=self.SIZE // 2)
        self.service.restart()
        b = self.login(B)
        rest = self.download(b, self.service.address, file_hash, self.SIZE, start=len(first))
        self.assertEqual(sha1(first + rest), file_hash)


class InterruptedUploadsTest(ServiceCase):
    LOWERED = {"filestore.MAX_UPLOADS_PER_USER": 2}

    def test_an_upload_whose_connection_is_gone_blocks_no_new_one_and_resumes(self):
        contents = [os.urandom(3 * CHUNK) for _ in range(4)]
        # More interrupted uploads than one may have in progress: two by their client gone
        # (logged in again), one by the service killed.
        for n, content in enumerate(contents[:3]):
            a = self.login(A)
            self.assertEqual(self.upload(a, self.service.jid(B), content, until=CHUNK), CHUNK)
            if n == 2:
                self.service.restart()
        a = self.login(A)
        self.assertEqual(self.upload(a, self.service.jid(B), contents[3]), 3 * CHUNK)
        for content in contents[:3]:
            resumed = payload_of(self.request(a, self.service.jid(B), content), OFFLINE, "file")
            self.assertEqual(resumed.get("offset"), str(CHUNK))
            self.assertEqual(self.upload(a, self.service.jid(B), content), 3 * CHUNK)
        # On one connection the bound holds.
        for content in (os.urandom(CHUNK + 1), os.urandom(CHUNK + 2)):
            self.upload(a, self.service.jid(B), content, until=CHUNK)
        self.assertRefused(self.request(a, self.service.jid(B), os.urandom(10)), OFFLINE,
                           "file", 2)


class DamagedFileTest(ServiceCase):
    def test_a_stored_file_damaged_on_disk_is_not_served_until_sent_again(self):
        content = os.urandom(3 * CHUNK)
        file_hash = sha1(content)
        a, b = self.login(A), self.login(B)
        self.assertEqual(self.upload(a, self.service.jid(B), content), len(content))
        a.send(offer_message(self.service.jid(B), file_hash, len(content)))
        b.take(lambda s: s.tag == "message" and s.find("r") is not None)
        self.assertEqual(self.download(b, self.service.address, file_hash, len(content)),
                         content)
        with open(os.path.join(self.service.state, "files", "data", file_hash), "r+b") as f:
            f.write(b"damaged")
        answer, block = b.iq("get", self.service.address, f"<offline xmlns='{OFFLINE[1]}'>"
                             f"<file hash='{file_hash}' offset='0' size='{CHUNK}'/></offline>")
        self.assertRefused(answer, OFFLINE, "data", 6)
        self.assertIsNone(block)
        self.assertIn(f"stored file {file_hash} is damaged", self.service.log())
        self.assertEqual(self.upload(a, self.service.jid(B), content), len(content))
        self.assertEqual(self.download(b, self.service.address, file_hash, len(content)),
                         content)


class RoomFileTest(ServiceCase):
    ROOMS = {"team": {"owner": A, "members": [B, C], "subject": "", "config": {},
                      "history": []},
             "own": {"owner": "13800000004", "members": [], "subject": "", "config": {},
                     "history": []}}

    def test_room_file_is_for_the_room_members(self):
        content = os.urandom(4096)
        file_hash = sha1(content)
        room = f"team@conference.{self.service.address}"
        a = self.login(A)
        self.assertEqual(self.upload(a, room, content, ROOM), 4096)
        for member in (B, C):
            client = self.login(member)
            got = self.download(client, self.service.address, file_hash, 4096, ROOM)
            self.assertEqual(got, content)
        self.service.add_account("13800000004")
        stranger = self.login("13800000004")
        # Knowing the room's name does not make a stranger one of its people.
        stranger.send(f"<presence to='{room}/13800000004'><x xmlns='{MUC}'/></presence>")
        refused, _ = stranger.take(lambda s: s.tag == "presence")
        self.assertEqual(refused.get("type"), "error")
        answer, _ = stranger.iq("get", self.service.address,
                                f"<room xmlns='xmpp:room:file'><file hash='{file_hash}' "
                                f"offset='0' size='2048'/></room>")
        self.assertRefused(answer, ROOM, "data", 3)
        self.assertRefused(self.request(stranger, room, os.urandom(10), ROOM), ROOM, "file", 3)
        # Sent to the stranger's own room by its hash alone, it is not shared there.
        answer = self.request(stranger, f"own@conference.{self.service.address}", content, ROOM)
        self.assertEqual(payload_of(answer, ROOM, "file").get("offset"), "0")
        answer, _ = stranger.iq("get", self.service.address,
                                f"<room xmlns='xmpp:room:file'><file hash='{file_hash}' "
                                f"offset='0' size='2048'/></room>")
        self.assertRefused(answer, ROOM, "data", 3)


class StateFolderTest(ServiceCase):
    ROOMS = {"team": {"owner": A, "members": [A, B], "subject": "", "config": {}, "history": []}}

    def open_to_others(self):
        """(path in the state folder, mode) of what another user may use."""
        found = []
        for parent, _folders, files in os.walk(self.service.state):
            for path in [parent] + [os.path.join(parent, name) for name in files]:
                mode = os.lstat(path).st_mode & 0o777
                if mode & 0o077:
                    found.append((os.path.relpath(path, self.service.state), oct(mode)))
        return found

    def test_every_file_and_folder_of_the_state_is_its_owners_alone(self):
        # A state folder an earlier start left open to others ...
        self.service.kill()
        state = self.service.state
        os.makedirs(os.path.join(state, "files"), exist_ok=True)
        for path, mode in ((state, 0o755), (os.path.join(state, "files"), 0o755),
                           (os.path.join(state, "service.db"), 0o644)):
            os.chmod(path, mode)
        self.assertNotEqual(self.open_to_others(), [])
        self.service.start()
        self.assertEqual(self.open_to_others(), [])
        # ... and the files the service makes as it runs: its database (which keeps a text for
        # a user who is away, and a room's history), an upload, a profile.
        a = self.login(A)
        room = f"team@conference.{self.service.address}"
        a.send(f"<presence to='{room}/{A}'><x xmlns='{MUC}'/></presence>")
        a.take(lambda s: s.tag == "presence" and s.get("type") != "error")
        a.send(f"<message type='groupchat' to='{room}'><body>private</body></message>")
        a.send(f"<message type='chat' to='{self.service.jid(C)}' id='away'>"
               "<body>later</body></message>")
        self.assertEqual(self.upload(a, self.service.jid(B), os.urandom(3 * CHUNK),
                                     until=CHUNK), CHUNK)
        a.iq("set", None, "<vCard xmlns='vcard-temp'><NICKNAME>a</NICKNAME></vCard>")
        made = sorted(os.path.relpath(os.path.join(parent, name), state)
                      for parent, _folders, files in os.walk(state) for name in files)
        for kept in ("files" + os.sep, "service.db", "service.db-wal"):
            self.assertTrue(any(path.startswith(kept) for path in made), made)
        self.assertEqual(self.open_to_others(), [])


class AlbumQuotaTest(ServiceCase):
    QUOTA = 10_000

    def test_inline_pictures_count_against_the_quota(self):
        a = self.login(A)
        pictures = [os.urandom(4000), os.urandom(1000)]
        for picture in pictures:
            self.upload(a, self.service.jid(A), picture, ALBUM)

        def add(picture, size):
            inline = base64.b64encode(os.urandom(size)).decode()
            answer, _ = a.iq("set", self.service.address,
                             f"<p xmlns='x:a' h='{sha1(picture)}'><d>{inline}</d></p>")
            return answer.find("p").get("err")
        # (picture, inline size, error code): 5000 bytes are stored already.
        for picture, size, code in ((pictures[0], 4000, None),
                                    (pictures[1], 1001, "2"),
                                    (pictures[0], 5000, None),  # replaces its 4000 bytes
                                    (pictures[1], 1, "2")):
            self.assertEqual(add(picture, size), code, (size, code))
        self.assertRefused(self.request(a, self.service.jid(A), os.urandom(1), ALBUM), ALBUM,
                           "f", 2)
        a.iq("set", self.service.address, f"<p xmlns='x:d' h='{sha1(pictures[0])}'/>")
        self.assertEqual(add(pictures[1], 1000), None)


class AlbumTest(ServiceCase):
    ROSTERS = {f"{A}@DOMAIN": {f"{B}@DOMAIN": {"name": "", "subscription": "from"},
                               f"{C}@DOMAIN": {"name": "", "subscription": "to"}}}

    def test_album_photo_added_fetched_inline_and_full_then_deleted(self):
        picture, thumbnail = os.urandom(6000), b"small picture"
        photo = sha1(picture)
        a = self.login(A)
        own = self.service.jid(A)
        add = (f"<p xmlns='x:a' h='{photo}'><d>{base64.b64encode(thumbnail).decode()}</d></p>")
        answer, _ = a.iq("set", self.service.address, add)
        self.assertEqual((answer.get("type"), answer.find("p").get("err")), ("error", "6"),
                         "no picture uploaded yet")
        self.assertRefused(self.request(a, self.service.jid(B), picture, ALBUM), ALBUM, "f", 3)
        self.assertEqual(self.upload(a, own, picture, ALBUM), 6000)
        answer, _ = a.iq("set", self.service.address, add)
        self.assertEqual(answer.get("type"), "result")

        b, c = self.login(B), self.login(C)
        # C knows the hash but never sent the bytes: it cannot put the photo in its own album.
        answer, _ = c.iq("set", self.service.address, add)
        self.assertEqual((answer.get("type"), answer.find("p").get("err")), ("error", "6"))
        inline = f"<p xmlns='x:a' h='{photo}'/>"
        answer, _ = b.iq("get", own, inline)
        self.assertEqual((answer.get("from"), base64.b64decode(answer.find("p").findtext("d"))),
                         (own, thumbnail))
        self.assertEqual(self.download(b, own, photo, 6000, ALBUM), picture)
        # C follows A without A following back: A's album stays closed to C.
        answer, _ = c.iq("get", own, inline)
        self.assertEqual(answer.get("type"), "error")
        answer, block = c.iq("get", own, f"<p xmlns='x:p'><f h='{photo}' offset='0' "
                             f"size='2048'/></p>")
        self.assertRefused(answer, ALBUM, "d", 3)
        self.assertIsNone(block)

        delete = f"<p xmlns='x:d' h='{photo}'/>"
        answer, _ = b.iq("set", self.service.address, delete)
        self.assertEqual(answer.get("type"), "error", "only in one's own album")
        answer, _ = a.iq("set", self.service.address, delete)
        self.assertEqual((answer.get("type"), answer.find("p").get("h")), ("result", photo))
        for client, payload in ((b, inline), (b, f"<p xmlns='x:p'><f h='{photo}' offset='0' "
                                                  f"size='2048'/></p>")):
            answer, _ = client.iq("get", own, payload)
            self.assertEqual(answer.get("type"), "error", payload)
        answer, _ = a.iq("set", self.service.address, delete)
        self.assertEqual(answer.find("p").get("err"), "6")


if __name__ == "__main__":
    unittest.main()
