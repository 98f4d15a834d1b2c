#pragma once

#include <gloox/presence.h>
#include <gloox/rosteritem.h>

#include <string>

// A roster item made for the sender of a presence that is neither in the roster nor the own
// account, with the presence applied as the library applies presence to roster items, so the
// presence is read the same way for every sender. Lives only while the presence is handled.
class TransientRosterItem : public gloox::RosterItem {
  public:
    explicit TransientRosterItem(const gloox::Presence& presence);
};
