#pragma once

#include <QString>

class IXmppClient;

// The arguments of one online-people search, in the order the core takes them.
struct PeopleSearch {
    int startIndex = 0;
    int pageSize = 0;
    bool everyone = false;         // also users who are not logged in (`all`)
    bool anywhere = true;          // leave out the place limit of the search (`n` not sent)
    bool textSearch = false;       // `s`
    bool conditionSearch = false;  // `x`
    int sex = 0;                   // 1 male, 2 female, 0 either
    QString province;              // only with a city
    QString city;
    bool ownProvince = false;  // no city: the own province (`b`); with a city `c`
    int minAge = 0;
    int maxAge = 0;  // both 0: any age
    bool avatarOnly = false;
    QString text;
    int mode = 0;  // 1 newest first, 2 nearest first, 0 none

    // Hands the search to the core; its result code (12 when not connected).
    int send(IXmppClient& client) const;
};
