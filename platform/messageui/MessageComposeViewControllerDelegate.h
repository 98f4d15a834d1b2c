#pragma once

#include "platform/messageui/MessageComposeResult.h"

namespace messageui {

class MessageComposeViewController;

// Told once the user sent or cancelled; it dismisses the composer.
class MessageComposeViewControllerDelegate {
  public:
    virtual ~MessageComposeViewControllerDelegate() = default;
    virtual void messageComposeViewControllerDidFinish(MessageComposeViewController* controller,
                                                       MessageComposeResult result) = 0;
};

}  // namespace messageui
