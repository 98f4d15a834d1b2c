#pragma once

#include <QDateTime>

#include <functional>

namespace foundation {

// The program's source of the current time. Tests install their own source so that rules
// which depend on elapsed time can be checked without waiting.
class Clock {
  public:
    // The current time from the installed source, or from the system clock.
    static QDateTime now();
    // Installs a time source for the whole process; an empty function restores the system clock.
    static void setSource(std::function<QDateTime()> source);
};

}  // namespace foundation
