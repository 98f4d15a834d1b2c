#pragma once

#include <sys/types.h>

#include <string>
#include <vector>

namespace mireval::test {

// A server process started by a test: its output goes to a log file; stopped when destroyed.
class ChildProcess {
  public:
    ChildProcess() = default;
    ChildProcess(const ChildProcess&) = delete;
    ChildProcess& operator=(const ChildProcess&) = delete;
    ~ChildProcess();

    // Starts argv[0] (a full path) with stdout and stderr appended to logPath.
    bool start(const std::vector<std::string>& argv, const std::string& logPath);
    // True while the process has not exited.
    bool running();
    // Waits (at most seconds) until address:port accepts TCP connections; false when the
    // process exits first or the time is up.
    bool waitUntilListening(const std::string& address, int port, int seconds);
    // Ends the process (SIGTERM, then SIGKILL after a grace period) and reaps it.
    void stop();
    // The process id while started (-1 before and after).
    pid_t pid() const { return pid_; }

  private:
    pid_t pid_ = -1;
};

// Runs a command to its end with stdinText as its input; returns its exit status (-1 when it
// cannot run) and its standard output in *output when given.
int runCommand(const std::vector<std::string>& argv, const std::string& stdinText,
               std::string* output = nullptr);

// A fresh temporary folder under /tmp, named after prefix.
std::string makeTempFolder(const std::string& prefix);

// Removes a folder and everything in it (nothing when path is empty).
void removeFolder(const std::string& path);

// The whole content of a text file ("" when it cannot be read).
std::string readTextFile(const std::string& path);

}  // namespace mireval::test
