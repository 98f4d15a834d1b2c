#pragma once

#include "platform/foundation/URLConnection.h"

namespace foundation {

// URLConnection's requests through Qt Network; the whole of libmireval_qtnetwork.
class QtURLLoader {
  public:
    // As URLConnection::sendAsynchronousRequest, through one access manager kept for the
    // program's life.
    static void get(const URLRequest& request, QObject* context,
                    const URLConnection::ResponseCompletion& completion);
};

}  // namespace foundation
