#pragma once

#include <QString>
#include <QStringList>

#include <string>
#include <vector>

#include "tests/support/ChildProcess.h"

namespace mireval::test {

// A second user's program in a process of its own (tests/peer), given commands through a file
// that it reads as they are appended and heard through what it prints, one line a report.
class PeerProcess {
  public:
    // `name` names its folder (commands, output) under /tmp.
    explicit PeerProcess(const std::string& name);
    ~PeerProcess();
    PeerProcess(const PeerProcess&) = delete;
    PeerProcess& operator=(const PeerProcess&) = delete;

    // Starts `argv` (the program's full path first); the file of commands is the program's to
    // read at commandFile(). Starting again appends to the same output.
    bool start(const std::vector<std::string>& argv);
    // Waits until the process ended (at most `timeoutMs`); stops it when it did not.
    bool waitForExit(int timeoutMs);
    void stop();
    bool running();
    // The process's id (for its CPU time in /proc).
    pid_t pid() const { return process_.pid(); }

    const std::string& commandFile() const { return commands_; }
    // Appends a command line to the file.
    bool command(const QString& line);
    // Every line printed so far.
    QStringList said() const;
    // The number of lines printed so far: a mark to wait for later lines from.
    int mark() const;
    // Waits (running the event loop) for a line starting with `prefix`, printed at or after the
    // line `from`; returns it, or "" on time-out.
    QString waitForLine(const QString& prefix, int from = 0, int timeoutMs = 30000) const;
    // Sends `line` and waits for its answer: "ok", "failed" and why, or "no answer" when none
    // came (the process ended or the time is up).
    std::string run(const QString& line, int timeoutMs = 30000);
    QString log() const { return said().join('\n'); }

  private:
    std::string folder_;
    std::string commands_;
    std::string output_;
    ChildProcess process_;
};

}  // namespace mireval::test
