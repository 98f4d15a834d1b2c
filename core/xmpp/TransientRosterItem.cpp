/*
 * Builds a roster item keyed by the sender's bare JID and applies one presence to the sending
 * resource: unavailable removes that resource, and anything else sets its presence, status,
 * priority and extensions.
 */
#include "core/xmpp/TransientRosterItem.h"

TransientRosterItem::TransientRosterItem(const gloox::Presence& presence)
    : gloox::RosterItem(presence.from().bare()) {
    const std::string& resource = presence.from().resource();
    if (presence.presence() == gloox::Presence::Unavailable) {
        removeResource(resource);
        return;
    }
    setPresence(resource, presence.presence());
    setStatus(resource, presence.status());
    setPriority(resource, presence.priority());
    setExtensions(resource, presence.extensions());
}
