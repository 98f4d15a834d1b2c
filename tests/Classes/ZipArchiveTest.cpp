/*
 * Exercises ZipArchive round trips against real files in a per-test folder. makeArchive writes
 * each entry's content to a scratch file and adds it under the wanted entry name. The tests then
 * unpack by calling UnzipOpenFile, UnzipFileTo and UnzipCloseFile in that order, and check what
 * landed on disk. A RecordingDelegate answers overwrite prompts and collects the error messages.
 */
#include "platform/foundation/DocumentsFolder.h"

#include "Classes/AppCore/ZipArchive.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <gtest/gtest.h>

namespace {

// OverWriteOperation gives the same answer for every file, and it starts false, so existing files
// are kept. Each error message is appended, so tests can count the messages and read them.
class RecordingDelegate : public ZipArchiveDelegate {
  public:
    bool OverWriteOperation(const QString&) override { return allowOverwrite; }
    void ErrorMessage(const QString& message) override { messages.append(message); }
    bool allowOverwrite = false;
    QStringList messages;
};

class ZipArchiveTest : public testing::Test {
  protected:
    // Each test gets its own folder named after the test, so files left by one test never meet
    // another's. mkpath also creates missing parents.
    void SetUp() override {
        const auto* test = testing::UnitTest::GetInstance()->current_test_info();
        base = foundation::DocumentsFolder::pathFor(QString("zip-") + test->name());
        QDir().mkpath(base);
    }

    // The file is truncated and closed when the QFile goes out of scope, so its content is on disk
    // before the caller uses the returned path.
    QString writeFile(const QString& name, const QByteArray& content) {
        QFile file(base + "/" + name);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(content);
        return file.fileName();
    }

    // An archive whose entries have the given names and contents.
    QString makeArchive(const QList<QPair<QString, QByteArray>>& entries,
                        const QString& password = {}) {
        // Every call writes the same archive.zip, so in a loop each archive replaces the last. The
        // one scratch source file is rewritten for each entry.
        const QString path = base + "/archive.zip";
        ZipArchive zip;
        // An empty password selects the one-argument overload, which makes an unencrypted archive.
        EXPECT_TRUE(password.isEmpty() ? zip.CreateZipFile2(path)
                                       : zip.CreateZipFile2(path, password));
        for (const auto& [name, content] : entries) {
            EXPECT_TRUE(zip.addFileToZip(writeFile("source.tmp", content), name));
        }
        EXPECT_TRUE(zip.CloseZipFile2());
        return path;
    }

    // A missing file reads as an empty array, so a missing output never equals non-empty expected
    // content.
    static QByteArray read(const QString& path) {
        QFile file(path);
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }

    QString base;
};

// Slash and backslash separators both yield nested folders, so "card\\img\\a.png" lands at
// out/card/img/a.png. A second close still returns true.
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

// fine.txt comes first, yet nothing is written and there is exactly one "outside" message. So
// every name is checked before anything is extracted. The target is two levels deep so that a
// single ".." landing in target/ is also caught.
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

// One link points at a folder outside the target and the other at a file there. Unpacking must
// fail and leave outside empty of files.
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

// Declining the overwrite still returns true and keeps "old". The same open archive is then
// unpacked again with permission, giving "new".
TEST_F(ZipArchiveTest, ExistingFilesAreReplacedOnlyWhenAllowed) {
    const QString archive = makeArchive({{"a.txt", "new"}});
    const QString target = base + "/t";
    QDir().mkpath(target);
    QFile::copy(writeFile("seed.txt", "old"), target + "/a.txt");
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

// The plaintext must not appear in the archive bytes, so the password was applied when the archive
// was written.
TEST_F(ZipArchiveTest, EncryptedEntriesAreWrittenEncryptedAndReportedWhenUnreadable) {
    const QString archive = makeArchive({{"s.txt", "secret"}}, "pw");
    EXPECT_FALSE(read(archive).contains("secret"));
    // Debian's minizip is built without decryption: such entries end the unpacking with an
    // error instead of producing garbage.
    RecordingDelegate delegate;
    ZipArchive zip;
    zip.setDelegate(&delegate);
    ASSERT_TRUE(zip.UnzipOpenFile(archive, "pw"));
    const QString target = base + "/p";
    EXPECT_FALSE(zip.UnzipFileTo(target, true));
    EXPECT_EQ(delegate.messages, QStringList{"Error occurs"});
    EXPECT_FALSE(QFile::exists(target + "/s.txt"));
}

// After a failed open, UnzipFileTo also fails and must not even create the target folder.
TEST_F(ZipArchiveTest, NotAnArchiveFailsToOpen) {
    ZipArchive zip;
    EXPECT_FALSE(zip.UnzipOpenFile(writeFile("plain.zip", "not a zip at all")));
    EXPECT_FALSE(zip.UnzipFileTo(base + "/x", true));
    EXPECT_FALSE(QFileInfo::exists(base + "/x"));
    EXPECT_EQ(ZipArchive::Date1980().date(), QDate(1980, 1, 1));
}

}  // namespace
