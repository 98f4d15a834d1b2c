/*
 * Holds the search conditions as a dictionary of checked entries. The constructor copies from any
 * map only the keys whose values fit their kind and range. load reads the account's stored map or
 * builds a default one. The select methods each edit single keys. summary and search read the
 * dictionary through the header's accessors, so an absent key reads as zero or empty and sets no
 * limit.
 */
#include "Classes/People/QueryConditions.h"

#include "Classes/Bridges/UserSex.h"
#include "platform/foundation/UserDefaults.h"

#include <optional>

namespace {

const QString kSex = QStringLiteral("Sex");
const QString kAge = QStringLiteral("Age");
const QString kCity = QStringLiteral("City");
const QString kProvince = QStringLiteral("Province");
const QString kAvatar = QStringLiteral("Avatar");

// The stored number when it is an integer within [low, high].
std::optional<int> numberIn(const QVariant& value, int low, int high) {
    // toInt fails for values that are not numbers, and a stored 7 for Age fails the range; either
    // way the key is dropped.
    bool ok = false;
    const int number = value.toInt(&ok);
    if (!ok || number < low || number > high)
        return std::nullopt;
    return number;
}

}  // namespace

QueryConditions::QueryConditions(const QVariantMap& dictionary) {
    if (auto sex = numberIn(dictionary.value(kSex), SexMale, SexFemale))
        dictionary_.insert(kSex, *sex);
    if (auto age = numberIn(dictionary.value(kAge), 1, 6))
        dictionary_.insert(kAge, *age);
    if (auto avatar = numberIn(dictionary.value(kAvatar), 0, 1))
        dictionary_.insert(kAvatar, *avatar);
    const QVariant city = dictionary.value(kCity);
    // A province is kept only together with a city; a province stored without a city is dropped.
    if (city.typeId() == QMetaType::QString && !city.toString().isEmpty()) {
        dictionary_.insert(kCity, city);
        const QVariant province = dictionary.value(kProvince);
        if (province.typeId() == QMetaType::QString && !province.toString().isEmpty())
            dictionary_.insert(kProvince, province);
    }
}

QueryConditions QueryConditions::load(foundation::UserDefaults& defaults, const QString& selfNumber,
                                      const QString& ownProvince, const QString& ownCity) {
    const QVariant stored = defaults.objectForKey(conditionSettingKey(selfNumber));
    // Any stored map, even an empty one, replaces the defaults; the constructor then filters it.
    if (stored.typeId() == QMetaType::QVariantMap)
        return QueryConditions(stored.toMap());
    QVariantMap initial{{kAvatar, 1}};
    if (!ownCity.isEmpty()) {
        initial.insert(kCity, ownCity);
        // When the province and the city have the same name, only the city is kept.
        if (!ownProvince.isEmpty() && ownProvince != ownCity)
            initial.insert(kProvince, ownProvince);
    }
    return QueryConditions(initial);
}

void QueryConditions::save(foundation::UserDefaults& defaults, const QString& selfNumber) const {
    defaults.setObject(conditionSettingKey(selfNumber), dictionary_);
    defaults.synchronize();
}

void QueryConditions::settingSelectRow(int row, int component) {
    // Any component other than 0 is taken as the age column. A row past the column's last one,
    // such as 3 for sex, changes nothing, and row 0 clears the limit.
    const QString& key = component == 0 ? kSex : kAge;
    const int last = component == 0 ? 2 : 6;
    if (row >= 1 && row <= last)
        dictionary_.insert(key, row);
    else if (row == 0)
        dictionary_.remove(key);
}

void QueryConditions::selectCountrywide() {
    dictionary_.remove(kProvince);
    dictionary_.remove(kCity);
}

void QueryConditions::selectCity(const QString& province, const QString& city) {
    if (city.isEmpty()) {
        selectCountrywide();
        return;
    }
    dictionary_.insert(kCity, city);
    if (province.isEmpty())
        dictionary_.remove(kProvince);
    else
        dictionary_.insert(kProvince, province);
}

void QueryConditions::selectAvatar(int row) {
    if (row == 1)
        dictionary_.insert(kAvatar, 1);
    else
        dictionary_.remove(kAvatar);
}

QString QueryConditions::summary() const {
    static const char* const kAgeTexts[] = {"18~25", "26~30", "31~35",
                                            "36~40", "40~50", "50岁以上"};
    QStringList parts;
    if (!city().isEmpty())
        parts << city();
    if (sex() == SexMale)
        parts << QStringLiteral("男");
    else if (sex() == SexFemale)
        parts << QStringLiteral("女");
    if (avatarOnly())
        parts << QStringLiteral("有头像");
    QString text = parts.join(QLatin1Char(','));
    // Age 2 adds a second line "26~30"; an absent age reads as 0 and adds nothing.
    if (age() >= 1 && age() <= 6)
        text += QStringLiteral("\n") + QString::fromUtf8(kAgeTexts[age() - 1]);
    return text;
}

PeopleSearch QueryConditions::search(int startIndex, int mode) const {
    PeopleSearch search;
    search.startIndex = startIndex;
    search.pageSize = NewestPageSize;
    search.conditionSearch = true;
    search.sex = sex();
    search.city = city();
    // The province is sent only with a city; without a city, ownProvince is set instead.
    search.province = search.city.isEmpty() ? QString() : province();
    search.ownProvince = search.city.isEmpty();
    if (age() >= 1 && age() <= 6) {
        // Age 5 maps to AgeBands[4], which gives minAge 41 and maxAge 50.
        search.minAge = AgeBands[age() - 1][0];
        search.maxAge = AgeBands[age() - 1][1];
    }
    search.avatarOnly = avatarOnly();
    // Any mode other than NearMode falls back to NewMode.
    search.mode = mode == NearMode ? NearMode : NewMode;
    return search;
}
