/*
 * Tests how VCardReader::read turns vCard text of several versions into Person records, and how
 * AddressBook loads the contacts file from the documents folder, finds people by record id and
 * calls its external-change callback when that file is written, replaced or removed. The tests
 * share the single file at AddressBook::filePath(), so each test that reads it first removes or
 * rewrites it. Change notices arrive through the event loop, which the tests spin with
 * QTest::qWaitFor.
 */
#include <gtest/gtest.h>

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QSaveFile>
#include <QTest>

#include "platform/addressbook/AddressBook.h"
#include "platform/addressbook/VCardReader.h"

namespace {

using addressbook::AddressBook;
using addressbook::Person;
using addressbook::VCardReader;

// QSaveFile writes to a temporary file and commit() renames it into place, so a watcher sees the
// file replaced rather than written in place; a failed ASSERT here leaves only this helper, not
// the calling test.
void writeContacts(const QByteArray& text) {
    QSaveFile file(AddressBook::filePath());
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(text);
    ASSERT_TRUE(file.commit());
}

// An 8x8 red image encoded as PNG in memory, used as a photo so the decoded image bytes can be
// compared byte for byte.
QByteArray pngBytes() {
    QImage image(8, 8, QImage::Format_RGB32);
    image.fill(Qt::red);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

TEST(AddressBookTest, NoFileMeansNoContacts) {
    // Removing the file first keeps contacts left by an earlier test from showing up.
    QFile::remove(AddressBook::filePath());
    AddressBook book;
    EXPECT_TRUE(book.allPeople().empty());
    EXPECT_FALSE(book.personWithRecordId(1).has_value());
}

TEST(AddressBookTest, ReadsNamesNumbersAndPhotosOfEachVersion) {
    QByteArray photo = pngBytes();
    // The base64 text is later split after 20 characters with "\r\n ", a folded line whose leading
    // space the reader must join back on.
    QByteArray base64 = photo.toBase64();
    // vCard 3.0 with a folded photo line, 2.1 with a quoted-printable Chinese name, 4.0 with a
    // data: URI, and a card with only a structured name.
    QByteArray text =
        "BEGIN:VCARD\r\nVERSION:3.0\r\nFN:Anna Berg\r\n"
        "TEL;TYPE=CELL:+86 139-1234-5678\r\nTEL;TYPE=HOME:010 6666 7777\r\n"
        "PHOTO;ENCODING=b;TYPE=PNG:" +
        base64.left(20) + "\r\n " + base64.mid(20) +
        "\r\nEND:VCARD\r\n"
        "BEGIN:VCARD\nVERSION:2.1\n"
        "FN;CHARSET=UTF-8;ENCODING=QUOTED-PRINTABLE:=E5=BC=A0=\n=E4=B8=89\n"
        "TEL;CELL:13912345678\nEND:VCARD\n"
        "BEGIN:VCARD\nVERSION:4.0\nFN:Li\\, Wei\nTEL;VALUE=uri:tel:13800000000\n"
        "PHOTO:data:image/png;base64," +
        base64 +
        "\nEND:VCARD\n"
        "begin:vcard\nversion:3.0\nN:Smith;John;;Dr.;\nEND:VCARD\n";
    // Record ids follow card order starting at 1, so the fourth card gets id 4.
    std::vector<Person> people = VCardReader::read(text);

    ASSERT_EQ(people.size(), 4u);
    EXPECT_EQ(people[0].recordId(), 1);
    EXPECT_EQ(people[0].compositeName(), "Anna Berg");
    EXPECT_EQ(people[0].phoneNumbers(), QStringList({"+86 139-1234-5678", "010 6666 7777"}));
    EXPECT_EQ(people[0].imageData(), photo);
    EXPECT_EQ(people[1].compositeName(), QString::fromUtf8("张三"));
    EXPECT_EQ(people[1].phoneNumbers(), QStringList({"13912345678"}));
    EXPECT_FALSE(people[1].hasImageData());
    // The backslash-escaped comma comes back as a plain comma.
    EXPECT_EQ(people[2].compositeName(), "Li, Wei");
    // The "tel:" scheme of the URI value is stripped, leaving only the number.
    EXPECT_EQ(people[2].phoneNumbers(), QStringList({"13800000000"}));
    EXPECT_EQ(people[2].imageData(), photo);
    EXPECT_EQ(people[3].recordId(), 4);
    // With no FN, the name is built from N (family;given;additional;prefix;suffix) as "Dr. John
    // Smith"; the lowercase begin/version lines show the keywords are matched regardless of case.
    EXPECT_EQ(people[3].compositeName(), "Dr. John Smith");
    EXPECT_TRUE(people[3].phoneNumbers().isEmpty());
}

TEST(AddressBookTest, SkipsWhatIsNotACompleteCard) {
    // The FN before any BEGIN, the line without a colon and the last card with no END are all
    // dropped; the photo given as a URI is not fetched, so Kept has no image data.
    std::vector<Person> people = VCardReader::read(
        "FN:outside\nBEGIN:VCARD\nFN:Kept\nnonsense line\nPHOTO;VALUE=uri:http://x/y.jpg\n"
        "END:VCARD\nBEGIN:VCARD\nFN:Unfinished\n");
    ASSERT_EQ(people.size(), 1u);
    EXPECT_EQ(people[0].compositeName(), "Kept");
    EXPECT_FALSE(people[0].hasImageData());
}

TEST(AddressBookTest, FindsPeopleByRecordIdFromTheDocumentsFolder) {
    writeContacts("BEGIN:VCARD\nFN:One\nEND:VCARD\nBEGIN:VCARD\nFN:Two\nEND:VCARD\n");
    AddressBook book;
    ASSERT_EQ(book.allPeople().size(), 2u);
    ASSERT_TRUE(book.personWithRecordId(2).has_value());
    EXPECT_EQ(book.personWithRecordId(2)->compositeName(), "Two");
    // Ids 0 and 3 fall outside the range 1..2 of a two-person book.
    EXPECT_FALSE(book.personWithRecordId(0).has_value());
    EXPECT_FALSE(book.personWithRecordId(3).has_value());
}

TEST(AddressBookTest, ReportsWritesReplacementsAndRemovalOfTheFile) {
    QFile::remove(AddressBook::filePath());
    AddressBook book;
    int notices = 0;
    // The counter checks that each file change below produces exactly one notice.
    book.registerExternalChangeCallback([&notices] { ++notices; });

    writeContacts("BEGIN:VCARD\nFN:New\nEND:VCARD\n");  // made (replaced into place)
    EXPECT_TRUE(QTest::qWaitFor([&] { return notices == 1; }, 5000));
    // revert() makes the book reread the file, after which it holds the one new card.
    book.revert();
    EXPECT_EQ(book.allPeople().size(), 1u);

    {
        // Appending writes into the existing file without a rename; the enclosing block closes the
        // file, so the write is finished before the wait starts.
        QFile file(AddressBook::filePath());  // written in place
        ASSERT_TRUE(file.open(QIODevice::Append));
        file.write("BEGIN:VCARD\nFN:Second\nEND:VCARD\n");
    }
    EXPECT_TRUE(QTest::qWaitFor([&] { return notices == 2; }, 5000));

    writeContacts("BEGIN:VCARD\nFN:Replaced\nEND:VCARD\n");
    EXPECT_TRUE(QTest::qWaitFor([&] { return notices == 3; }, 5000));

    // Removing the file also counts as a change, and after revert() the book is empty.
    QFile::remove(AddressBook::filePath());
    EXPECT_TRUE(QTest::qWaitFor([&] { return notices == 4; }, 5000));
    book.revert();
    EXPECT_TRUE(book.allPeople().empty());

    // Other files in the folder are no change of the address book: the next notice is the
    // contacts file's own.
    QFile other(QDir(AddressBook::filePath() + "/..").absoluteFilePath("other.txt"));
    ASSERT_TRUE(other.open(QIODevice::WriteOnly));
    other.write("x");
    other.close();
    writeContacts("BEGIN:VCARD\nFN:Back\nEND:VCARD\n");
    // Waiting for at least five notices and then requiring exactly five fails if writing other.txt
    // had also produced a notice.
    EXPECT_TRUE(QTest::qWaitFor([&] { return notices >= 5; }, 5000));
    EXPECT_EQ(notices, 5);
}

}  // namespace
