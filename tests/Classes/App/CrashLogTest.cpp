// The crash log: an exception nobody caught leaves its file, and the handler that was in force
// before still runs.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>

#include <cstdio>
#include <cstdlib>
#include <exception>
#include <stdexcept>

#include "Classes/App/CrashLog.h"
#include "platform/foundation/DocumentsFolder.h"

namespace {

// Lists crash files in the documents folder, sorted by name. The pattern matches only names ending
// in "CashLog.txt", which is what the test expects the crash log to write.
QStringList crashFiles() {
    return QDir(foundation::DocumentsFolder::path())
        .entryList({QStringLiteral("*CashLog.txt")}, QDir::Files, QDir::Name);
}

// Writes its line and exits with code 3. EXPECT_EXIT can then tell that the handler set before
// CrashLog::install still ran after the log was written.
[[noreturn]] void earlierHandler() {
    std::fputs("the earlier handler ran\n", stderr);
    std::_Exit(3);
}

// The throw sits behind a volatile function pointer, so failingWork's call is made through the
// pointer at run time. The runtime_error text is what the log must show as its reason.
void (*volatile work)() = [] { throw std::runtime_error("the disk is full"); };

// An exception leaving a function that may throw none ends the program.
void failingWork() noexcept {
    work();
}

void throwUncaught() {
    // Order matters. earlierHandler is set first, so install finds it as the handler in force and
    // must run it after writing the log.
    std::set_terminate(earlierHandler);
    CrashLog::install();
    failingWork();
}

TEST(CrashLogDeathTest, AnUncaughtExceptionIsLoggedAndTheEarlierHandlerStillRuns) {
    QDir(foundation::DocumentsFolder::path()).mkpath(".");
    for (const QString& file : crashFiles())
        QFile::remove(foundation::DocumentsFolder::pathFor(file));
    // The death test runs throwUncaught in a child process. Old crash files were removed above, so
    // exactly one file afterwards belongs to this run.
    EXPECT_EXIT(throwUncaught(), testing::ExitedWithCode(3), "the earlier handler ran");
    const QStringList files = crashFiles();
    ASSERT_EQ(files.size(), 1);
    QFile log(foundation::DocumentsFolder::pathFor(files.first()));
    ASSERT_TRUE(log.open(QIODevice::ReadOnly));
    const QString text = QString::fromUtf8(log.readAll());
    EXPECT_TRUE(text.startsWith("=============CashLog=============\n name:\n"))
        << text.toStdString();
    EXPECT_TRUE(text.contains("runtime_error")) << text.toStdString();
    EXPECT_TRUE(text.contains(" reason:\nthe disk is full\n")) << text.toStdString();
    EXPECT_TRUE(text.contains(" callStackSymbols:\n")) << text.toStdString();
}

TEST(CrashLog, UninstallPutsTheEarlierHandlerBack) {
    // Uninstall must restore this exact handler, not merely replace CrashLog's own.
    const std::terminate_handler before = std::get_terminate();
    CrashLog::install();
    EXPECT_NE(std::get_terminate(), before);
    CrashLog::uninstall();
    EXPECT_EQ(std::get_terminate(), before);
}

}  // namespace
