/*
 * Turns a PeopleSearch into the flat call the core takes: the booleans become flag words, empty
 * texts become null pointers, and the core's result code is passed back unchanged.
 */
#include "Classes/People/PeopleSearch.h"

#include "core/IXmppClient.h"

#include <QByteArray>

namespace {

// Flag words as the core reads them: the lowest byte, the second, the third.
constexpr int LowByte = 0x1;
constexpr int SecondByte = 0x100;
constexpr int ThirdByte = 0x10000;

}  // namespace

int PeopleSearch::send(IXmppClient& client) const {
    const QByteArray provinceText = province.toUtf8();
    const QByteArray cityText = city.toUtf8();
    const QByteArray searchText = text.toUtf8();
    const bool hasCity = !city.isEmpty();
    // Each flag sits in its own byte; with everyone and anywhere both set the scope is 0x1 | 0x100
    // = 0x101, and with neither it is 0.
    const int scope = (everyone ? LowByte : 0) | (anywhere ? SecondByte : 0);
    const int matching = (conditionSearch ? LowByte : 0) | (textSearch ? ThirdByte : 0);
    // A city wins over ownProvince: with a city the place is 0x1 whatever ownProvince says, and
    // without one it is 0x100 only when ownProvince is set, else 0.
    int place = 0;
    if (hasCity)
        place = LowByte;
    else if (ownProvince)
        place = SecondByte;
    // The QByteArrays above live until the call returns, so the pointers into them stay valid for
    // the whole call; the province goes out only when there is also a city.
    return client.SearchOnlineUsers(
        startIndex, pageSize, scope, matching, sex,
        hasCity && !province.isEmpty() ? provinceText.constData() : nullptr,
        hasCity ? cityText.constData() : nullptr, place, minAge, maxAge, avatarOnly ? 1 : 0,
        text.isEmpty() ? nullptr : searchText.constData(), mode);
}
