/*
 * Tests how contacts written as vCard text into the address book file become AddressBook rows in
 * the store, and how their photos become icon files. ReadAddressBook cleans each mobile number,
 * derives a section from the name, and saves rows in batches through the persistent store
 * coordinator while a RecordingDelegate counts its saves and its finish. MainQueue::drain then
 * carries those saves into the main context that the checks read. GetContactsAvatar, queued after
 * the reader, turns each photo into a 70 by 70 square written under the store folder. Each fixture
 * test uses a store folder named after itself and removes the address book file before and after
 * it runs.
 */
#include "Classes/Store/GetContactsAvatar.h"
#include "Classes/Store/GetContactsAvatarDelegate.h"
#include "Classes/Store/ReadAddressBook.h"
#include "Classes/Store/ReadAddressBookDelegate.h"
#include "Classes/Store/AddressBook.h"
#include "Classes/Store/DBManager.h"
#include "platform/addressbook/AddressBook.h"
#include "platform/coredata/FetchedResultsController.h"
#include "platform/coredata/ManagedObjectContext.h"
#include "platform/foundation/DocumentsFolder.h"
#include "platform/foundation/MainQueue.h"
#include "platform/foundation/OperationQueue.h"
#include "tests/Classes/Store/FetchedRows.h"

#include <QBuffer>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QImage>
#include <QSaveFile>
#include <QSet>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

using coredata::Predicate;

namespace {

DBManager& db() {
    return DBManager::sharedDBManager();
}

// QSaveFile replaces the file only on commit, so the reader sees either the whole new text or the
// old file; a failed open or commit fails the test.
void writeContacts(const QByteArray& text) {
    QSaveFile file(addressbook::AddressBook::filePath());
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(text);
    ASSERT_TRUE(file.commit());
}

// Builds one vCard 3.0 entry from a BEGIN line, VERSION, FN, one TEL;TYPE=CELL line per number, an
// optional base64 PNG PHOTO, and END, each line ending in CRLF.
QByteArray card(const QString& name, const QStringList& numbers, const QByteArray& photo = {}) {
    QByteArray text = "BEGIN:VCARD\r\nVERSION:3.0\r\nFN:" + name.toUtf8() + "\r\n";
    for (const QString& number : numbers)
        text += "TEL;TYPE=CELL:" + number.toUtf8() + "\r\n";
    if (!photo.isEmpty())
        text += "PHOTO;ENCODING=b;TYPE=PNG:" + photo.toBase64() + "\r\n";
    return text + "END:VCARD\r\n";
}

// A PNG of three vertical bands (red, green, blue) of `width` / 3 each, or one of `plain`.
QByteArray bandsPng(int width, int height) {
    // With width 210, columns 0 to 69 are red, 70 to 139 green and 140 to 209 blue; with width 6
    // the bands are two pixels each.
    QImage image(width, height, QImage::Format_RGB32);
    for (int x = 0; x < width; ++x)
        for (int y = 0; y < height; ++y)
            image.setPixel(x, y,
                           x < width / 3       ? qRgb(255, 0, 0)
                           : x < 2 * width / 3 ? qRgb(0, 255, 0)
                                               : qRgb(0, 0, 255));
    // Encodes the image into memory so card() can embed it as base64.
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

// What the delegate heard, and on which thread.
class RecordingDelegate : public ReadAddressBookDelegate, public GetContactsAvatarDelegate {
  public:
    // Records whether the last finish was heard on the thread that built the delegate.
    void readPersonDidFinish() override {
        onMainThread = std::this_thread::get_id() == mainThread;
        ++finished;
    }
    void personDidSave(const foundation::Notification&) override { ++personSaves; }
    void GetContactsAvatarFinish() override { ++avatarsFinished; }
    void avatarDidSave(const foundation::Notification&) override { ++avatarSaves; }

    // Captured at construction, which happens on the test's main thread as part of the fixture.
    const std::thread::id mainThread = std::this_thread::get_id();
    // Atomic because the operations count from the queue's threads while the main thread reads the
    // counts.
    std::atomic<int> finished{0}, personSaves{0}, avatarsFinished{0}, avatarSaves{0};
    std::atomic<bool> onMainThread{true};
};

class AddressBookImportTest : public testing::Test {
  protected:
    // The file is removed so that a test which writes no contacts finds none; the no-file case of
    // the broken-input test relies on this.
    void SetUp() override {
        const auto* test = testing::UnitTest::GetInstance()->current_test_info();
        DBManager::sharedDBManager().setStoreFolder(
            foundation::DocumentsFolder::pathFor(QString("book-") + test->name()));
        db().resetDBManager();
        QFile::remove(addressbook::AddressBook::filePath());
    }
    void TearDown() override {
        // Drains first so saves still queued by a test's operations land before the store is
        // reset.
        foundation::MainQueue::drain();
        db().resetDBManager();
        QFile::remove(addressbook::AddressBook::filePath());
        DBManager::sharedDBManager().setStoreFolder({});
    }

    // Shared so the queued lambda and the test can both hold the operation and read its result
    // once it has run.
    std::shared_ptr<ReadAddressBook> reader() {
        auto operation = std::make_shared<ReadAddressBook>();
        operation->setPersistentStoreCoordinator(db().persistentStoreCoordinator());
        operation->setDelegate(&delegate);
        return operation;
    }
    // Photos are written under the store folder, in its UserInfoFolder subfolder, as the photo
    // test checks.
    std::shared_ptr<GetContactsAvatar> photos() {
        auto operation = std::make_shared<GetContactsAvatar>();
        operation->setPersistentStoreCoordinator(db().persistentStoreCoordinator());
        operation->setDelegate(&delegate);
        operation->setSavePath(DBManager::sharedDBManager().storeFolder());
        return operation;
    }
    // Runs the reader here and takes its saves into the main context.
    AddressBookWriter::ImportResult import() {
        auto operation = reader();
        operation->main();
        foundation::MainQueue::drain();
        EXPECT_TRUE(operation->result().has_value());
        // A run that produced no result fails the expectation above and returns a default
        // ImportResult.
        return operation->result().value_or(AddressBookWriter::ImportResult{});
    }
    static std::vector<std::shared_ptr<AddressBook>> rows() { return fetchedRows<AddressBook>(); }
    // A number must match at most one row; null means no row holds it.
    static std::shared_ptr<AddressBook> row(const QString& number) {
        const auto found = fetchedRows<AddressBook>(Predicate::format("PhoneNumber==%@", {number}));
        EXPECT_LE(found.size(), 1u) << number.toStdString();
        return found.empty() ? nullptr : found.front();
    }

    RecordingDelegate delegate;
};

// Spaces, dashes, dots and brackets are dropped, and +86 or 0086 is stripped; every other prefix,
// a letter, a wrong length or a first digits pair that is not a mobile prefix gives a null string.
TEST(ReadAddressBookNumbers, MobileNumbersAsPeopleWriteThem) {
    struct Case {
        const char* written;
        const char* stored;  // null: no mobile number
    };
    const Case cases[] = {
        {"13912345678", "13912345678"},
        {" 139 1234 5678 ", "13912345678"},
        {"139-1234-5678", "13912345678"},
        {"(139) 1234.5678", "13912345678"},
        {"+86 139 1234 5678", "13912345678"},
        {"+8613912345678", "13912345678"},
        {"0086 139-1234-5678", "13912345678"},
        {"18012345678", "18012345678"},
        {"8613912345678", nullptr},  // a country code without its mark
        {"+1 139 1234 5678", nullptr},
        {"+44 7911 123456", nullptr},
        {"139abc12345678", nullptr},
        {"1391234567x", nullptr},
        {"13912345678 ext 12", nullptr},
        {"1391234567", nullptr},
        {"139123456789", nullptr},
        {"12012345678", nullptr},  // no mobile prefix
        {"010 6666 7777", nullptr},
        {"139+12345678", nullptr},
        {"\xef\xbc\x91\xef\xbc\x93\xef\xbc\x99\xef\xbc\x91\xef\xbc\x92\xef\xbc\x93\xef\xbc\x94"
         "\xef\xbc\x95\xef\xbc\x96\xef\xbc\x97\xef\xbc\x98",
         nullptr},  // full-width digits
        {"", nullptr},
        {"+", nullptr},
    };
    for (const Case& c : cases) {
        const QString cleaned = ReadAddressBook::cleanPhoneNumber(QString::fromUtf8(c.written));
        // A null string, not just an empty one, marks "no mobile number".
        if (c.stored == nullptr)
            EXPECT_TRUE(cleaned.isNull()) << c.written << " -> " << cleaned.toStdString();
        else
            EXPECT_EQ(cleaned, QString(c.stored)) << c.written;
    }
}

// Han names take the first pinyin letter, Latin names their first letter in upper case, and a
// leading digit stays as it is; an accented letter, an emoji or an empty name fall into "#".
TEST(ReadAddressBookNumbers, SectionsByPinyinInitialLetterOrDigit) {
    const std::pair<const char*, const char*> cases[] = {
        {"张三", "Z"},  {"李四", "L"}, {"欧阳锋", "O"},
        {"anna", "A"},  {"Ben", "B"},  {"9 lives", "9"},
        {"Émile", "#"}, {"", "#"},     {"\xf0\x9f\x98\x80 smile", "#"},
    };
    for (const auto& [name, section] : cases)
        EXPECT_EQ(ReadAddressBook::sectionIndexOfName(QString::fromUtf8(name)), QString(section))
            << name;
}

// The import runs on the queue's thread; a live list on the main context fills from its saves.
TEST_F(AddressBookImportTest, ImportedRowsReachALiveListOnTheMainContext) {
    // Each number shared with a later card goes to that later card, so 张伟 keeps none, and "010..."
    // is not mobile. The rows are anna Berg (two numbers), 李娜 and the unnamed card, with RecordID
    // taken from the card's position: 2, 3 and 5. "No Mobile" and the unfinished card add nothing,
    // which leaves four rows.
    writeContacts(card("张伟", {"139 1234 5678", "+86 138-0013-8000", "010 6666 7777"}) +
                  card("anna Berg", {"(150) 0000-1111", "13912345678"}) +  // shares with 张伟
                  card("李娜", {"+8613800138000"}) +  // the same as 张伟's second number
                  card("No Mobile", {"010 1234 5678", "abc"}) + card("", {"18912345678"}) +
                  "BEGIN:VCARD\r\nFN:unfinished\r\nTEL:13300000000\r\n");
    // The list is fetched before the import, so it starts empty and every row arrives as an Insert
    // change.
    coredata::FetchedResultsController list(
        *db().objectContext(),
        coredata::FetchRequest{
            AddressBook::EntityName, {}, {{"sectionIndex"}, {"Name"}, {"RegisterStatus"}}},
        "sectionIndex");
    ASSERT_TRUE(list.performFetch());
    int inserted = 0;
    list.setCallbacks({{},
                       [&](const auto&, auto type, auto, auto) {
                           inserted +=
                               type == coredata::FetchedResultsController::ChangeType::Insert;
                       },
                       {},
                       {}});

    foundation::OperationQueue queue;
    auto operation = reader();
    // Two rows per save over four rows gives the two personSaves checked below.
    operation->setRowsPerSave(2);
    queue.addOperation([operation] { operation->main(); });
    QElapsedTimer waited;
    waited.start();
    // Pumps the main queue for up to 10 s until the reader finishes and the list holds four rows,
    // sleeping 1 ms whenever nothing was waiting.
    while ((delegate.finished == 0 || list.fetchedObjects().size() < 4) && waited.elapsed() < 10000)
        if (foundation::MainQueue::drain() == 0)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
    queue.waitUntilAllOperationsAreFinished();
    // Takes in any save queued between the loop's last pass and the end of the operation.
    foundation::MainQueue::drain();

    EXPECT_EQ(delegate.finished, 1);
    EXPECT_FALSE(delegate.onMainThread) << "the delegate hears on the import's thread";
    EXPECT_EQ(delegate.personSaves, 2) << "two rows a save, four rows";
    EXPECT_EQ(inserted, 4);
    std::vector<QString> sections;
    for (const auto& section : list.sections())
        sections.push_back(section.name);
    // There is no Z section because 张伟 kept none of its numbers.
    EXPECT_EQ(sections, (std::vector<QString>{"#", "A", "L"})) << "张伟 lost both numbers";
    struct Expected {
        const char* number;
        const char* name;
        int recordId;
        const char* section;
    };
    for (const Expected& e :
         {Expected{"13912345678", "anna Berg", 2, "A"}, Expected{"13800138000", "李娜", 3, "L"},
          Expected{"15000001111", "anna Berg", 2, "A"}, Expected{"18912345678", "", 5, "#"}}) {
        const auto entry = row(e.number);
        ASSERT_TRUE(entry) << e.number;
        EXPECT_EQ(entry->Name(), QString::fromUtf8(e.name)) << e.number;
        EXPECT_EQ(entry->RecordID(), e.recordId) << e.number;
        EXPECT_EQ(entry->sectionIndex(), e.section) << e.number;
        EXPECT_EQ(entry->RegisterStatus(), 0);
        EXPECT_FALSE(entry->HaveIcon());
    }
    EXPECT_EQ(rows().size(), 4u);
}

TEST_F(AddressBookImportTest, LaterImportKeepsKnownNumbersAsTheyAreAndDropsTheGoneOnes) {
    writeContacts(card("Old Name", {"13900000001"}) + card("Gone", {"13900000002"}));
    import();
    row("13900000001")->setRegisterStatus(3);
    // A second row of one number, as an older store might hold.
    auto twin = db().objectContext()->insertNewObject(AddressBook::EntityName);
    twin->setValue("PhoneNumber", "13900000001");
    // This save also stores RegisterStatus 3 set above, so the second import sees both the changed
    // row and its twin.
    db().objectContext()->save(nullptr);

    // "139 0000 0001" cleans to the known number, so that row is kept and not renamed; 13900000002
    // and the twin are deleted, and 13900000003 is inserted.
    writeContacts(card("New Name", {"139 0000 0001"}) + card("Fresh", {"13900000003"}));
    const auto result = import();
    EXPECT_EQ(result.kept, 1);
    EXPECT_EQ(result.inserted, 1);
    EXPECT_EQ(result.deleted, 2) << "the gone number and the second row";
    const auto kept = row("13900000001");
    ASSERT_TRUE(kept);
    EXPECT_EQ(kept->Name(), "Old Name") << "a known number is not refreshed";
    EXPECT_EQ(kept->RegisterStatus(), 3) << "nor is its answer forgotten";
    EXPECT_FALSE(row("13900000002"));
    EXPECT_TRUE(row("13900000003"));
    EXPECT_EQ(rows().size(), 2u);
}

TEST_F(AddressBookImportTest, MissingOrBrokenFileImportsNothingAndStillFinishes) {
    const QByteArray broken[] = {
        QByteArray(),                                         // no file at all
        QByteArray::fromHex("00fffe2067617262616765200102"),  // binary noise
        "BEGIN:VCARD\r\nTEL:13912345678",                     // never ends
        "END:VCARD\r\nBEGIN:VCARD\r\nBEGIN:VCARD\r\nFN:\\\r\nTEL;;;:\r\n:\r\nEND:VCARD\r\n",
        QByteArray(200000, 'A') + "\r\nBEGIN:VCARD\r\nFN:x\r\nTEL:" + QByteArray(100000, '1') +
            "\r\nEND:VCARD\r\n",
    };
    int run = 0;
    // The delegate's count runs across every pass, so ++run checks that each import finishes
    // exactly once; a null entry writes nothing and leaves the file removed in SetUp.
    for (const QByteArray& text : broken) {
        if (!text.isNull())
            writeContacts(text);
        const auto result = import();
        EXPECT_EQ(result.inserted, 0) << run;
        EXPECT_EQ(delegate.finished, ++run);
    }
    EXPECT_TRUE(rows().empty());
}

TEST_F(AddressBookImportTest, FiftyThousandContactsImportOnceEachQuickly) {
    QByteArray text;
    text.reserve(50000 * 80);
    for (int i = 0; i < 50000; ++i) {
        // Numbers repeat every 45000 cards, and each card lists its number twice (plain and +86),
        // so 50000 cards hold 45000 distinct numbers; i = 7 and i = 45007 share 13900000007.
        const QByteArray number = QByteArray::number(13900000000LL + i % 45000);
        text += "BEGIN:VCARD\r\nFN:Person " + QByteArray::number(i) + "\r\nTEL:" + number +
                "\r\nTEL:+86 " + number + "\r\nEND:VCARD\r\n";
    }
    writeContacts(text);
    QElapsedTimer clock;
    clock.start();
    const auto first = import();
    const qint64 firstMs = clock.restart();
    EXPECT_EQ(first.inserted, 45000) << "one row per number";
    // Re-importing the same file keeps every row and inserts or deletes none.
    const auto again = import();
    EXPECT_EQ(again.inserted, 0);
    EXPECT_EQ(again.kept, 45000);
    EXPECT_EQ(again.deleted, 0);
    const auto shared = row("13900000007");
    ASSERT_TRUE(shared);
    EXPECT_EQ(shared->Name(), "Person 45007") << "the later contact owns a shared number";
    RecordProperty("first_import_ms", static_cast<int>(firstMs));
    EXPECT_LT(firstMs, 20000);
}

// A screen that goes away cancels the import; it stops at its next save even while the main
// thread takes in nothing, and the next import completes the rows.
TEST_F(AddressBookImportTest, CancelledImportStopsAtItsNextSaveAndTheNextOneCompletes) {
    QByteArray text;
    for (int i = 0; i < 2000; ++i)
        text += card(QString("P%1").arg(i), {QString::number(13900000000LL + i)});
    writeContacts(text);
    {
        foundation::OperationQueue queue;
        auto operation = reader();
        operation->setRowsPerSave(100);
        queue.addOperation([operation] { operation->main(); });
        QElapsedTimer waited;
        waited.start();
        // The cancel comes right after the first 100-row save, while this thread drains nothing.
        while (delegate.personSaves == 0 && waited.elapsed() < 10000)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        operation->cancel();
        waited.restart();
        queue.waitUntilAllOperationsAreFinished();
        // The operation must stop within 2 s of the cancel, yield no result and never report a
        // finish.
        EXPECT_LT(waited.elapsed(), 2000);
        EXPECT_FALSE(operation->result().has_value());
    }
    // Drained only after the queue stops, so the partial saves reach the main context before the
    // rows are counted.
    foundation::MainQueue::drain();
    EXPECT_EQ(delegate.finished, 0);
    const size_t partial = rows().size();
    EXPECT_GE(partial, 100u);
    EXPECT_LT(partial, 2000u);
    const auto result = import();
    // Every partial row is kept, and the rest bring the total to 2000.
    EXPECT_EQ(result.kept, static_cast<int>(partial));
    EXPECT_EQ(rows().size(), 2000u);
}

TEST_F(AddressBookImportTest, PhotosBecomeSeventyPointSquaresNamedByNumberAfterTheRows) {
    QImage portrait(70, 140, QImage::Format_RGB32);
    portrait.fill(Qt::yellow);
    QByteArray portraitPng;
    QBuffer buffer(&portraitPng);
    buffer.open(QIODevice::WriteOnly);
    portrait.save(&buffer, "PNG");
    // The wide 210 by 70 photo is cut to its centred green band. The tall yellow one stays yellow.
    // The 6 by 6 photo is enlarged and serves both of its numbers. The broken and the missing
    // photos write no file. That leaves four files, each named by its number, so the path in a
    // name has no effect.
    writeContacts(card("../../Wide", {"13900000001"}, bandsPng(210, 70)) +
                  card("Tall", {"13900000002"}, portraitPng) +
                  card("Tiny", {"13900000003", "13900000004"}, bandsPng(6, 6)) +
                  card("Broken", {"13900000005"}, "not an image") + card("Plain", {"13900000006"}));
    foundation::OperationQueue queue;
    auto read = reader();
    auto extract = photos();
    queue.addOperation([read] { read->main(); });
    queue.addOperation([extract] { extract->main(); });
    queue.waitUntilAllOperationsAreFinished();
    foundation::MainQueue::drain();

    EXPECT_EQ(delegate.avatarsFinished, 1);
    EXPECT_EQ(delegate.avatarSaves, 1);
    EXPECT_EQ(extract->written(), 4);
    const QString folder = DBManager::sharedDBManager().storeFolder() + "/UserInfoFolder/";
    EXPECT_EQ(QDir(folder).entryList(QDir::Files).size(), 4);
    // The colours at the left edge, the centre and the right edge of each photo.
    const QRgb red = qRgb(255, 0, 0), green = qRgb(0, 255, 0), blue = qRgb(0, 0, 255),
               yellow = qRgb(255, 255, 0);
    struct Expected {
        const char* number;
        std::vector<QRgb> colours;  // none: no photo written
    };
    for (const Expected& e : {Expected{"13900000001", {green, green, green}},  // sides cut
                              Expected{"13900000002", {yellow, yellow, yellow}},
                              Expected{"13900000003", {red, green, blue}},  // enlarged
                              Expected{"13900000004", {red, green, blue}},
                              Expected{"13900000005", {}}, Expected{"13900000006", {}}}) {
        const auto entry = row(e.number);
        ASSERT_TRUE(entry) << e.number;
        if (e.colours.empty()) {
            EXPECT_TRUE(entry->IconPath().isEmpty()) << e.number;
            continue;
        }
        // A written icon clears HaveIcon, while the broken photo's row keeps it set, as the last
        // check shows.
        EXPECT_FALSE(entry->HaveIcon()) << e.number;
        EXPECT_EQ(entry->IconPath(), folder + e.number + ".jpg");
        const QImage icon(entry->IconPath());
        ASSERT_EQ(icon.size(), QSize(70, 70)) << e.number;
        // The sample points are near the left edge, the centre and the right edge at mid height; a
        // tolerance of 40 per channel allows for JPEG and scaling error.
        const QPoint points[] = {QPoint(3, 35), QPoint(35, 35), QPoint(66, 35)};
        for (int i = 0; i < 3; ++i) {
            const QColor seen = icon.pixelColor(points[i]);
            EXPECT_NEAR(seen.red(), qRed(e.colours[i]), 40) << e.number << " " << i;
            EXPECT_NEAR(seen.green(), qGreen(e.colours[i]), 40) << e.number << " " << i;
            EXPECT_NEAR(seen.blue(), qBlue(e.colours[i]), 40) << e.number << " " << i;
        }
    }
    EXPECT_TRUE(row("13900000005")->HaveIcon()) << "tried again by the next run";
}

// The shared fixture of 300 contacts: every mobile number once, each photo extracted.
TEST_F(AddressBookImportTest, FixtureOfThreeHundredContactsImportsEveryMobileNumberOnce) {
    QFile fixture(MIREVAL_SOURCE_DIR "/tests/fixtures/addressbook/contacts.vcf");
    ASSERT_TRUE(fixture.open(QIODevice::ReadOnly));
    writeContacts(fixture.readAll());
    foundation::OperationQueue queue;
    auto read = reader();
    // Zero here means the reader queues no partial saves while this thread blocks on the queue.
    read->setRowsPerSave(0);  // this thread waits below without taking in saves
    auto extract = photos();
    queue.addOperation([read] { read->main(); });
    queue.addOperation([extract] { extract->main(); });
    queue.waitUntilAllOperationsAreFinished();
    foundation::MainQueue::drain();

    ASSERT_TRUE(read->result());
    EXPECT_EQ(read->result()->inserted, 310);
    EXPECT_EQ(extract->written(), 20);
    QSet<QString> numbers, sections;
    for (const auto& entry : rows()) {
        // Every stored number is exactly the 11 cleaned digits.
        EXPECT_EQ(entry->PhoneNumber().size(), 11) << entry->PhoneNumber().toStdString();
        numbers.insert(entry->PhoneNumber());
        sections.insert(entry->sectionIndex());
    }
    EXPECT_EQ(numbers.size(), 310);
    for (const char* section : {"A", "W", "Z", "L"})
        EXPECT_TRUE(sections.contains(section)) << section;
}

// Scaling 300 by 100 to a height of 70 gives a width of 210; the centred 70-pixel cut is the white
// middle third, so both edges are white. A 70 by 70 image comes back unchanged, and a null image
// stays null.
TEST(GetContactsAvatarSquare, CoversTheSquareAndCutsEquallyAtBothEnds) {
    QImage wide(300, 100, QImage::Format_RGB32);
    wide.fill(Qt::black);
    for (int y = 0; y < 100; ++y)
        for (int x = 100; x < 200; ++x)
            wide.setPixel(x, y, qRgb(255, 255, 255));
    const QImage square = GetContactsAvatar::squareAvatar(wide);
    ASSERT_EQ(square.size(), QSize(70, 70));
    EXPECT_EQ(QColor(square.pixel(1, 35)).lightness(), 255);
    EXPECT_EQ(QColor(square.pixel(68, 35)).lightness(), 255);
    QImage exact(70, 70, QImage::Format_ARGB32);
    exact.fill(Qt::red);
    EXPECT_EQ(GetContactsAvatar::squareAvatar(exact), exact);
    EXPECT_TRUE(GetContactsAvatar::squareAvatar(QImage()).isNull());
}

}  // namespace
