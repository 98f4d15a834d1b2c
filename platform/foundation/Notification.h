#pragma once

#include <QString>
#include <QVariantMap>

namespace foundation {

// One notice posted on a notification centre: its name, the object it is about (compared by
// address only) and a dictionary of values.
struct Notification {
    QString name;
    const void* object = nullptr;
    QVariantMap userInfo;
};

}  // namespace foundation
