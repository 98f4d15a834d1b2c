"""The offline file store on its own: chunks on disk, resuming after a restart, the SHA-1
check, quotas, offers and the names it takes.
Run: PYTHONPATH=service /usr/bin/python3 -m unittest discover -s tests/service"""

import contextlib
import hashlib
import json
import os
import shutil
import sqlite3
import tempfile
import time
import unittest
from unittest import mock

from mireval import filestore, jsonstore, statefiles
from mireval.filestore import FileError, FileStore
from mireval.store import DB_NAME

A, B, C = "13800000001", "13800000002", "13800000003"


def sha1(data: bytes) -> str:
    return hashlib.sha1(data).hexdigest()


class FileStoreTest(unittest.TestCase):
    def setUp(self):
        folder = tempfile.TemporaryDirectory()
        self.addCleanup(folder.cleanup)
        self.state = folder.name
        self.content = bytes(range(256)) * 20 + b"tail"  # 5124 bytes: three chunks
        self.hash = sha1(self.content)

    def store(self, quota=filestore.DEFAULT_QUOTA):
        """The store as a (re)started service finds it."""
        return FileStore(self.state, quota)

    def send(self, store, user, start, end, content=None):
        """Sends content[start:end] in 2048-byte chunks; the last chunk's answer."""
        content = self.content if content is None else content
        done = False
        for offset in range(start, end, 2048):
            done = store.write_chunk(user, self.hash, offset,
                                     content[offset:min(offset + 2048, end)])
        return done

    def partial(self, user=A):
        return os.path.join(self.state, "files", "partial", f"{self.hash}-{user}")

    def assertRefused(self, code, call, *args):
        with self.assertRaises(FileError) as refused:
            call(*args)
        self.assertEqual(refused.exception.code, code, refused.exception)
        return refused.exception


class UploadTest(FileStoreTest):
    def test_upload_resumes_from_the_stored_offset_after_restarts(self):
        store = self.store()
        self.assertEqual(store.start_upload(A, self.hash, len(self.content)), 0)
        self.assertFalse(self.send(store, A, 0, 2048))
        # A restart; then bytes of a chunk whose offset was never stored: written again.
        store = self.store()
        with open(self.partial(), "ab") as f:
            f.write(b"x" * 1000)
        self.assertEqual(store.start_upload(A, self.hash, len(self.content)), 2048)
        self.assertEqual(os.path.getsize(self.partial()), 2048)
        self.assertFalse(store.is_complete(self.hash))
        self.assertTrue(self.send(store, A, 2048, len(self.content)))
        store = self.store()
        self.assertIsNone(store.start_upload(A, self.hash, len(self.content)), "exist")
        with open(store.data_path(self.hash), "rb") as f:
            self.assertEqual(f.read(), self.content)
        self.assertEqual(os.listdir(os.path.join(self.state, "files", "partial")), [])

    def test_offset_is_stored_only_once_the_bytes_are_written(self):
        store = self.store()
        store.start_upload(A, self.hash, len(self.content))
        self.send(store, A, 0, 2048)
        with mock.patch.object(filestore.os, "pwrite", side_effect=OSError("disk full")):
            with self.assertRaises(OSError):
                self.send(store, A, 2048, 4096)
        self.assertEqual(store.stored_offset(self.hash, A), 2048)
        self.assertEqual(self.store().start_upload(A, self.hash, len(self.content)), 2048)

    def test_upload_whose_sync_fails_stores_no_file_and_can_resume(self):
        store = self.store()
        store.start_upload(A, self.hash, len(self.content))
        self.send(store, A, 0, 4096)
        with mock.patch.object(filestore.os, "fdatasync", side_effect=OSError("I/O error")):
            with self.assertRaises(OSError):
                self.send(store, A, 4096, len(self.content))
        self.assertFalse(store.is_complete(self.hash))
        self.assertEqual(store.stored_offset(self.hash, A), 4096)
        self.assertTrue(self.send(store, A, 4096, len(self.content)))
        with open(store.data_path(self.hash), "rb") as f:
            self.assertEqual(f.read(), self.content)

    def test_offset_link_of_an_earlier_version_resumes_and_becomes_a_file(self):
        store = self.store()
        store.start_upload(A, self.hash, len(self.content))
        self.send(store, A, 0, 4096)
        os.remove(self.partial() + ".offset")
        os.symlink("2048", self.partial() + ".offset")
        store = self.store()
        self.assertEqual(store.start_upload(A, self.hash, len(self.content)), 2048)
        self.assertFalse(self.send(store, A, 2048, 4096))
        self.assertFalse(os.path.islink(self.partial() + ".offset"))
        self.assertEqual(self.store().stored_offset(self.hash, A), 4096)
        self.assertEqual(sorted(os.listdir(os.path.dirname(self.partial()))),
                         sorted([os.path.basename(self.partial()),
                                 os.path.basename(self.partial()) + ".offset"]))

    def test_more_uploads_moving_at_once_than_stay_open(self):
        store = self.store()
        users = [f"1390000{n:04d}" for n in range(3)]
        contents = {(user, n): os.urandom(3 * 2048 + n) for user in users for n in range(6)}
        for (user, _), content in contents.items():
            self.assertEqual(store.start_upload(user, sha1(content), len(content)), 0)
        opened = len(os.listdir("/proc/self/fd"))
        for offset in range(0, 4 * 2048, 2048):  # chunk by chunk, every upload in turn
            for (user, _), content in contents.items():
                if offset < len(content):
                    store.write_chunk(user, sha1(content), offset, content[offset:offset + 2048])
            self.assertLessEqual(len(os.listdir("/proc/self/fd")),
                                 opened + 2 * filestore.OPEN_UPLOADS)
        for content in contents.values():
            self.assertTrue(store.is_complete(sha1(content)))
            self.assertEqual(store.read(sha1(content), 0, len(content)), content)
        self.assertEqual(len(os.listdir("/proc/self/fd")), opened)

    def test_torn_offset_file_starts_the_upload_again(self):
        store = self.store()
        store.start_upload(A, self.hash, len(self.content))
        self.send(store, A, 0, 4096)
        for torn in ("", "40x", "-1", "\u0664"):  # never a number the store wrote
            os.remove(self.partial() + ".offset")
            with open(self.partial() + ".offset", "w") as f:
                f.write(torn)  # a plain file where a link was
            self.assertEqual(self.store().start_upload(A, self.hash, len(self.content)), 0)
            self.assertEqual(os.path.getsize(self.partial()), 0)
            os.remove(self.partial() + ".offset")
            os.symlink(torn or "x", self.partial() + ".offset")
            self.assertEqual(self.store().start_upload(A, self.hash, len(self.content)), 0)

    def test_chunks_that_do_not_continue_the_file(self):
        store = self.store()
        store.start_upload(A, self.hash, len(self.content))
        self.send(store, A, 0, 2048)
        # A chunk the store holds (its acknowledgement was lost) is taken without a write.
        self.assertFalse(store.write_chunk(A, self.hash, 0, b"y" * 2048))
        cases = ((filestore.WRONG_OFFSET, A, 4096, b"z" * 1028),  # a gap
                 (filestore.BAD_REQUEST, A, 4096, b"z" * 2048),  # beyond the size
                 (filestore.BAD_REQUEST, A, 2048, b""),
                 (filestore.BAD_REQUEST, A, -1, b"z"),
                 (filestore.NOT_ALLOWED, B, 2048, self.content[2048:4096]))  # no request of B
        for code, user, offset, data in cases:
            self.assertRefused(code, store.write_chunk, user, self.hash, offset, data)
        self.assertEqual(store.stored_offset(self.hash, A), 2048)
        self.assertTrue(self.send(store, A, 2048, len(self.content)))
        with open(store.data_path(self.hash), "rb") as f:
            self.assertEqual(f.read(), self.content)

    def test_file_whose_sha1_does_not_match_is_dropped(self):
        store = self.store()
        store.start_upload(A, self.hash, len(self.content))
        forged = self.content[:-1] + b"!"
        self.send(store, A, 0, 4096, forged)
        error = self.assertRefused(filestore.HASH_MISMATCH, self.send, store, A, 4096,
                                   len(forged), forged)
        self.assertIn(sha1(forged), str(error))
        self.assertFalse(store.is_complete(self.hash))
        self.assertFalse(store.may_offer(A, self.hash))
        self.assertEqual(store.used(A), 0)
        self.assertEqual(self.store().start_upload(A, self.hash, len(self.content)), 0)

    def test_same_file_asked_for_with_another_size_is_another_upload(self):
        store = self.store()
        store.start_upload(A, self.hash, len(self.content))
        self.send(store, A, 0, 2048)
        # B's request is B's own upload; A's own with another size starts A's again.
        self.assertEqual(store.start_upload(B, self.hash, 10), 0)
        self.assertEqual(store.start_upload(A, self.hash, len(self.content)), 2048)
        self.assertEqual(store.start_upload(A, self.hash, 10), 0)
        self.assertFalse(os.path.exists(self.partial()))
        self.assertEqual(store.used(A), 10)
        for size in (0, -5, "12", True):
            self.assertRefused(filestore.BAD_REQUEST, store.start_upload, A, sha1(b"other"),
                               size)


class RightsTest(FileStoreTest):
    """Who gets what from an upload request and its chunks. A holds the stored file F (offered
    to B) and has half uploaded G; C was never offered either."""

    def setUp(self):
        super().setUp()
        self.stored, self.uploading = self.content, os.urandom(5000)
        store = self.store()
        store.start_upload(A, self.hash, len(self.stored), {"name": "f.jpg"})
        self.send(store, A, 0, len(self.stored))
        store.offer(A, B, self.hash, {})
        store.start_upload(A, sha1(self.uploading), len(self.uploading))
        store.write_chunk(A, sha1(self.uploading), 0, self.uploading[:2048])

    def chunks(self, store, user, content, start, file_hash):
        """Sends content from start; the error code of the chunk refused, or None."""
        try:
            for offset in range(start, len(content), 2048):
                store.write_chunk(user, file_hash, offset, content[offset:offset + 2048])
        except FileError as error:
            return error.code
        return None

    def test_only_holders_are_told_a_file_is_stored_and_strangers_must_send_its_bytes(self):
        F, G, N = "stored", "uploading", "new"
        forged = self.stored[:-1] + b"!"
        # (case, user, file, size said (None: its own), what follows the request: None, or
        #  (offset, bytes) sent from there, answer ("stored" or an offset), error of the
        #  chunks, whether the user holds the file afterwards)
        cases = (
            ("uploader asks again", A, F, None, None, "stored", None, True),
            ("offered user", B, F, None, None, "stored", None, True),
            ("stranger", C, F, None, None, 0, None, False),
            ("stranger, another size", C, F, 10, None, 0, None, False),
            ("stranger, file not stored", C, N, None, None, 0, None, False),
            ("stranger sends the bytes", C, F, None, (0, self.stored), 0, None, True),
            ("stranger sends other bytes", C, F, None, (0, forged), 0, filestore.HASH_MISMATCH,
             False),
            ("stranger joins an upload in progress", C, G, None, (2048, self.uploading), 0,
             filestore.WRONG_OFFSET, False),
            ("stranger sends chunks unasked", C, G, "unasked", (2048, self.uploading), None,
             filestore.NOT_ALLOWED, False),
        )
        contents = {F: self.stored, G: self.uploading, N: b"never stored"}
        fixture = self.state
        for case, user, name, said, sent, answer, error, holds in cases:
            with self.subTest(case):
                self.state = tempfile.mkdtemp(dir=fixture)
                shutil.copytree(os.path.join(fixture, "files"),
                                os.path.join(self.state, "files"), symlinks=True)
                with contextlib.closing(sqlite3.connect(os.path.join(fixture, DB_NAME))) as whole, \
                        contextlib.closing(sqlite3.connect(os.path.join(self.state,
                                                                        DB_NAME))) as copy:
                    whole.backup(copy)
                store = self.store()
                content = contents[name]
                file_hash = sha1(content)
                if said != "unasked":
                    offset = store.start_upload(user, file_hash,
                                                len(content) if said is None else said)
                    self.assertEqual("stored" if offset is None else offset, answer)
                if sent is not None:
                    self.assertEqual(self.chunks(store, user, sent[1], sent[0], file_hash),
                                     error)
                self.assertEqual(store.may_offer(user, file_hash), holds)
                self.assertEqual(store.uploaded_by(user, file_hash) or
                                 store.offered_to(user, file_hash), holds)
                # What A stored and what A is uploading stay A's.
                self.assertEqual(self.chunks(store, A, self.uploading, 2048,
                                             sha1(self.uploading)), None)
                for data in (self.stored, self.uploading):
                    with open(store.data_path(sha1(data)), "rb") as f:
                        self.assertEqual(f.read(), data)
                    self.assertTrue(store.may_offer(A, sha1(data)))
                self.assertEqual(store.used(A), len(self.stored) + len(self.uploading))


class QuotaTest(FileStoreTest):
    def test_each_user_keeps_at_most_the_quota(self):
        store = self.store(quota=10_000)
        self.assertEqual(store.start_upload(A, self.hash, len(self.content)), 0)
        # (user, size, taken): uploads in progress count as much as stored files.
        for user, size, taken in ((A, 10_000 - len(self.content), True),
                                  (A, 1, False),
                                  (B, 10_000, True),
                                  (B, 1, False),
                                  (C, 10_001, False)):
            file_hash = sha1(f"{user}{size}".encode())
            if taken:
                self.assertEqual(store.start_upload(user, file_hash, size), 0)
            else:
                error = self.assertRefused(filestore.QUOTA_FULL, store.start_upload, user,
                                           file_hash, size)
                self.assertIn(f"of 10000 bytes used, {size} more", str(error))
        # A file stored already costs the user who sends its bytes again nothing.
        self.send(store, A, 0, len(self.content))
        self.assertEqual(store.start_upload(C, self.hash, len(self.content)), 0)
        self.assertEqual(store.used(C), len(self.content), "while C sends it")
        self.assertTrue(self.send(store, C, 0, len(self.content)))
        self.assertEqual((store.used(A), store.used(C)), (10_000, 0))


class LimitTest(FileStoreTest):
    LIMITS = {"MAX_UPLOADS_PER_USER": 3, "MAX_OFFERS_PER_SENDER": 4, "MAX_FILES_PER_USER": 9}

    def test_what_one_user_may_leave_in_the_store_is_bounded(self):
        clock = [time.time()]
        store = FileStore(self.state, 100_000, clock=lambda: clock[0])
        numbers = iter(range(1000))
        D = "13800000004"

        def request(user=A, size=10, **said):
            return store.start_upload(user, sha1(str(next(numbers)).encode()), size, said)

        def stored(user, times=1):
            for _ in range(times):
                content = str(next(numbers)).encode()
                store.start_upload(user, sha1(content), len(content))
                store.write_chunk(user, sha1(content), 0, content)
            return sha1(content)

        def after(seconds, then):
            clock[0] += seconds
            return then()

        reservation = os.urandom(100_000)
        hour = filestore.UPLOAD_IDLE_SECONDS
        # (case, what is tried, the code it meets: None when it is taken), in this order.
        cases = (
            ("name at its limit", lambda: request(name="n" * filestore.MAX_NAME), None),
            ("name past it", lambda: request(name="n" * (filestore.MAX_NAME + 1)),
             filestore.BAD_REQUEST),
            ("name of 200 KB", lambda: request(name="n" * 200_000), filestore.BAD_REQUEST),
            ("MIME type at its limit",
             lambda: request(**{"mime-type": "m" * filestore.MAX_MIME}), None),
            ("MIME type past it",
             lambda: request(**{"mime-type": "m" * (filestore.MAX_MIME + 1)}),
             filestore.BAD_REQUEST),
            ("group and index of 32 bits",
             lambda: request(B, group="4294967295", index="-2147483648"), None),
            ("group past 32 bits", lambda: request(group="4294967296"), filestore.BAD_REQUEST),
            ("index of 200 KB", lambda: request(index="9" * 200_000), filestore.BAD_REQUEST),
            ("index not a number", lambda: request(index="1e3"), filestore.BAD_REQUEST),
            ("uploads in progress up to the limit", lambda: [request(B), request(B)], None),
            ("one upload more", lambda: request(B), filestore.QUOTA_FULL),
            ("offers from one sender up to the limit",
             lambda: [store.offer(C, B, stored(C), {}) for _ in range(4)], None),
            ("one offer more", lambda: store.offer(C, B, stored(C), {}), filestore.QUOTA_FULL),
            ("an offer from another sender", lambda: store.offer(A, B, stored(A), {}), None),
            ("files held up to the limit", lambda: stored(C, 4), None),
            ("one file more", lambda: request(C), filestore.QUOTA_FULL),
            ("a reservation of the whole quota", lambda: request(D, 100_000), None),
            ("one byte more", lambda: request(D, 1), filestore.QUOTA_FULL),
            ("an hour later, while it has not moved",
             lambda: after(hour, lambda: request(D, 1)), filestore.QUOTA_FULL),
            ("past the hour", lambda: after(61, lambda: store.start_upload(
                D, sha1(reservation), 100_000)), None),
            ("a chunk half an hour later",
             lambda: after(hour // 2, lambda: store.write_chunk(D, sha1(reservation), 0,
                                                                reservation[:2048])), None),
            ("an hour and a minute after the request",
             lambda: after(hour // 2 + 61, lambda: request(D, 1)), filestore.QUOTA_FULL),
            ("past the hour after the chunk",
             lambda: after(hour // 2, lambda: request(D, 100_000)), None),
        )
        with mock.patch.multiple(filestore, **self.LIMITS):
            for case, attempt, code in cases:
                with self.subTest(case):
                    if code is None:
                        attempt()
                    else:
                        self.assertRefused(code, attempt)
        self.assertEqual(os.listdir(os.path.join(self.state, "files", "partial")), [],
                         "the dropped reservation's bytes are gone")


class IndexTest(FileStoreTest):
    def index(self, name="index.json"):
        return os.path.join(self.state, "files", name)

    def test_records_come_back_after_a_restart(self):
        store = self.store()
        store.start_upload(A, self.hash, len(self.content))
        self.send(store, A, 0, len(self.content))
        for n in range(20):
            content = f"file {n}".encode()
            store.start_upload(A, sha1(content), len(content), {"name": "n" * filestore.MAX_NAME})
            store.write_chunk(A, sha1(content), 0, content)
            store.offer(A, B, sha1(content), {})
        store = self.store()
        self.assertTrue(all(store.may_offer(B, sha1(f"file {n}".encode())) for n in range(20)))
        self.assertEqual(len(store.offered(B)), 20)
        self.assertEqual(store.used(A), len(self.content) + sum(
            len(f"file {n}") for n in range(20)))

    def test_index_of_the_earlier_form_is_read_and_its_upload_resumes(self):
        stored, uploading = b"stored bytes", self.content
        folder = os.path.join(self.state, "files")
        for sub in ("data", "partial"):
            os.makedirs(os.path.join(folder, sub))
        with open(os.path.join(folder, "data", sha1(stored)), "wb") as f:
            f.write(stored)
        with open(os.path.join(folder, "partial", self.hash), "wb") as f:
            f.write(uploading[:2048])
        os.symlink("2048", os.path.join(folder, "partial", self.hash + ".offset"))

        def record(size, rooms=()):
            return {"size": size, "owner": A, "uploaders": [A, C], "audience": [B],
                    "rooms": list(rooms), "requests": {A: {"name": "n" * 200_000,
                                                           "mime-type": "image"}}}
        with open(self.index(), "w") as f:
            json.dump({sha1(stored): record(len(stored)),
                       self.hash: record(len(uploading), ["team"])}, f)
        store = self.store()
        self.assertTrue(store.may_offer(B, sha1(stored)))
        store.offer(A, C, sha1(stored), {})
        [entry] = store.offered(C)
        self.assertEqual((entry["name"], entry["mime-type"]), (sha1(stored)[:8], "image"))
        self.assertEqual(store.start_upload(C, self.hash, len(uploading)), 0)
        self.assertEqual(store.start_upload(A, self.hash, len(uploading)), 2048)
        self.assertTrue(self.send(store, A, 2048, len(uploading)))
        self.assertEqual(self.store().rooms_of(self.hash), ["team"])
        store.offer(A, B, self.hash, {})
        self.assertEqual([e["name"] for e in store.offered(B)], [self.hash[:8]],
                         "the long name is not kept")
        self.assertEqual(sorted(os.listdir(os.path.join(self.state, statefiles.KEPT_FOLDER,
                                                        "files"))), ["index.json"])


    def test_the_earlier_journal_keeps_a_whole_last_line_and_drops_a_torn_one(self):
        folder = os.path.join(self.state, "files")
        os.makedirs(os.path.join(folder, "data"))
        contents = [f"stored {n}".encode() for n in range(3)]
        lines = []
        for content in contents:
            with open(os.path.join(folder, "data", sha1(content)), "wb") as f:
                f.write(content)
            lines.append(json.dumps({"t": "files", "k": sha1(content), "v": {
                "size": len(content), "owner": A, "uploaders": [A], "audience": [],
                "rooms": [], "requests": {}}}))
        # (what the journal holds, the stored files it records)
        cases = (("a last line without its newline", "\n".join(lines), contents),
                 ("a last line cut short", "\n".join(lines[:2] + [lines[2][:30]]),
                  contents[:2]))
        for case, journal, recorded in cases:
            with self.subTest(case):
                self.state = tempfile.mkdtemp(dir=os.path.dirname(folder))
                shutil.copytree(folder, os.path.join(self.state, "files"))
                with open(self.index("index.journal"), "w") as f:
                    f.write(journal)
                store = self.store()
                self.assertEqual([store.may_offer(A, sha1(c)) for c in contents],
                                 [c in recorded for c in contents])

    def test_a_journal_line_that_cannot_be_read_before_the_last_refuses_the_start(self):
        os.makedirs(os.path.join(self.state, "files"))
        with open(self.index("index.journal"), "w") as f:
            f.write('{"t": "files", "k": cut\n{"t": "files", "k": "x", "v": null}\n')
        for refusal in (jsonstore.CorruptStore, statefiles.KeptStore):
            with self.assertRaises(refusal):
                self.store()

    def test_an_upload_moved_into_the_store_but_never_recorded_is_stored(self):
        # The earlier service was stopped between moving the bytes into place and its index
        # line; this one between the move and its commit. Both are mended on opening.
        for case in ("earlier index", "database"):
            with self.subTest(case):
                self.setUp()
                folder = os.path.join(self.state, "files")
                os.makedirs(os.path.join(folder, "data"))
                upload = {"user": A, "hash": self.hash, "size": len(self.content),
                          "rooms": ["team"], "request": {"name": "a.jpg"}, "moved": 1.0}
                if case == "earlier index":
                    with open(self.index("index.journal"), "w") as f:
                        f.write(json.dumps({"t": "uploads", "k": f"{self.hash}-{A}",
                                            "v": upload}) + "\n")
                else:
                    store = self.store()
                    store.start_upload(A, self.hash, len(self.content), {"name": "a.jpg"},
                                       "team")
                    self.send(store, A, 0, 2048)
                    os.remove(self.partial())
                with open(os.path.join(folder, "data", self.hash), "wb") as f:
                    f.write(self.content)
                store = self.store()
                self.assertTrue(store.uploaded_by(A, self.hash))
                self.assertEqual(store.rooms_of(self.hash), ["team"])
                self.assertEqual(store.used(A), len(self.content))
                self.assertEqual(store.read(self.hash, 0, 10), self.content[:10])


class NameTest(FileStoreTest):
    BAD = ("", "../../../etc/passwd", "A" * 40, "g" * 40, "a" * 39, "a" * 41, "a" * 39 + "/",
           "a" * 40 + "\n", "a" * 20 + "\x00" + "a" * 19, None)

    def test_names_that_are_not_sha1_texts_reach_no_path(self):
        store = self.store()
        for name in self.BAD:
            for call, args in ((store.start_upload, (A, name, 10)),
                               (store.write_chunk, (A, name, 0, b"x")),
                               (store.read, (name, 0, 10))):
                self.assertRefused(filestore.BAD_REQUEST, call, *args)
            self.assertFalse(store.is_complete(name))
            self.assertFalse(store.may_offer(A, name))
            self.assertFalse(store.offered_to(A, name))
        self.assertRefused(filestore.BAD_REQUEST, store.offered, "../x")
        self.assertEqual([n for n in os.listdir(self.state) if not n.startswith(DB_NAME)],
                         ["files"])
        for folder in ("", "data", "partial"):
            self.assertEqual(sorted(os.listdir(os.path.join(self.state, "files", folder))),
                             ["data", "partial"] if not folder else [])


class OfferTest(FileStoreTest):
    def stored(self, store, user=A, request=None):
        store.start_upload(user, self.hash, len(self.content), request)
        self.send(store, user, 0, len(self.content))

    def test_offered_file_is_listed_until_confirmed_across_restarts(self):
        store = self.store()
        self.stored(store, request={"name": "5f3a.jpg", "mime-type": "image", "group": "7",
                                    "index": "0"})
        store.offer(A, B, self.hash, {"name": "", "mime-type": "image"})
        [entry] = self.store().offered(B)
        self.assertEqual((entry["from"], entry["hash"], entry["name"], entry["mime-type"],
                          entry["size"], entry["group"], entry["count"], entry["index"]),
                         (A, self.hash, "5f3a.jpg", "image", len(self.content), 7, 1, 0))
        self.assertTrue(store.offered_to(B, self.hash))
        self.assertFalse(store.offered_to(C, self.hash))
        self.assertEqual(store.offered(C), [])
        self.assertTrue(self.store().confirm(B, self.hash))
        self.assertEqual(self.store().offered(B), [])
        self.assertTrue(self.store().offered_to(B, self.hash), "confirming keeps the right")
        self.assertFalse(self.store().confirm(B, self.hash))

    def test_only_a_holder_of_a_whole_file_offers_it(self):
        store = self.store()
        store.start_upload(A, self.hash, len(self.content))
        self.send(store, A, 0, 4096)
        for sender in (A, B):  # half stored; never uploaded
            self.assertRefused(filestore.NOT_FOUND, store.offer, sender, C, self.hash, {})
        self.send(store, A, 4096, len(self.content))
        store.offer(A, B, self.hash, {})
        store.offer(B, C, self.hash, {})  # what B was offered, B may pass on
        self.assertEqual([e["from"] for e in store.offered(C)], [B])

    def test_offered_names_and_types_are_never_paths(self):
        store = self.store()
        self.stored(store)
        for said, kept in ((("../../x.jpg", "image"), (self.hash[:8], "image")),
                           (("a.jpg/..", "<b>"), (self.hash[:8], "file")),
                           (("61a8c0.ogg", "audio/speex"), ("61a8c0.ogg", "audio/speex"))):
            store.offer(A, B, self.hash, {"name": said[0], "mime-type": said[1]})
            [entry] = store.offered(B)
            self.assertEqual((entry["name"], entry["mime-type"]), kept, said)

    def test_group_count_is_the_number_of_listed_files_of_the_group(self):
        store = self.store()
        hashes = []
        for index in range(3):
            self.content = f"clip {index}".encode()
            self.hash = sha1(self.content)
            hashes.append(self.hash)
            self.stored(store, request={"group": "99", "index": str(index)})
            store.offer(A, B, self.hash, {})
        listed = store.offered(B)
        self.assertEqual([(e["hash"], e["index"], e["count"]) for e in listed],
                         [(h, i, 3) for i, h in enumerate(hashes)])


class DownloadTest(FileStoreTest):
    def test_a_damaged_file_is_served_to_no_one_until_a_holder_sends_it_again(self):
        logged = []
        store = FileStore(self.state, log=logged.append)
        store.start_upload(A, self.hash, len(self.content))
        self.send(store, A, 0, len(self.content))
        store.offer(A, B, self.hash, {})
        self.assertEqual(store.read(self.hash, 0, 10), self.content[:10])
        with open(store.data_path(self.hash), "r+b") as f:
            f.seek(3000)
            f.write(b"!")
        self.assertRefused(filestore.NOT_FOUND, store.read, self.hash, 0, 10)
        self.assertFalse(store.may_offer(B, self.hash))
        [kept] = os.listdir(os.path.join(self.state, "files", "damaged"))
        self.assertTrue(kept.startswith(self.hash), kept)
        self.assertIn(f"stored file {self.hash} is damaged", logged[-1])
        # Its holder sends the bytes again: it is served, and still offered to B.
        self.assertEqual(store.start_upload(A, self.hash, len(self.content)), 0)
        self.assertTrue(self.send(store, A, 0, len(self.content)))
        self.assertEqual(store.read(self.hash, 0, len(self.content)), self.content)
        self.assertTrue(store.may_offer(B, self.hash))


    def test_reads_cover_the_stored_file_only(self):
        store = self.store()
        store.start_upload(A, self.hash, len(self.content))
        self.send(store, A, 0, 4096)
        self.assertRefused(filestore.NOT_FOUND, store.read, self.hash, 0, 2048)
        self.send(store, A, 4096, len(self.content))
        self.assertEqual(store.read(self.hash, 4096, 2048), self.content[4096:])
        for offset, length in ((len(self.content), 2048), (-1, 2048), (0, 0)):
            self.assertRefused(filestore.BAD_REQUEST, store.read, self.hash, offset, length)


if __name__ == "__main__":
    unittest.main()
