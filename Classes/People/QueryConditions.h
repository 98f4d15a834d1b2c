#pragma once

#include <QString>
#include <QStringList>
#include <QVariantMap>

#include "Classes/People/PeopleSearch.h"

namespace foundation {
class UserDefaults;
}

// The conditions a people search is narrowed by (sex, age band, area, has an avatar), kept per
// account in the user defaults under the own number followed by "_setting", summed up in a
// line for the screen and turned into the search's arguments. The dictionary's keys:
// "Sex" 1 male / 2 female, "Age" 1..6 (the bands of AgeBands), "City" and "Province" texts,
// "Avatar" 1 only people with an avatar. An absent key sets no limit.
class QueryConditions {
  public:
    static constexpr int NewestPageSize = 30;
    static constexpr int NearMode = 2;
    static constexpr int NewMode = 1;
    // The lowest and highest age of band 1..6.
    static constexpr int AgeBands[6][2] = {{18, 25}, {26, 30}, {31, 35},
                                           {36, 40}, {41, 50}, {50, 100}};

    QueryConditions() = default;
    explicit QueryConditions(const QVariantMap& dictionary);

    static QString conditionSettingKey(const QString& selfNumber) {
        return selfNumber + QStringLiteral("_setting");
    }
    // The stored conditions of `selfNumber`; when none are stored: the own city (and the own
    // province when it is another name), with an avatar. Stored values that are not of the
    // kind above are left out.
    static QueryConditions load(foundation::UserDefaults& defaults, const QString& selfNumber,
                                const QString& ownProvince, const QString& ownCity);
    // Stores the conditions under the account's key and writes the defaults at once.
    void save(foundation::UserDefaults& defaults, const QString& selfNumber) const;

    const QVariantMap& dictionary() const { return dictionary_; }
    int sex() const { return dictionary_.value(QStringLiteral("Sex")).toInt(); }
    int age() const { return dictionary_.value(QStringLiteral("Age")).toInt(); }
    QString city() const { return dictionary_.value(QStringLiteral("City")).toString(); }
    QString province() const { return dictionary_.value(QStringLiteral("Province")).toString(); }
    bool avatarOnly() const { return dictionary_.value(QStringLiteral("Avatar")).toInt() == 1; }

    // The panel's choices. Sex column: row 0 any, 1 male, 2 female; age column: row 0 any, rows
    // 1..6 the bands.
    void settingSelectRow(int row, int component);
    // Anywhere in the country: no city, no province.
    void selectCountrywide();
    // A chosen city (and its province; an empty one is removed).
    void selectCity(const QString& province, const QString& city);
    // Row 0 any, row 1 only with an avatar.
    void selectAvatar(int row);

    // One line for the screen: "city," "男,"/"女," "有头像" and, on a line of its own, the age
    // band; empty without conditions.
    QString summary() const;
    // The condition search for the page starting at `startIndex` in `mode` (NearMode, NewMode).
    PeopleSearch search(int startIndex, int mode) const;

  private:
    QVariantMap dictionary_;
};
