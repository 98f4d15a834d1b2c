/*
 * Exercises ZipArchive end to end. Archives are written with its own writer from name and content
 * pairs, then reopened and unpacked into folders under a per-test documents folder. The tests
 * check the files left on disk and the messages a recording delegate collects. In the refusal
 * cases the unpacking call returns false, and most of them expect exactly one message and no trace
 * of the archive in the target. declareSize edits a finished archive's bytes so that an entry's
 * headers understate its size, which the writer cannot produce.
 */
#include "platform/foundation/DocumentsFolder.h"

#include "Classes/Support/ZipArchive.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <gtest/gtest.h>

namespace {

// Answers every overwrite question with allowOverwrite, which starts false. Keeps each error
// message in arrival order, so tests can count them and search their text.
class RecordingDelegate : public ZipArchiveDelegate {
  public:
    bool OverWriteOperation(const QString&) override { return allowOverwrite; }
    void ErrorMessage(const QString& message) override { messages.append(message); }
    bool allowOverwrite = false;
    QStringList messages;
};

class ZipArchiveTest : public testing::Test {
  protected:
    // Gives each test its own folder named after it, so tests never share archive or target paths.
    // mkpath also returns true when the folder is left over from an earlier run.
    void SetUp() override {
        const auto* test = testing::UnitTest::GetInstance()->current_test_info();
        base = foundation::DocumentsFolder::pathFor(QString("zip-") + test->name());
        QDir().mkpath(base);
    }

    // Writes content to base/name, truncating any earlier file of that name, and returns the full
    // path. A failed open is recorded as a test failure, but the path is still returned.
    QString writeFile(const QString& name, const QByteArray& content) {
        QFile file(base + "/" + name);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(content);
        return file.fileName();
    }

    // An archive whose entries have the given names and contents.
    QString makeArchive(const QList<QPair<QString, QByteArray>>& entries,
                        const QString& password = {}) {
        // Every call writes to this one path, so each archive replaces the one built before it.
        const QString path = base + "/archive.zip";
        ZipArchive zip;
        // The password overload is used only for a non-empty password, so the default builds an
        // unencrypted archive.
        EXPECT_TRUE(password.isEmpty() ? zip.CreateZipFile2(path)
                                       : zip.CreateZipFile2(path, password));
        // All entries share one source file: each content is written and added under its entry
        // name before the next pass rewrites it. Where an entry unpacks is decided by its entry
        // name, not by the source file's name.
        for (const auto& [name, content] : entries) {
            EXPECT_TRUE(zip.addFileToZip(writeFile("source.tmp", content), name));
        }
        EXPECT_TRUE(zip.CloseZipFile2());
        return path;
    }

    // The folder base + "/t", already holding one file `name`.
    QString targetHolding(const QString& name, const QByteArray& content) {
        // The seed goes through seed.txt and a copy, so the target starts with a file of the
        // requested name and content.
        const QString target = base + "/t";
        QDir().mkpath(target);
        QFile::copy(writeFile("seed.txt", content), target + "/" + name);
        return target;
    }

    // Returns an empty array when the file can't be opened, so a missing file fails any comparison
    // with non-empty expected content.
    static QByteArray read(const QString& path) {
        QFile file(path);
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }

    QString base;
};

// Rewrites the uncompressed size that the local and central headers of the entry `name`
// declare, leaving its data and checksum as they are.
void declareSize(const QString& archive, const QByteArray& name, quint32 size) {
    QFile file(archive);
    ASSERT_TRUE(file.open(QIODevice::ReadWrite));
    QByteArray bytes = file.readAll();
    // For every occurrence of signature, reads the little-endian 16-bit name length at
    // nameLengthAt. When the bytes from nameAt equal name, overwrites the four little-endian bytes
    // at sizeAt. Matching the name skips headers of other entries and guards against signature
    // bytes that happen to occur inside compressed data. For size 1000 (0x3E8), the bytes written
    // are E8 03 00 00.
    const auto patch = [&](const QByteArray& signature, int nameLengthAt, int nameAt, int sizeAt) {
        for (qsizetype at = bytes.indexOf(signature); at >= 0;
             at = bytes.indexOf(signature, at + 1)) {
            const auto length = static_cast<uchar>(bytes[at + nameLengthAt]) |
                                static_cast<uchar>(bytes[at + nameLengthAt + 1]) << 8;
            if (bytes.mid(at + nameAt, length) == name) {
                for (int i = 0; i < 4; ++i) {
                    bytes[at + sizeAt + i] = static_cast<char>(size >> (8 * i));
                }
            }
        }
    };
    // In a local file header, the name length sits at offset 26, the name at 30 and the
    // uncompressed size at 22.
    patch(QByteArray("PK\x03\x04"), 26, 30, 22);
    // In a central directory header, the same fields sit at 28, 46 and 24. Both copies are patched
    // so the two headers agree with each other.
    patch(QByteArray("PK\x01\x02"), 28, 46, 24);
    // readAll left the position at the end. Rewinding makes the write replace the bytes in place,
    // and the length stays the same because only size fields changed.
    file.seek(0);
    file.write(bytes);
}

// Backslashes in an entry name act as folder separators just like slashes. Missing folders,
// including the target itself, are created during unpacking.
TEST_F(ZipArchiveTest, UnpacksFoldersAndBackslashNamesAlike) {
    const QByteArray big(10000, 'x');
    const QString archive =
        makeArchive({{"card/index.html", "<html/>"}, {"card\\img\\a.png", big}, {"top.txt", "t"}});
    ZipArchive zip;
    ASSERT_TRUE(zip.UnzipOpenFile(archive));
    const QString target = base + "/out";
    EXPECT_TRUE(zip.UnzipFileTo(target, true));
    EXPECT_TRUE(zip.UnzipCloseFile());
    EXPECT_EQ(read(target + "/card/index.html"), "<html/>");
    EXPECT_EQ(read(target + "/card/img/a.png"), big);
    EXPECT_EQ(read(target + "/top.txt"), "t");
    EXPECT_TRUE(zip.UnzipCloseFile()) << "closing twice is fine";
}

// Each bad name climbs out of base/target/inner or is absolute. For example, "a/../../evil.txt"
// resolves to base/target/evil.txt, one level above the target. The bad name comes after fine.txt,
// so finding fine.txt missing shows that the whole archive is refused before anything is written.
TEST_F(ZipArchiveTest, ArchivesThatReachOutsideTheFolderAreRefusedWhole) {
    for (const QString& bad : {QString("../evil.txt"), QString("a/../../evil.txt"),
                               QString("..\\evil.txt"), QString("/tmp/evil-abs.txt")}) {
        const QString archive = makeArchive({{"fine.txt", "ok"}, {bad, "evil"}});
        RecordingDelegate delegate;
        ZipArchive zip;
        zip.setDelegate(&delegate);
        ASSERT_TRUE(zip.UnzipOpenFile(archive));
        const QString target = base + "/target/inner";
        EXPECT_FALSE(zip.UnzipFileTo(target, true)) << qPrintable(bad);
        ASSERT_EQ(delegate.messages.size(), 1);
        EXPECT_TRUE(delegate.messages[0].contains("outside")) << qPrintable(delegate.messages[0]);
        EXPECT_FALSE(QFile::exists(target + "/fine.txt")) << "nothing is written";
        EXPECT_FALSE(QFile::exists(base + "/target/evil.txt"));
        EXPECT_FALSE(QFile::exists(base + "/evil.txt"));
        EXPECT_FALSE(QFile::exists("/tmp/evil-abs.txt"));
    }
}

// linked points to the outside folder, and file-link points to a file in it that doesn't exist
// yet. Unpacking through either link would put a file in outside, so the test expects failure and
// no files there afterwards.
TEST_F(ZipArchiveTest, SymbolicLinksInTheTargetAreNotFollowed) {
    const QString outside = base + "/outside";
    QDir().mkpath(outside);
    const QString target = base + "/target";
    QDir().mkpath(target);
    ASSERT_TRUE(QFile::link(outside, target + "/linked"));
    ASSERT_TRUE(QFile::link(outside + "/victim.txt", target + "/file-link"));
    const QString archive = makeArchive({{"linked/planted.txt", "x"}, {"file-link", "y"}});
    RecordingDelegate delegate;
    ZipArchive zip;
    zip.setDelegate(&delegate);
    ASSERT_TRUE(zip.UnzipOpenFile(archive));
    EXPECT_FALSE(zip.UnzipFileTo(target, true));
    EXPECT_TRUE(QDir(outside).entryList(QDir::Files | QDir::NoDotAndDotDot).isEmpty());
}

// With false as the second argument, the delegate's answer decides each clash. A refusal keeps the
// old content, yet the call still returns true. The same opened archive is then unpacked a second
// time without reopening it.
TEST_F(ZipArchiveTest, ExistingFilesAreReplacedOnlyWhenAllowed) {
    const QString archive = makeArchive({{"a.txt", "new"}});
    const QString target = targetHolding("a.txt", "old");
    RecordingDelegate delegate;
    ZipArchive zip;
    zip.setDelegate(&delegate);
    ASSERT_TRUE(zip.UnzipOpenFile(archive));
    EXPECT_TRUE(zip.UnzipFileTo(target, false));
    EXPECT_EQ(read(target + "/a.txt"), "old");
    delegate.allowOverwrite = true;
    EXPECT_TRUE(zip.UnzipFileTo(target, false));
    EXPECT_EQ(read(target + "/a.txt"), "new");
}

TEST_F(ZipArchiveTest, EncryptedEntriesAreWrittenEncryptedAndReportedWhenUnreadable) {
    const QString archive = makeArchive({{"s.txt", "secret"}}, "pw");
    // The plain text must not appear anywhere in the archive bytes, which shows the entry was
    // stored encrypted.
    EXPECT_FALSE(read(archive).contains("secret"));
    // Debian's minizip is built without decryption: such entries end the unpacking with an
    // error instead of producing garbage.
    RecordingDelegate delegate;
    ZipArchive zip;
    zip.setDelegate(&delegate);
    ASSERT_TRUE(zip.UnzipOpenFile(archive, "pw"));
    const QString target = base + "/p";
    EXPECT_FALSE(zip.UnzipFileTo(target, true));
    // The message is the generic one, not a reason specific to encryption.
    EXPECT_EQ(delegate.messages, QStringList{"Error occurs"});
    EXPECT_FALSE(QFile::exists(target + "/s.txt"));
}

// The archive file stays under 100000 bytes, so each refusal comes from the entry sizes, not from
// the size of the file. Over the limit: kMiB + 1 exceeds a 1 MiB entry limit. Three entries of
// 800000 bytes each pass that limit, but their 2400000 total exceeds the 2097152-byte total. Two
// entries of exactly 1 MiB are accepted, so both limits are inclusive.
TEST_F(ZipArchiveTest, ArchivesOverTheSizeLimitsAreRefusedBeforeAnythingIsWritten) {
    constexpr qint64 kMiB = 1 << 20;
    const struct {
        const char* name;
        qint64 maxEntry;
        qint64 maxTotal;
        QList<qint64> sizes;
        bool accepted;
    } cases[] = {
        {"a 40 MiB entry under the default limits",
         ZipArchive::kDefaultMaxEntryBytes,
         ZipArchive::kDefaultMaxTotalBytes,
         {40 * kMiB},
         false},
        {"an entry over its limit", kMiB, 2 * kMiB, {100, kMiB + 1}, false},
        {"entries over the total", kMiB, 2 * kMiB, {800000, 800000, 800000}, false},
        {"entries at both limits", kMiB, 2 * kMiB, {kMiB, kMiB}, true},
    };
    for (const auto& c : cases) {
        QList<QPair<QString, QByteArray>> entries;
        for (const qint64 size : c.sizes) {
            // Entries are named e0.bin, e1.bin and so on by index, which the accepted branch uses
            // to find the second one.
            entries.append({QString("e%1.bin").arg(entries.size()), QByteArray(size, '\0')});
        }
        const QString archive = makeArchive(entries);
        ASSERT_LT(QFileInfo(archive).size(), 100000) << c.name;
        RecordingDelegate delegate;
        ZipArchive zip;
        zip.setDelegate(&delegate);
        zip.setSizeLimits(c.maxEntry, c.maxTotal);
        ASSERT_TRUE(zip.UnzipOpenFile(archive));
        const QString target = base + "/limits";
        EXPECT_EQ(zip.UnzipFileTo(target, true), c.accepted) << c.name;
        if (c.accepted) {
            EXPECT_EQ(QFileInfo(target + "/e1.bin").size(), c.sizes[1]) << c.name;
            EXPECT_TRUE(delegate.messages.isEmpty()) << c.name;
            // The next case reuses the same target path, so removing it keeps that case's check
            // that nothing was created meaningful.
            QDir(target).removeRecursively();
        } else {
            // A refusal leaves not even the target folder behind.
            EXPECT_FALSE(QFileInfo::exists(target)) << c.name;
            ASSERT_EQ(delegate.messages.size(), 1) << c.name;
            EXPECT_TRUE(delegate.messages[0].contains("more than")) << c.name;
        }
    }
}

// Each file and folder costs a block of the disk however few bytes it holds: an archive of
// many tiny entries, or of one name nested many folders deep, is refused and nothing of it
// stays.
TEST_F(ZipArchiveTest, ArchivesOverTheEntryLimitAreRefusedAndNothingStays) {
    // The loop includes its bound, making kDefaultMaxEntries + 1 one-byte files, one more than the
    // limit.
    QList<QPair<QString, QByteArray>> tiny;
    for (int i = 0; i <= ZipArchive::kDefaultMaxEntries; ++i) {
        tiny.append({QString("e%1").arg(i), "x"});
    }
    // Only two names, but kDefaultMaxEntries nested folders plus a file and index.html exceed the
    // limit once each folder counts as an entry.
    const QString deep = QString("d/").repeated(ZipArchive::kDefaultMaxEntries) + "page.html";
    const struct {
        const char* name;
        QList<QPair<QString, QByteArray>> entries;
        int limit;
        bool accepted;
    } cases[] = {
        {"one entry more than the default", tiny, ZipArchive::kDefaultMaxEntries, false},
        {"a name nested past the limit",
         {{"index.html", "<p/>"}, {deep, "<p/>"}},
         ZipArchive::kDefaultMaxEntries,
         false},
        {"files and their folder at the limit", {{"a/x", "x"}, {"a/y", "y"}, {"z", "z"}}, 4, true},
        {"files and their folder past it", {{"a/x", "x"}, {"a/y", "y"}, {"z", "z"}}, 3, false},
    };
    // Folder a plus files a/x, a/y and z make four entries, so a limit of 4 accepts the archive
    // and 3 refuses it: folders count like files.
    for (const auto& c : cases) {
        const QString archive = makeArchive(c.entries);
        RecordingDelegate delegate;
        ZipArchive zip;
        zip.setDelegate(&delegate);
        zip.setEntryLimit(c.limit);
        ASSERT_TRUE(zip.UnzipOpenFile(archive));
        const QString target = base + "/entries";
        EXPECT_EQ(zip.UnzipFileTo(target, true), c.accepted) << c.name;
        if (c.accepted) {
            EXPECT_EQ(read(target + "/a/y"), "y") << c.name;
            QDir(target).removeRecursively();
        } else {
            EXPECT_FALSE(QFileInfo::exists(target)) << c.name;
            ASSERT_EQ(delegate.messages.size(), 1) << c.name;
            EXPECT_TRUE(delegate.messages[0].contains("entries")) << c.name;
        }
    }
}

// The 2 MiB entry claims only 1000 bytes, so the declared sizes pass the limits and the mismatch
// can only show while unpacking. Afterwards the target must hold only kept.txt with its old
// content. Files already written, the deep folder and any hidden leftovers must be gone, and the
// replacement of kept.txt undone.
TEST_F(ZipArchiveTest, EntriesLongerThanTheirHeadersSayAreRefusedAndTakenBack) {
    const QString archive = makeArchive({{"first.txt", "first"},
                                         {"kept.txt", "from the archive"},
                                         {"deep/liar.bin", QByteArray(2 << 20, '\0')}});
    declareSize(archive, "deep/liar.bin", 1000);
    const QString target = targetHolding("kept.txt", "already here");
    RecordingDelegate delegate;
    ZipArchive zip;
    zip.setDelegate(&delegate);
    // The real 2 << 20 = 2097152 bytes exceed these 1 MiB limits; the declared 1000 bytes do not.
    zip.setSizeLimits(1 << 20, 1 << 20);
    ASSERT_TRUE(zip.UnzipOpenFile(archive));
    EXPECT_FALSE(zip.UnzipFileTo(target, true));
    ASSERT_EQ(delegate.messages.size(), 1);
    EXPECT_TRUE(delegate.messages[0].contains("does not match"))
        << qPrintable(delegate.messages[0]);
    // QDir::Hidden also lists dot files, so a hidden temporary file left behind would fail the
    // comparison.
    EXPECT_EQ(QDir(target).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden),
              QStringList{"kept.txt"});
    EXPECT_EQ(read(target + "/kept.txt"), "already here");
}

TEST_F(ZipArchiveTest, NotAnArchiveFailsToOpen) {
    ZipArchive zip;
    // A file that isn't an archive fails to open. Unpacking afterwards fails too and doesn't
    // create the target.
    EXPECT_FALSE(zip.UnzipOpenFile(writeFile("plain.zip", "not a zip at all")));
    EXPECT_FALSE(zip.UnzipFileTo(base + "/x", true));
    EXPECT_FALSE(QFileInfo::exists(base + "/x"));
    // January 1, 1980 is the earliest date that ZIP's DOS timestamps can hold.
    EXPECT_EQ(ZipArchive::Date1980().date(), QDate(1980, 1, 1));
}

}  // namespace
