/*
 * Starts and stops helper processes for tests with fork and execv. ChildProcess::start launches a
 * long-running server with its output appended to a log; running() reaps it without blocking,
 * waitUntilListening polls its TCP port, and stop() or the destructor end and reap it. runCommand
 * runs a command to its end, feeding its stdin and collecting its stdout through pipes. Both fork
 * paths call detachFromTest, so children die with the test process and inherit none of its other
 * descriptors.
 */
#include "tests/support/ChildProcess.h"

#include "tests/support/LoopbackAddress.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

namespace mireval::test {
namespace {

// The pointers borrow argv's strings and end with the nullptr execv needs, so argv must outlive
// the exec.
std::vector<char*> argvPointers(const std::vector<std::string>& argv) {
    std::vector<char*> pointers;
    for (const auto& arg : argv) {
        pointers.push_back(const_cast<char*>(arg.c_str()));
    }
    pointers.push_back(nullptr);
    return pointers;
}

// In a forked child: dies with the test that started it, even when the test crashes, and keeps
// none of the test's descriptors (a lock held by whoever runs the tests, sockets), so that an
// orphaned server can never hold them.
void detachFromTest(pid_t test) {
    // PDEATHSIG only covers a parent that dies after this call; if the test died in between, the
    // child has been reparented, getppid no longer matches, and it exits.
    prctl(PR_SET_PDEATHSIG, SIGKILL);
    if (getppid() != test) {
        _exit(127);
    }
    // Closes every descriptor from 3 upward; the caller must redirect 0, 1 and 2 before this call,
    // or those redirections would use closed descriptors.
    close_range(3, ~0U, 0);
}

// Polls every 10 ms; a WNOHANG waitpid returns pid once the child has exited and reaps it.
bool waitWithin(pid_t pid, std::chrono::milliseconds limit) {
    const auto deadline = std::chrono::steady_clock::now() + limit;
    while (std::chrono::steady_clock::now() < deadline) {
        if (waitpid(pid, nullptr, WNOHANG) == pid) {
            return true;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return false;
}

}  // namespace

ChildProcess::~ChildProcess() {
    stop();
}

bool ChildProcess::start(const std::vector<std::string>& argv, const std::string& logPath) {
    // O_APPEND lets repeated runs add to one log; O_CLOEXEC keeps this descriptor out of other
    // children the test starts.
    const int log = open(logPath.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
    if (log < 0) {
        return false;
    }
    auto pointers = argvPointers(argv);
    // Taken before fork so the child can compare it with getppid.
    const pid_t test = getpid();
    pid_ = fork();
    if (pid_ == 0) {
        // dup2 clears close-on-exec on the new descriptor, so stdout and stderr still reach the
        // log after execv.
        dup2(log, STDOUT_FILENO);
        dup2(log, STDERR_FILENO);
        const int null = open("/dev/null", O_RDONLY);
        dup2(null, STDIN_FILENO);
        detachFromTest(test);
        // The child gets its own process group.
        setpgid(0, 0);
        execv(pointers[0], pointers.data());
        // Reached only when execv fails; _exit skips the parent's atexit handlers and stream
        // flushes in the child.
        _exit(127);
    }
    // The child has its own copy; the parent's is closed even when fork failed, and then false is
    // returned.
    close(log);
    return pid_ > 0;
}

bool ChildProcess::running() {
    if (pid_ <= 0) {
        return false;
    }
    // Reaps an exited child and clears pid_, so a later stop() does nothing.
    if (waitpid(pid_, nullptr, WNOHANG) == pid_) {
        pid_ = -1;
        return false;
    }
    return true;
}

bool ChildProcess::waitUntilListening(const std::string& address, int port, int seconds) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
    // Stops early when the process exits; polls every 20 ms.
    while (std::chrono::steady_clock::now() < deadline && running()) {
        if (isListening(address, port)) {
            return true;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return false;
}

void ChildProcess::stop() {
    if (pid_ <= 0) {
        return;
    }
    // SIGTERM gets up to 5 s grace; after that SIGKILL and a blocking wait make sure the child is
    // reaped.
    kill(pid_, SIGTERM);
    if (!waitWithin(pid_, std::chrono::seconds(5))) {
        kill(pid_, SIGKILL);
        waitpid(pid_, nullptr, 0);
    }
    pid_ = -1;
}

int runCommand(const std::vector<std::string>& argv, const std::string& stdinText,
               std::string* output) {
    // in carries text to the child's stdin, out carries its stdout back.
    int in[2];
    int out[2];
    if (pipe2(in, O_CLOEXEC) != 0) {
        return -1;
    }
    if (pipe2(out, O_CLOEXEC) != 0) {
        close(in[0]);
        close(in[1]);
        return -1;
    }
    auto pointers = argvPointers(argv);
    const pid_t test = getpid();
    const pid_t pid = fork();
    if (pid == 0) {
        dup2(in[0], STDIN_FILENO);
        dup2(out[1], STDOUT_FILENO);
        detachFromTest(test);
        execv(pointers[0], pointers.data());
        _exit(127);
    }
    // Closing the child's ends here is what lets the read below see end of file once the child
    // exits, and lets the child see end of input once in[1] is closed.
    close(in[0]);
    close(out[1]);
    // Ignored for the whole test process, so writing to a child that has exited returns an error
    // instead of killing the test.
    signal(SIGPIPE, SIG_IGN);
    if (!stdinText.empty()) {
        (void)!write(in[1], stdinText.data(), stdinText.size());
    }
    close(in[1]);
    std::string text;
    char buffer[4096];
    ssize_t n = 0;
    // Reads until every writer of out has closed it, normally when the child exits.
    while ((n = read(out[0], buffer, sizeof buffer)) > 0) {
        text.append(buffer, static_cast<size_t>(n));
    }
    close(out[0]);
    int status = 0;
    if (pid < 0 || waitpid(pid, &status, 0) != pid) {
        return -1;
    }
    if (output != nullptr) {
        *output = text;
    }
    // A child ended by a signal yields -1; a failed execv yields 127.
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

std::string makeTempFolder(const std::string& prefix) {
    // mkdtemp fills in the six X's in place, e.g. prefix "srv" gives something like
    // /tmp/srv-a1B2c3; failure returns "".
    std::string path = "/tmp/" + prefix + "-XXXXXX";
    return mkdtemp(path.data()) != nullptr ? path : std::string();
}

void removeFolder(const std::string& path) {
    if (!path.empty()) {
        std::error_code ignored;
        // The error_code overload does not throw; a missing folder or a failed removal is ignored.
        std::filesystem::remove_all(path, ignored);
    }
}

std::string readTextFile(const std::string& path) {
    std::ifstream in(path);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

}  // namespace mireval::test
