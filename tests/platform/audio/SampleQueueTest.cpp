#include <gtest/gtest.h>

#include "platform/audio/SampleQueue.h"

namespace {

TEST(SampleQueueTest, KeepsOrderAcrossDropsAndAppends) {
    audio::SampleQueue queue;
    QByteArray expected;
    QByteArray taken;
    // Appends of 7 bytes and drops of 5 interleave, so the front moves past every point where
    // the storage is compacted.
    for (int round = 0; round < 50; ++round) {
        const QByteArray piece(7, char('a' + round % 26));
        queue.append(piece);
        expected.append(piece);
        taken.append(queue.front(), qMin<qsizetype>(5, queue.size()));
        queue.drop(5);
    }
    taken.append(queue.front(), queue.size());
    queue.drop(queue.size() + 10);
    EXPECT_EQ(taken, expected);
    EXPECT_TRUE(queue.isEmpty());
}

}  // namespace
