#pragma once

#include <QList>

#include "Classes/Bridges/UserObjectInfo.h"

// Hears the merged list of a CompareDataOperation, on the operation's thread.
class CompareDataOperationDelegate {
  public:
    virtual ~CompareDataOperationDelegate() = default;
    virtual void compareFinish(const QList<UserObjectInfo>& merged) = 0;
};
