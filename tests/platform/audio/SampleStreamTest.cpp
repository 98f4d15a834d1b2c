#include <gtest/gtest.h>

#include "platform/audio/SampleStream.h"

namespace {

// A stream that runs dry is not at its end (a sink that saw the end would finish playing),
// and it tells its reader of every append.
TEST(SampleStreamTest, RunsDryWithoutEndingAndHandsOnSamplesInOrder) {
    audio::SampleStream stream;
    int told = 0;
    QObject::connect(&stream, &QIODevice::readyRead, [&] { ++told; });
    EXPECT_EQ(stream.read(8), QByteArray());
    EXPECT_FALSE(stream.atEnd());

    stream.append("abcdef");
    stream.append("gh");
    EXPECT_EQ(told, 2);
    EXPECT_EQ(stream.bytesAvailable(), 8);
    EXPECT_EQ(stream.read(5), "abcde");
    EXPECT_EQ(stream.read(5), "fgh");
    EXPECT_FALSE(stream.atEnd());

    stream.append("ij");
    stream.clear();
    EXPECT_EQ(stream.bytesAvailable(), 0);
    EXPECT_EQ(stream.write("kl"), -1);
    stream.close();
    EXPECT_TRUE(stream.atEnd());
}

}  // namespace
