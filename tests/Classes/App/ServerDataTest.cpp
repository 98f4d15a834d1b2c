/*
 * Checks the server-data helpers against fixed inputs: numeric version comparison, parsing of
 * update notices, the stored server list with its weekly refresh, the host-address cache with its
 * six-hour answers and stored new-version entry, and reading the server name from a client
 * session. File-based tests use a fixture that gives each test its own temporary folder and pins
 * foundation::Clock to one instant, so written dates and age checks compare exactly. Files are
 * written and read back through PropertyList, so each expectation is on the stored structure
 * rather than on the file's text.
 */
#include "platform/foundation/Clock.h"
#include "platform/foundation/PropertyList.h"

#include "Classes/Support/HostCache.h"
#include "Classes/App/ServerName.h"
#include "Classes/App/UpdateNotice.h"
#include "Classes/App/ServerList.h"
#include "Classes/Support/VersionText.h"

#include <QDir>
#include <QTemporaryDir>
#include <QVariantList>

#include "tests/support/FakeSession.h"

#include <gloox/client.h>

#include <gtest/gtest.h>

#include <thread>
#include <vector>

namespace {

// Every stored date is compared against this one instant, given in seconds since the epoch in UTC.
// Tests age an entry by writing a date this many seconds before it, or by moving the fixture's
// now.
const QDateTime Now = QDateTime::fromSecsSinceEpoch(1'800'000'000, Qt::UTC);

// Each test keeps its files in a folder of its own, at a fixed "now".
class ServerDataTest : public testing::Test {
  protected:
    void SetUp() override {
        ASSERT_TRUE(folder.isValid());
        // The clock source reads the member now through this on each call. A test that changes now
        // later, as the save test does, changes what the code under test sees.
        foundation::Clock::setSource([this] { return now; });
    }
    // An empty source resets the clock, so no later test reads the clock of a fixture that is
    // gone.
    void TearDown() override { foundation::Clock::setSource({}); }

    QString path(const char* name) const { return QDir(folder.path()).filePath(name); }
    // Gives an invalid QVariant when the file is missing or unreadable, so a comparison against
    // expected content fails as a plain mismatch.
    QVariant stored(const char* name) const {
        return foundation::PropertyList::readFile(path(name)).value_or(QVariant());
    }

    QTemporaryDir folder;
    QDateTime now = Now;
};

// The cases show compare returns -1, 0 or 1 and reads parts as numbers: "2.10" beats "2.9", and
// missing trailing parts count as zero ("2.1.0" equals "2.1"). Leading zeros and surrounding
// spaces make no difference. Parts too large for a 64-bit integer still compare, and an empty text
// equals "0".
TEST(VersionTextTest, ComparesPartsAsNumbers) {
    const struct {
        const char* a;
        const char* b;
        int order;
    } cases[] = {
        {"2.10", "2.9", 1},
        {"2.9", "2.10", -1},
        {"2.1.0", "2.1", 0},
        {"2.1", "2.1.1", -1},
        {"10.0", "9.9.9", 1},
        {"2.01", "2.1", 0},
        {"2.0", "2.0", 0},
        {" 2.1 ", "2.1", 0},
        {"99999999999999999999.1", "99999999999999999998.9", 1},
        {"2.1b", "2.1A", 1},
        {"", "0", 0},
        {"1", "", 1},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(VersionText::compare(c.a, c.b), c.order) << c.a << " vs " << c.b;
    }
    EXPECT_TRUE(VersionText::isNewer("2.10", "2.9"));
    EXPECT_FALSE(VersionText::isNewer("2.0", "2.0"));
}

// The notice reads "{update-ios:flag,version,...}", with spaces around the parts allowed. Flag 1
// makes it mandatory, while 0 and "yes" do not. The version runs to the next comma, so "yes,3.0}"
// keeps the brace. A flag without a version after it, a cut-off text or a different key gives no
// notice.
TEST(UpdateNoticeTest, ReadsFlagAndVersion) {
    const struct {
        const char* text;
        bool found;
        const char* version;
        bool mandatory;
    } cases[] = {
        {"{update-ios:1,2.10,Please update}", true, "2.10", true},
        {"{update-ios:0,2.9,}", true, "2.9", false},
        {" { update-ios : 1 , 3.0 , a, b }", true, "3.0", true},
        {"{update-ios:yes,3.0}", true, "3.0}", false},
        {"{update-ios:1}", false, "", false},
        {"{update-ios:", false, "", false},
        {"{update-io:1,2.0,}", false, "", false},
        {"short text", false, "", false},
        {"", false, "", false},
    };
    for (const auto& c : cases) {
        const auto notice = UpdateNotice::parse(c.text);
        ASSERT_EQ(notice.has_value(), c.found) << c.text;
        if (notice) {
            EXPECT_EQ(notice->version, c.version) << c.text;
            EXPECT_EQ(notice->mandatory, c.mandatory) << c.text;
        }
    }
}

// With no stored version the notice has never been shown, so it is shown. Otherwise it is shown
// only for a strictly newer version by numeric order, so "2.10" after "2.9" is shown but "2.9"
// after "2.10" is not.
TEST(UpdateNoticeTest, ShownOnlyWhenNewerThanTheStoredVersion) {
    const struct {
        const char* version;
        std::optional<QString> stored;
        bool shown;
    } cases[] = {
        {"2.0", std::nullopt, true},     {"2.0", QString("2.0"), false},
        {"2.1", QString("2.0"), true},   {"2.10", QString("2.9"), true},
        {"2.9", QString("2.10"), false},
    };
    for (const auto& c : cases) {
        const UpdateNotice notice{c.version, false};
        EXPECT_EQ(notice.isNewerThan(c.stored), c.shown) << c.version;
    }
}

// The stored list is the write date followed by the hosts in order. A default list just written is
// not yet due for refresh.
TEST_F(ServerDataTest, MissingServerListWritesTheDefaults) {
    const QStringList defaults{"a.example", "b.example", "example"};
    const auto loaded = ServerList(folder.path()).load(defaults);
    EXPECT_EQ(loaded.hosts, defaults);
    EXPECT_FALSE(loaded.needsRefresh);
    EXPECT_EQ(stored(ServerList::FileName),
              QVariant(QVariantList{Now, "a.example", "b.example", "example"}));
}

// Refresh falls due at exactly seven days (604800 s): 604799 s is not due, and a date one day in
// the future is not due either. The stored hosts come back at every age, and the defaults are
// never used while the file is readable.
TEST_F(ServerDataTest, ServerListAgeBoundaries) {
    const qint64 day = 86400;
    const struct {
        qint64 ageSeconds;
        bool due;
    } cases[] = {
        {0, false},           {6 * day + 23 * 3600, false},
        {7 * day - 1, false}, {7 * day, true},
        {30 * day, true},     {-day, false},
    };
    const QStringList hosts{"one.example", "two.example"};
    for (const auto& c : cases) {
        const QDateTime written = Now.addSecs(-c.ageSeconds);
        ASSERT_TRUE(foundation::PropertyList::writeFile(path(ServerList::FileName),
                                                        QVariantList{written, hosts[0], hosts[1]}));
        const auto loaded = ServerList(folder.path()).load({"default.example"});
        EXPECT_EQ(loaded.hosts, hosts) << c.ageSeconds;
        EXPECT_EQ(loaded.needsRefresh, c.due) << c.ageSeconds;
        EXPECT_EQ(ServerList::isDue(written, Now), c.due) << c.ageSeconds;
    }
}

// None of these is a date followed by usable host texts: a map, an empty list, a date alone, and a
// date followed by a number and an empty text. Each is replaced on disk by the defaults stamped
// with now.
TEST_F(ServerDataTest, UnusableServerListsFallBackToTheDefaults) {
    const QVariant unusable[] = {
        QVariantMap{{"x", 1}},
        QVariantList{},
        QVariantList{Now},
        QVariantList{Now, 5, QString()},
    };
    for (const auto& content : unusable) {
        ASSERT_TRUE(foundation::PropertyList::writeFile(path(ServerList::FileName), content));
        const auto loaded = ServerList(folder.path()).load({"default.example"});
        EXPECT_EQ(loaded.hosts, QStringList{"default.example"});
        EXPECT_EQ(stored(ServerList::FileName), QVariant(QVariantList{Now, "default.example"}));
    }
    // Hosts without a readable date are kept, and a fresh list is asked for.
    ASSERT_TRUE(foundation::PropertyList::writeFile(path(ServerList::FileName),
                                                    QVariantList{"no date", "h.example"}));
    // The first element fills the date slot even when it is text, so only "h.example" survives.
    // The unreadable date makes the list due at once.
    const auto loaded = ServerList(folder.path()).load({"default.example"});
    EXPECT_EQ(loaded.hosts, QStringList{"h.example"});
    EXPECT_TRUE(loaded.needsRefresh);
}

// now moves eight days past the first write, so save must stamp the new now. The reload right
// after is then not due, because its age counts from the saved date.
TEST_F(ServerDataTest, ServerListAnswerIsWrittenInOrderWithTheDate) {
    const ServerList list(folder.path());
    list.load({"old.example"});
    now = Now.addDays(8);
    ASSERT_TRUE(list.save({"z.example", "a.example"}));
    EXPECT_EQ(stored(ServerList::FileName), QVariant(QVariantList{now, "z.example", "a.example"}));
    const auto loaded = list.load({"old.example"});
    EXPECT_EQ(loaded.hosts, (QStringList{"z.example", "a.example"}));
    EXPECT_FALSE(loaded.needsRefresh);
}

TEST_F(ServerDataTest, HostCacheAnswerAgeBoundaries) {
    const struct {
        qint64 ageSeconds;
        const char* expected;
    } cases[] = {
        {0, "10.9.8.7"},
        {21599, "10.9.8.7"},
        {21600, "127.0.0.1"},
        {86400, "127.0.0.1"},
    };
    for (const auto& c : cases) {
        const QDateTime when = Now.addSecs(-c.ageSeconds);
        ASSERT_TRUE(foundation::PropertyList::writeFile(
            path(HostCache::FileName),
            QVariantMap{{"localhost", QVariantList{"10.9.8.7", when}},
                        {HostCache::NewVersionsKey, QVariantList{"2.0", false}}}));
        EXPECT_EQ(HostCache(folder.path()).resolve("localhost"), c.expected) << c.ageSeconds;
        const QVariantMap entries = stored(HostCache::FileName).toMap();
        // The new-versions entry shares the file and must survive each rewrite of a host entry.
        const QVariantList expectedEntry{c.expected, c.ageSeconds >= 21600 ? Now : when};
        EXPECT_EQ(entries.value("localhost"), QVariant(expectedEntry)) << c.ageSeconds;
        EXPECT_EQ(entries.value(HostCache::NewVersionsKey), QVariant(QVariantList{"2.0", false}));
    }
}

// An empty name and a name that cannot resolve come back unchanged and write nothing. The file
// appears with the first real answer, which also stores the constructor's version as a new-version
// entry that is not mandatory. Storing a newer notice later replaces that entry without touching
// the host entries.
TEST_F(ServerDataTest, HostCacheFileIsMadeOnTheFirstAnswer) {
    const HostCache cache(folder.path(), "2.1.0");
    EXPECT_EQ(cache.resolve(QString()), QString());
    EXPECT_EQ(cache.resolve("no-such-host.invalid"), "no-such-host.invalid");
    EXPECT_FALSE(QFile::exists(path(HostCache::FileName)));

    EXPECT_EQ(cache.resolve("127.0.0.1"), "127.0.0.1");
    EXPECT_EQ(stored(HostCache::FileName),
              QVariant(QVariantMap{{"127.0.0.1", QVariantList{"127.0.0.1", Now}},
                                   {HostCache::NewVersionsKey, QVariantList{"2.1.0", false}}}));
    ASSERT_TRUE(cache.newVersion());
    EXPECT_EQ(cache.newVersion()->version, "2.1.0");
    ASSERT_TRUE(cache.storeNewVersion({"2.10", true}));
    EXPECT_EQ(cache.newVersion()->version, "2.10");
    EXPECT_TRUE(cache.newVersion()->mandatory);
    EXPECT_EQ(stored(HostCache::FileName).toMap().value("127.0.0.1"),
              QVariant(QVariantList{"127.0.0.1", Now}));
}

// Long names are neither cut nor rejected. A 300-character name that cannot resolve comes back
// whole, and an entry keyed by the 48-character name is found and used.
TEST_F(ServerDataTest, LongHostNamesAreHandledWhole) {
    const QString longName = QString("a").repeated(40) + ".invalid";
    const QString tooLong = QString("b").repeated(300);
    const HostCache cache(folder.path());
    EXPECT_EQ(cache.resolve(longName), longName);
    EXPECT_EQ(cache.resolve(tooLong), tooLong);
    ASSERT_TRUE(foundation::PropertyList::writeFile(
        path(HostCache::FileName), QVariantMap{{longName, QVariantList{"10.1.2.3", Now}}}));
    EXPECT_EQ(cache.resolve(longName), "10.1.2.3");
}

// Eight threads each resolve eight distinct loopback addresses through one cache. All 64 answers
// must be in the file afterwards, so concurrent writes may not drop one another's entries.
TEST_F(ServerDataTest, ConcurrentLookupsKeepEveryAnswer) {
    const HostCache cache(folder.path());
    constexpr int Threads = 8;
    constexpr int HostsPerThread = 8;
    std::vector<std::thread> workers;
    for (int t = 0; t < Threads; ++t) {
        workers.emplace_back([&cache, t] {
            for (int h = 0; h < HostsPerThread; ++h) {
                cache.resolve(QString("127.0.%1.%2").arg(t).arg(h + 1));
            }
        });
    }
    for (auto& worker : workers) {
        worker.join();
    }
    const QVariantMap entries = stored(HostCache::FileName).toMap();
    for (int t = 0; t < Threads; ++t) {
        for (int h = 0; h < HostsPerThread; ++h) {
            const QString host = QString("127.0.%1.%2").arg(t).arg(h + 1);
            EXPECT_EQ(entries.value(host), QVariant(QVariantList{host, Now})) << host.toStdString();
        }
    }
}

// Before connecting there is no server name. After connecting, names from 31 to 1023 characters
// come back whole, while a 1024-character name gives an empty result.
TEST(ServerNameTest, NamesOfAnyLengthComeBackWhole) {
    FakeSession session;
    EXPECT_EQ(ServerName::of(session.client()), QString());
    session.ConnectConfigured();
    EXPECT_EQ(ServerName::of(session.client()), FakeSession::kDomain);
    for (const int length : {31, 32, 63, 64, 200, 1023}) {
        const std::string name = std::string(static_cast<size_t>(length), 'h');
        session.client().Session()->setServer(name);
        EXPECT_EQ(ServerName::of(session.client()).toStdString(), name) << length;
    }
    session.client().Session()->setServer(std::string(1024, 'h'));
    EXPECT_EQ(ServerName::of(session.client()), QString());
}

}  // namespace
