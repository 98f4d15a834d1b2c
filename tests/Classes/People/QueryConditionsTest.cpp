// The people search's conditions: the summary line, the search they make, the panel's choices,
// and what the user defaults keep per account (what they hold is checked before it is used).
#include <gtest/gtest.h>

#include <QTemporaryDir>

#include "Classes/People/QueryConditions.h"
#include "platform/foundation/UserDefaults.h"

namespace {

// Checks QueryConditions, a dictionary with the keys City, Province, Sex, Age and Avatar. summary
// turns the dictionary into one or two lines of text, search builds a PeopleSearch page request,
// the panel calls edit the dictionary, and load and save keep it in user defaults under a key for
// each account. The first test runs a table of dictionaries through summary and search. The second
// edits one instance in sequence. The third writes defaults in one scope and reads them back from
// the same file in another.
TEST(QueryConditionsTest, SummaryAndSearchOfEachCondition) {
    struct Case {
        const char* what;
        QVariantMap conditions;
        const char* summary;
        int sex, minAge, maxAge;
        const char* province;
        const char* city;
        bool ownProvince, avatar;
    } cases[] = {
        {"none", {}, "", 0, 0, 0, "", "", true, false},
        {"city and province",
         {{"City", "Ningbo"}, {"Province", "Zhejiang"}},
         "Ningbo",
         0,
         0,
         0,
         "Zhejiang",
         "Ningbo",
         false,
         false},
        {"province without a city is not sent",
         {{"Province", "Zhejiang"}},
         "",
         0,
         0,
         0,
         "",
         "",
         true,
         false},
        {"woman with an avatar",
         {{"Sex", 2}, {"Avatar", 1}},
         "女,有头像",
         2,
         0,
         0,
         "",
         "",
         true,
         true},
        {"man, 41 to 50 shown as 40~50",
         {{"Sex", 1}, {"Age", 5}},
         "男\n40~50",
         1,
         41,
         50,
         "",
         "",
         true,
         false},
        {"over 50", {{"Age", 6}}, "\n50岁以上", 0, 50, 100, "", "", true, false},
        {"all",
         {{"City", "Beijing"}, {"Sex", 2}, {"Avatar", 1}, {"Age", 1}},
         "Beijing,女,有头像\n18~25",
         2,
         18,
         25,
         "",
         "Beijing",
         false,
         true},
        {"values out of range are dropped",
         {{"Sex", 3}, {"Age", 9}, {"Avatar", -1}, {"City", 7}},
         "",
         0,
         0,
         0,
         "",
         "",
         true,
         false},
    };
    // Each case is run through both modes: near mode must give mode 2 and new mode must give 1,
    // the start index 30 is passed through unchanged, and the page size stays 30.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const QueryConditions conditions(c.conditions);
        // The first summary line joins city, sex and avatar with commas, and an age range follows
        // after a newline, so an age on its own still starts with a newline, as in the over 50
        // case.
        EXPECT_EQ(conditions.summary(), QString::fromUtf8(c.summary));
        const PeopleSearch near = conditions.search(30, QueryConditions::NearMode);
        EXPECT_EQ(near.startIndex, 30);
        EXPECT_EQ(near.pageSize, 30);
        EXPECT_TRUE(near.conditionSearch);
        EXPECT_FALSE(near.textSearch);
        EXPECT_FALSE(near.everyone);
        EXPECT_EQ(near.sex, c.sex);
        // Age choice 5 is sent as 41 to 50 but summarised as 40~50, and choice 6 is sent as 50 to
        // 100; with no age, both bounds are 0.
        EXPECT_EQ(near.minAge, c.minAge);
        EXPECT_EQ(near.maxAge, c.maxAge);
        EXPECT_EQ(near.province, c.province);
        EXPECT_EQ(near.city, c.city);
        // ownProvince is expected true exactly when no city is sent, which includes the
        // province-only case, where the province is dropped.
        EXPECT_EQ(near.ownProvince, c.ownProvince);
        EXPECT_EQ(near.avatarOnly, c.avatar);
        EXPECT_EQ(near.mode, 2);
        EXPECT_EQ(conditions.search(0, QueryConditions::NewMode).mode, 1);
    }
}

TEST(QueryConditionsTest, ThePanelsChoicesChangeTheDictionary) {
    QueryConditions conditions(QVariantMap{{"City", "Ningbo"}, {"Province", "Zhejiang"}});
    // Row 2 of column 0 sets Sex to 2 and row 5 of column 1 sets Age to 5, which are the values
    // the dictionary then holds.
    conditions.settingSelectRow(2, 0);
    conditions.settingSelectRow(5, 1);
    conditions.selectAvatar(1);
    EXPECT_EQ(
        conditions.dictionary(),
        QVariantMap(
            {{"City", "Ningbo"}, {"Province", "Zhejiang"}, {"Sex", 2}, {"Age", 5}, {"Avatar", 1}}));
    // After the countrywide choice, the summary starts with the sex and names no city.
    conditions.selectCountrywide();
    EXPECT_EQ(conditions.summary(), QStringLiteral("女,有头像\n40~50"));
    // An empty province given with a city keeps the city and reads back an empty province.
    conditions.selectCity(QString(), QStringLiteral("Beijing"));
    EXPECT_EQ(conditions.province(), QString());
    // Row 0 in either column and avatar 0 remove Sex, Age and Avatar rather than storing zeros, as
    // the final dictionary shows.
    conditions.settingSelectRow(0, 0);
    conditions.settingSelectRow(0, 1);
    conditions.selectAvatar(0);
    conditions.settingSelectRow(7, 1);  // no such row: nothing changes
    EXPECT_EQ(conditions.dictionary(), QVariantMap({{"City", "Beijing"}}));
}

// When nothing valid is stored for an account, load falls back to that account's own area.
TEST(QueryConditionsTest, KeptPerAccountWithTheOwnAreaAsTheStart) {
    // The temporary folder keeps the plist apart from any other defaults and lets the second
    // instance reopen the same file.
    QTemporaryDir folder;
    const QString path = folder.filePath("UserDefaults.plist");
    {
        foundation::UserDefaults defaults(path);
        // Nothing stored: the own city with an avatar; the province only when it is another
        // name than the city.
        EXPECT_EQ(QueryConditions::load(defaults, "111", "Zhejiang", "Hangzhou").dictionary(),
                  QVariantMap({{"City", "Hangzhou"}, {"Province", "Zhejiang"}, {"Avatar", 1}}));
        EXPECT_EQ(QueryConditions::load(defaults, "111", "Beijing", "Beijing").dictionary(),
                  QVariantMap({{"City", "Beijing"}, {"Avatar", 1}}));
        EXPECT_EQ(QueryConditions::load(defaults, "111", "", "").dictionary(),
                  QVariantMap({{"Avatar", 1}}));
        // A fresh conditions object with only Sex 1 is saved for account 111; on load, the stored
        // value replaces the own-area default completely.
        QueryConditions mine;
        mine.settingSelectRow(1, 0);
        mine.save(defaults, "111");
        // Another account's values, and a hostile one.
        defaults.setObject(QueryConditions::conditionSettingKey("222"), QVariantMap{{"Age", 3}});
        defaults.setObject(QueryConditions::conditionSettingKey("333"), QStringLiteral("junk"));
        // Written to disk before the scope closes, so the second UserDefaults instance reads the
        // values from the file.
        ASSERT_TRUE(defaults.synchronize());
    }
    foundation::UserDefaults again(path);
    EXPECT_EQ(QueryConditions::load(again, "111", "Zhejiang", "Hangzhou").dictionary(),
              QVariantMap({{"Sex", 1}}));
    EXPECT_EQ(QueryConditions::load(again, "222", "", "").dictionary(), QVariantMap({{"Age", 3}}));
    // Account 333 holds a string instead of a map, so load ignores it and builds the default from
    // the own city, with no province because the province is empty.
    EXPECT_EQ(QueryConditions::load(again, "333", "", "Ningbo").dictionary(),
              QVariantMap({{"City", "Ningbo"}, {"Avatar", 1}}));
}

}  // namespace
