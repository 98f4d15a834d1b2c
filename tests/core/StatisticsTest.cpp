/*
 * Checks that the statistics counters start from the numbers in their files and count from zero
 * when a file holds no number. It also checks that once bytes are reported and a login is counted,
 * the bytes show in the totals and the current counts read zero.
 */
#include <gtest/gtest.h>

#include <fstream>
#include <string>

#include "core/CStatisticsHandlerT.h"
#include "tests/support/TempFolder.h"

namespace {

class Counters : public CStatisticsHandlerT<Counters> {
  public:
    void SetBytes(long sent, long received) {
        gloox::StatisticsStruct stats{};
        stats.totalBytesSent = sent;
        stats.totalBytesReceived = received;
        handleStatistics(stats);
    }
};

TEST(StatisticsTest, CountersStartFromTheirFilesAndLoginsMoveBytesToTheTotals) {
    const mireval::test::TempFolder files("mireval-stats");
    const std::string folder = files.path() + "/";
    std::ofstream(folder + "login") << "3";
    std::ofstream(folder + "connect") << "2";
    std::ofstream(folder + "disconnect") << "not a number";
    std::ofstream(folder + "totalSent") << "100";
    Counters counters;
    counters.ReadStatistics(folder);
    counters.SetBytes(50, 7);
    counters.CountLogin();
    counters.CountConnect();
    counters.CountDisconnect();
    // Login 4 is the file's 3 plus one count, and Total send 150 is the file's 100 plus the 50
    // reported before the login.
    EXPECT_EQ(counters.FormatStatistics(),
              "Login times: 4, Connect times: 3, Disconnect times: 1, Total send: 150.00 B, "
              "recv: 7.00 B, Current send: 0.00 B, recv: 0.00 B");
}

}  // namespace
