/*
 * Drives a peer program in a child process through two files in a temporary folder: commands are
 * appended to one, and its printed reports are read back from the other. start empties the command
 * file before launching, so a restarted process does not replay old commands, while the output
 * keeps growing across starts. mark records a line count, so waitForLine and run look only at
 * lines printed later. run appends a command and polls the output, with the Qt event loop running,
 * for the matching "ok" or "failed" report. The destructor stops the process before deleting the
 * folder.
 */
#include "tests/support/window/PeerProcess.h"

#include <QFile>
#include <QTest>

namespace mireval::test {

PeerProcess::PeerProcess(const std::string& name)
    : folder_(makeTempFolder(name)),
      commands_(folder_ + "/commands"),
      output_(folder_ + "/output.log") {}

PeerProcess::~PeerProcess() {
    process_.stop();
    removeFolder(folder_);
}

bool PeerProcess::start(const std::vector<std::string>& argv) {
    // A process started again reads the file from its start: it begins empty.
    if (!QFile(QString::fromStdString(commands_)).open(QIODevice::WriteOnly | QIODevice::Truncate))
        return false;
    return process_.start(argv, output_);
}

bool PeerProcess::waitForExit(int timeoutMs) {
    // stop runs whether or not the wait succeeded, so a process still running at the time-out is
    // ended; the result says only whether it ended on its own.
    const bool ended = QTest::qWaitFor([&] { return !process_.running(); }, timeoutMs);
    process_.stop();
    return ended;
}

void PeerProcess::stop() {
    process_.stop();
}

bool PeerProcess::running() {
    return process_.running();
}

bool PeerProcess::command(const QString& line) {
    QFile file(QString::fromStdString(commands_));
    // The file is reopened in append mode for each command, so the peer finds the new line after
    // what it has already read; success means some bytes were written.
    return file.open(QIODevice::Append) && file.write((line + "\n").toUtf8()) > 0;
}

QStringList PeerProcess::said() const {
    QStringList lines = QString::fromStdString(readTextFile(output_)).split('\n');
    // The output normally ends with '\n', and split leaves an empty last entry for it; dropping
    // that entry keeps mark() equal to the number of complete lines.
    if (!lines.isEmpty() && lines.last().isEmpty())
        lines.removeLast();
    return lines;
}

int PeerProcess::mark() const {
    return static_cast<int>(said().size());
}

QString PeerProcess::waitForLine(const QString& prefix, int from, int timeoutMs) const {
    QString found;
    static_cast<void>(QTest::qWaitFor(
        [&] {
            // Each poll rereads the whole output file; on time-out `found` stays empty.
            const QStringList lines = said();
            for (qsizetype i = from; i < lines.size(); ++i)
                if (lines[i].startsWith(prefix)) {
                    found = lines[i];
                    return true;
                }
            return false;
        },
        timeoutMs));
    return found;
}

std::string PeerProcess::run(const QString& line, int timeoutMs) {
    // The mark is taken before sending, so an earlier identical report is not taken as this
    // command's answer.
    const int from = mark();
    if (!command(line))
        return "no command file";
    QString answer;
    static_cast<void>(QTest::qWaitFor(
        [&] {
            const QStringList lines = said();
            for (qsizetype i = from; i < lines.size(); ++i)
                if (lines[i] == "ok " + line || lines[i].startsWith("failed " + line)) {
                    answer = lines[i];
                    return true;
                }
            // Stops waiting as soon as the process is gone; `answer` then stays empty and "no
            // answer" is returned.
            return !process_.running();
        },
        timeoutMs));
    if (answer.isEmpty())
        return "no answer";
    // 7 is the length of "failed ", so mid skips "failed <line>" and keeps the reason: for the
    // line "send x" and the report "failed send x: busy", mid(13) is ": busy" and the result is
    // "failed: busy".
    return answer.startsWith("ok ") ? "ok" : "failed" + answer.mid(7 + line.size()).toStdString();
}

}  // namespace mireval::test
