#pragma once

#include <QString>

#include <exception>

// The crash log: an exception nobody caught is written, with its type, text and the call stack,
// to "<date>CashLog.txt" in the documents folder before the program ends as it would have
// without the log (the handler in force before install() then runs). Main thread only.
class CrashLog {
  public:
    // Keeps the terminate handler in force and puts the logger in its place.
    static void install();
    // Puts the kept handler back.
    static void uninstall();
    // The text written for `exception` (null: none is known) with the call stack `stack`.
    static QString text(std::exception_ptr exception, const QString& stack);
    // Writes `text` into a new crash file in the documents folder; its path, or "" on failure.
    static QString write(const QString& text);
};
