#pragma once

#include "platform/coredata/ManagedObject.h"

class IXmppClient;

// Asks `client` for the picture that a stored message row offers (its sender, hash, file name
// and size): the preview with `thumbnailFlag` 1, the original with 0. The client's result.
int downloadPictureOf(IXmppClient& client, const coredata::ConstObjectPtr& message,
                      int thumbnailFlag);
