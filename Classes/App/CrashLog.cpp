/*
 * Installs a process-wide terminate handler that runs on an uncaught exception or a direct
 * std::terminate call. It formats the exception's type, its what() text and a backtrace, and
 * writes them to a timestamped file in the documents folder. It then hands over to the handler
 * that was in force before, or aborts if there was none. install and uninstall swap this handler
 * in and back through two file-scope variables.
 */
#include "Classes/App/CrashLog.h"

#include <QDateTime>
#include <QSaveFile>
#include <QStringList>

#include <execinfo.h>

#include <cstdlib>
#include <typeinfo>

#include "platform/foundation/DocumentsFolder.h"

namespace {

// The handler that std::set_terminate returned at install; uninstall restores it, and logAndEnd
// calls it after writing the log.
std::terminate_handler earlierHandler = nullptr;
// Without this guard, a second install would keep logAndEnd itself as the earlier handler, and
// logAndEnd would then call itself.
bool installed = false;

QString callStack() {
    // At most 64 frames are captured; a deeper stack keeps only its innermost 64.
    void* frames[64];
    const int count = backtrace(frames, 64);
    char** symbols = backtrace_symbols(frames, count);
    QStringList lines;
    // backtrace_symbols returns null when it cannot allocate; the loop then adds nothing, and the
    // log gets an empty stack.
    for (int i = 0; symbols != nullptr && i < count; ++i)
        lines << QString::fromLocal8Bit(symbols[i]);
    // One malloc'd block holds the array and its strings, so a single free releases them;
    // free(nullptr) does nothing.
    std::free(symbols);
    return lines.join(QLatin1Char('\n'));
}

[[noreturn]] void logAndEnd() {
    // current_exception is null when terminate was called with no active exception; text() names
    // that case.
    CrashLog::write(CrashLog::text(std::current_exception(), callStack()));
    if (earlierHandler != nullptr)
        earlierHandler();
    // A terminate handler must not return, so if the earlier handler returns, or there is none,
    // the process aborts here.
    std::abort();
}

}  // namespace

void CrashLog::install() {
    if (installed)
        return;
    earlierHandler = std::set_terminate(logAndEnd);
    installed = true;
}

void CrashLog::uninstall() {
    if (!installed)
        return;
    std::set_terminate(earlierHandler);
    installed = false;
}

// Rethrows the captured exception to read it. A std::exception gives its dynamic type's
// implementation-defined name and its what(); any other thrown type gets a fixed name and an empty
// reason.
QString CrashLog::text(std::exception_ptr exception, const QString& stack) {
    QString name = QStringLiteral("unknown");
    QString reason;
    if (exception) {
        try {
            std::rethrow_exception(exception);
        } catch (const std::exception& error) {
            name = QString::fromLatin1(typeid(error).name());
            reason = QString::fromLocal8Bit(error.what());
        } catch (...) {
            name = QStringLiteral("non-standard exception");
        }
    } else {
        name = QStringLiteral("no exception (terminate called)");
    }
    // The three-argument arg fills %1 to %3 in one pass, so a '%' inside the reason or the stack
    // is not taken for a placeholder.
    return QStringLiteral(
               "=============CashLog=============\n name:\n%1\n reason:\n%2\n "
               "callStackSymbols:\n%3")
        .arg(name, reason, stack);
}

QString CrashLog::write(const QString& text) {
    // The date as a file name can hold: no colons.
    const QString stamp =
        QDateTime::currentDateTime().toString(QStringLiteral("yyyy-MM-dd HH-mm-ss.zzz "));
    const QString path =
        foundation::DocumentsFolder::pathFor(stamp + QStringLiteral("CashLog.txt"));
    // QSaveFile writes to a temporary file and renames it over path only on commit, so a failed
    // write leaves no half-written log.
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return {};
    file.write(text.toUtf8());
    // Returns an empty string when the commit fails, just as when the file cannot be opened.
    return file.commit() ? path : QString();
}
