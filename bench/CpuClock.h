#pragma once

#include <dirent.h>
#include <sys/types.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

// CPU and load figures of the call benches, read from /proc: a process's or each of its
// threads' user and system time, the machine's load average, and percentiles.
namespace cpuclock {

// User and system seconds from a /proc/.../stat file; -1 when it cannot be read.
inline double statCpuSeconds(const std::string& path) {
    std::ifstream stat(path);
    std::string line;
    if (!std::getline(stat, line) || line.rfind(')') == std::string::npos) {
        return -1;
    }
    std::istringstream fields(line.substr(line.rfind(')') + 2));
    std::string field;
    double user = 0;
    for (int index = 3; fields >> field; ++index) {  // field 3 is the state
        if (index == 14) {
            user = std::atof(field.c_str());
        } else if (index == 15) {
            return (user + std::atof(field.c_str())) / static_cast<double>(sysconf(_SC_CLK_TCK));
        }
    }
    return -1;
}

// CPU seconds of the process `pid`, all its threads; -1 when it is gone.
inline double processCpuSeconds(pid_t pid) {
    return statCpuSeconds("/proc/" + std::to_string(pid) + "/stat");
}

// CPU seconds of each thread of this process, by thread id.
inline std::map<std::string, double> threadCpuSeconds() {
    std::map<std::string, double> seconds;
    DIR* tasks = opendir("/proc/self/task");
    if (tasks == nullptr) {
        return seconds;
    }
    while (dirent* entry = readdir(tasks)) {
        const std::string id = entry->d_name;
        if (id != "." && id != "..") {
            seconds[id] = statCpuSeconds("/proc/self/task/" + id + "/stat");
        }
    }
    closedir(tasks);
    return seconds;
}

inline std::string loadAverage() {
    std::ifstream load("/proc/loadavg");
    std::string line;
    std::getline(load, line);
    return line;
}

// The value below which `fraction` of `values` lie (nearest rank); 0 for none.
inline double percentile(std::vector<double> values, double fraction) {
    if (values.empty()) {
        return 0;
    }
    std::sort(values.begin(), values.end());
    return values[static_cast<size_t>(fraction * static_cast<double>(values.size() - 1))];
}

}  // namespace cpuclock
