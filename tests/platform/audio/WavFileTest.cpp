/*
 * Checks WavFile's header layout, parsing and refusals, and that WavWriter patches the lengths at
 * finish, by building WAV bytes by hand and reading fields at fixed offsets.
 */
#include <gtest/gtest.h>

#include "platform/audio/WavFile.h"
#include "platform/audio/WavWriter.h"

#include <QFile>
#include <QTemporaryDir>
#include <QtEndian>

namespace {

using audio::AudioFormat;
using audio::WavFile;

// Reads the little-endian 32-bit field at byte offset at.
quint32 le32(const QByteArray& bytes, int at) {
    return qFromLittleEndian<quint32>(bytes.constData() + at);
}

quint16 le16(const QByteArray& bytes, int at) {
    return qFromLittleEndian<quint16>(bytes.constData() + at);
}

TEST(WavFileTest, HeaderIsTheFortyFourByteLittleEndianLayout) {
    struct Case {
        AudioFormat format;
        quint32 byteRate;
        quint16 blockAlign;
    };
    // byteRate is sampleRate × channels × 2 and blockAlign is channels × 2, so 16000 Hz stereo
    // gives 64000 and 4.
    for (const Case& c :
         {Case{{8000, 1}, 16000, 2}, Case{{16000, 2}, 64000, 4}, Case{{48000, 2}, 192000, 4}}) {
        const QByteArray header = WavFile::header(c.format, 1000);
        ASSERT_EQ(header.size(), WavFile::kHeaderSize);
        EXPECT_EQ(header.left(4), "RIFF");
        // The RIFF size counts everything after its first 8 bytes: 36 + 1000 data bytes = 1036.
        EXPECT_EQ(le32(header, 4), 1036u);
        EXPECT_EQ(header.mid(8, 8), "WAVEfmt ");
        // A 16-byte fmt chunk, format 1 (PCM), and 16 bits per sample at offset 34.
        EXPECT_EQ(le32(header, 16), 16u);
        EXPECT_EQ(le16(header, 20), 1);
        EXPECT_EQ(le16(header, 22), c.format.channels);
        EXPECT_EQ(le32(header, 24), quint32(c.format.sampleRate));
        EXPECT_EQ(le32(header, 28), c.byteRate);
        EXPECT_EQ(le16(header, 32), c.blockAlign);
        EXPECT_EQ(le16(header, 34), 16);
        EXPECT_EQ(header.mid(36, 4), "data");
        EXPECT_EQ(le32(header, 40), 1000u);
    }
}

TEST(WavFileTest, ReadsPastExtraChunksAndAnUnpatchedLength) {
    const AudioFormat format{16000, 2};
    const QByteArray samples = QByteArray::fromHex("0100ff7f0080feff0200fdff");
    // An unpatched data length of 0xffffffff; parse must take the samples from the data chunk to
    // the end of the file instead.
    QByteArray header = WavFile::header(format, 0xffffffffu);
    // A LIST chunk of odd length (padded) between the format and the samples.
    QByteArray list(
        "LIST\x03\x00\x00\x00"
        "abc\x00",
        12);
    // The LIST chunk goes at offset 36, just before "data": an 8-byte chunk header, 3 bytes of
    // content and one pad byte, 12 in all.
    QByteArray file = header.left(36) + list + header.mid(36) + samples;

    AudioFormat read;
    QByteArray readSamples;
    QString error;
    ASSERT_TRUE(WavFile::parse(file, &read, &readSamples, &error)) << error.toStdString();
    EXPECT_EQ(read, format);
    EXPECT_EQ(readSamples, samples);
    // A trailing half frame is not a sample.
    ASSERT_TRUE(WavFile::parse(file + "x", &read, &readSamples));
    EXPECT_EQ(readSamples, samples);
}

TEST(WavFileTest, RefusesWhatIsNotSixteenBitPcm) {
    QByteArray eightBit = WavFile::header({8000, 1}, 2) + "ab";
    // Offset 34 is bits per sample, set to 8.
    qToLittleEndian<quint16>(8, eightBit.data() + 34);
    QByteArray floating = WavFile::header({8000, 1}, 4) + "abcd";
    // Offset 20 is the format code, set to 3 (IEEE float).
    qToLittleEndian<quint16>(3, floating.data() + 20);
    // Also a RIFF header with no chunks after WAVE, and bytes that are not RIFF at all; each must
    // fail with a message.
    for (const QByteArray& bytes :
         {eightBit, floating, QByteArray("RIFF\0\0\0\0WAVE", 12), QByteArray("not a wav")}) {
        AudioFormat format;
        QByteArray samples;
        QString error;
        EXPECT_FALSE(WavFile::parse(bytes, &format, &samples, &error));
        EXPECT_FALSE(error.isEmpty());
    }
}

TEST(WavFileTest, WriterPatchesTheLengthsWhenFinished) {
    QTemporaryDir folder;
    const QString path = folder.filePath("clip.wav");
    audio::WavWriter writer;
    ASSERT_TRUE(writer.open(path, {8000, 1}));
    ASSERT_TRUE(writer.append(QByteArray(100, '\x01')));
    ASSERT_TRUE(writer.append(QByteArray(60, '\x02')));
    // finish rewrites the header's two lengths for the 160 bytes appended.
    ASSERT_TRUE(writer.finish());

    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray bytes = file.readAll();
    ASSERT_EQ(bytes.size(), 44 + 160);
    EXPECT_EQ(bytes.left(44), WavFile::header({8000, 1}, 160));
}

}  // namespace
