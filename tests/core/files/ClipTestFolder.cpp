// The test folders of the clip helpers, apart from the rest so that the benchmark that shares
// the helpers needs no test framework.
#include "ClipTestSupport.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <cstdlib>

namespace cliptest {

std::string TestFolder() {
    const char* home = std::getenv("MIREVAL_HOME");
    const testing::TestInfo* test = testing::UnitTest::GetInstance()->current_test_info();
    std::string name = test != nullptr ? std::string(test->test_suite_name()) + "." + test->name()
                                       : std::string("outside-tests");
    std::replace(name.begin(), name.end(), '/', '-');
    const std::string folder = std::string(home != nullptr ? home : "/tmp") + "/" + name + "/";
    mkdir(folder.c_str(), 0700);
    return folder;
}

std::string PathInTestFolder(const std::string& name) {
    return TestFolder() + name;
}

}  // namespace cliptest
