/*
 * Counts the searches that were sent and not yet answered, and sorts their answers into current
 * and stale ones.
 */
#include "Classes/People/SentSearches.h"

#include <algorithm>

#include "Classes/Navigation/SessionLink.h"
#include "Classes/People/PeopleSearch.h"
#include "core/ClientResult.h"

SentSearches::SentSearches(IXmppClient& client, SessionLink& session)
    : client_(client), session_(session) {}

bool SentSearches::send(const PeopleSearch& search) {
    const int result = search.send(client_);
    if (result == ResultOk)
        ++outstanding_;
    else if (result == ResultNotConnected)
        session_.loginAgain();
    return result == ResultOk;
}

bool SentSearches::answerIsCurrent() {
    outstanding_ = std::max(outstanding_ - 1, 0);
    if (stale_ == 0)
        return true;
    --stale_;
    return false;
}
