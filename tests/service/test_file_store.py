"""The offline file store on its own: chunks on disk, resuming after a restart, the SHA-1
check, quotas, offers and the names it takes.
Run: PYTHONPATH=service /usr/bin/python3 -m unittest discover -s tests/service"""

import hashlib
import os
import tempfile
import unittest
from unittest import mock

from mireval import filestore
from mireval.filestore import FileError, FileStore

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

    def partial(self):
        return os.path.join(self.state, "files", "partial", self.hash)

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
        self.assertIsNone(store.start_upload(B, self.hash, len(self.content)), "exist")
        with open(store.data_path(self.hash), "rb") as f:
            self.assertEqual(f.read(), self.content)
        self.assertEqual(os.listdir(os.path.join(self.state, "files", "partial")), [])

    def test_offset_is_stored_only_once_the_bytes_are_on_disk(self):
        store = self.store()
        store.start_upload(A, self.hash, len(self.content))
        self.send(store, A, 0, 2048)
        with mock.patch.object(filestore.os, "fdatasync", side_effect=OSError("disk full")):
            with self.assertRaises(OSError):
                self.send(store, A, 2048, 4096)
        self.assertEqual(self.store().start_upload(A, self.hash, len(self.content)), 2048)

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
        self.assertEqual(store.stored_offset(self.hash), 2048)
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

    def test_same_file_twice_with_another_size_is_refused_while_uploading(self):
        store = self.store()
        store.start_upload(A, self.hash, len(self.content))
        self.assertRefused(filestore.BAD_REQUEST, store.start_upload, B, self.hash, 10)
        for size in (0, -5, "12"):
            self.assertRefused(filestore.BAD_REQUEST, store.start_upload, A, sha1(b"other"),
                               size)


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
        # A file stored already costs the user who sends it again nothing.
        self.send(store, A, 0, len(self.content))
        self.assertIsNone(store.start_upload(C, self.hash, len(self.content)))
        self.assertEqual((store.used(A), store.used(C)), (10_000, 0))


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
        self.assertEqual(os.listdir(self.state), ["files"])
        self.assertEqual(sorted(os.listdir(os.path.join(self.state, "files"))),
                         ["data", "offers", "partial"])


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
