#pragma once

#include <memory>
#include <vector>

#include "core/xmpp/ExtendedClient.h"

// A session released while the library was still on its client's stack (a callback that ended
// the session): the client and the library objects made for it, kept until the library has
// returned and then deleted together, the objects before the client they are registered on.
class ReleasedSession {
  public:
    explicit ReleasedSession(std::unique_ptr<ExtendedClient> client) : m_client(std::move(client)) {
        m_client->retire();
    }

    // Takes object (owned from now on; null is ignored).
    template <class Object>
    void Keep(Object* object) {
        if (object != nullptr) {
            m_objects.emplace_back(object, std::default_delete<Object>());
        }
    }
    // The library is still running on the client.
    bool InUse() const { return m_client->inLibraryCall(); }

  private:
    std::unique_ptr<ExtendedClient> m_client;  // declared first: deleted after the objects
    std::vector<std::shared_ptr<void>> m_objects;
};
