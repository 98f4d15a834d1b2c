// Recordings encoded on the worker's thread, handed in from several threads at once, with the
// completions back on the main thread (run under ThreadSanitizer as well).
#include "platform/audio/WavFile.h"
#include "platform/foundation/DocumentsFolder.h"
#include "platform/foundation/MainQueue.h"

#include "Classes/Support/VoiceEncodeWorker.h"

#include <QDir>
#include <QFileInfo>

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <map>
#include <memory>
#include <thread>
#include <vector>

namespace {

using Clip = VoiceEncodeWorker::Clip;

// A folder of the running test's own, ending in a slash.
std::string testFolder() {
    const auto* test = testing::UnitTest::GetInstance()->current_test_info();
    const QString folder = foundation::DocumentsFolder::pathFor(QString("voice-") + test->name());
    QDir().mkpath(folder);
    return (folder + "/").toStdString();
}

// A 16-bit mono recording of `seconds` of a tone at `rate`.
std::string recording(const std::string& folder, const std::string& name, int seconds,
                      int rate = 16000) {
    QByteArray samples(seconds * rate * 2, '\0');
    for (int i = 0; i < seconds * rate; ++i) {
        const auto value = static_cast<qint16>(6000 * std::sin(2 * M_PI * 440 * i / rate));
        samples[2 * i] = char(value & 0xff);
        samples[2 * i + 1] = char((value >> 8) & 0xff);
    }
    const std::string path = folder + name;
    EXPECT_TRUE(audio::WavFile::write(QString::fromStdString(path), {rate, 1}, samples));
    return path;
}

// One completion as the main thread saw it.
struct Done {
    std::string wavPath;
    Clip clip;
    std::thread::id thread;
};

// Runs the main-thread queue until `count` completions came back (or ten seconds passed).
void drainUntil(const std::vector<Done>& done, size_t count) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (done.size() < count && std::chrono::steady_clock::now() < deadline) {
        if (foundation::MainQueue::drain() == 0)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
}

VoiceEncodeWorker::Completion recordInto(std::vector<Done>& done, const std::string& wavPath) {
    return [&done, wavPath](const Clip& clip) {
        done.push_back({wavPath, clip, std::this_thread::get_id()});
    };
}

}  // namespace

// Three threads hand in three recordings each while the main thread drains: every clip is made,
// each under a name of its own, and comes back on the main thread, each thread's in its order.
TEST(VoiceEncodeWorkerTest, RecordingsFromSeveralThreadsComeBackOnTheMainThreadInTheirOrder) {
    const std::string folder = testFolder();
    constexpr int kThreads = 3;
    constexpr int kEach = 3;
    std::vector<std::vector<std::string>> recordings(kThreads);
    for (int t = 0; t < kThreads; ++t)
        for (int i = 0; i < kEach; ++i)
            recordings[t].push_back(recording(
                folder, "r" + std::to_string(t) + "_" + std::to_string(i) + ".wav", 1 + i));
    std::vector<Done> done;
    {
        VoiceEncodeWorker worker;
        std::vector<std::thread> senders;
        for (int t = 0; t < kThreads; ++t)
            senders.emplace_back([&, t] {
                for (const std::string& wav : recordings[t])
                    worker.encode(folder, wav, recordInto(done, wav));
            });
        drainUntil(done, kThreads * kEach);
        for (auto& sender : senders)
            sender.join();
    }
    foundation::MainQueue::drain();
    ASSERT_EQ(done.size(), size_t(kThreads * kEach));
    std::map<std::string, int> clipsNamed;
    std::map<int, std::vector<std::string>> backInOrder;
    for (const Done& d : done) {
        EXPECT_EQ(d.thread, std::this_thread::get_id()) << d.wavPath;
        EXPECT_EQ(d.clip.result, 0) << d.wavPath;
        EXPECT_EQ(d.clip.path.rfind(folder, 0), 0u) << d.clip.path;
        EXPECT_GT(QFileInfo(QString::fromStdString(d.clip.path)).size(), 100) << d.clip.path;
        ++clipsNamed[d.clip.path];
        const int t = d.wavPath[folder.size() + 1] - '0';
        const int i = d.wavPath[folder.size() + 3] - '0';
        EXPECT_EQ(d.clip.duration, 1 + i) << d.wavPath;
        backInOrder[t].push_back(d.wavPath);
    }
    EXPECT_EQ(clipsNamed.size(), done.size()) << "two recordings shared a clip";
    for (int t = 0; t < kThreads; ++t)
        EXPECT_EQ(backInOrder[t], recordings[t]);
}

// A failure comes back like a clip, on the main thread, with the code EncodeVoice gives and no
// path, and leaves no clip behind.
TEST(VoiceEncodeWorkerTest, FailuresComeBackWithTheirCodeAndNoClip) {
    const std::string folder = testFolder();
    const std::string good = recording(folder, "good.wav", 1);
    const std::string tooFast = recording(folder, "fast.wav", 1, 96000);
    const struct {
        const char* name;
        std::string folder;
        std::string wavPath;
        int result;
    } cases[] = {
        {"no recording there", folder, folder + "missing.wav", 10},
        {"a format the codec refuses", folder, tooFast, 10},
        {"no folder", "", good, 4},
        {"a folder that is not there", folder + "gone/", good, 10},
    };
    for (const auto& c : cases) {
        std::vector<Done> done;
        {
            VoiceEncodeWorker worker;
            worker.encode(c.folder, c.wavPath, recordInto(done, c.wavPath));
            drainUntil(done, 1);
        }
        ASSERT_EQ(done.size(), 1u) << c.name;
        EXPECT_EQ(done[0].thread, std::this_thread::get_id()) << c.name;
        EXPECT_EQ(done[0].clip.result, c.result) << c.name;
        EXPECT_EQ(done[0].clip.path, "") << c.name;
    }
    EXPECT_TRUE(QDir(QString::fromStdString(folder)).entryList({"*.ogg"}).isEmpty());
}

// A screen that closes right after a recording (its worker ends with it) still gets the clip
// sent: the worker finishes what was handed in and its completion is posted.
TEST(VoiceEncodeWorkerTest, AWorkerEndingAfterAHandInStillDeliversTheClip) {
    const std::string folder = testFolder();
    const std::string wav = recording(folder, "last.wav", 2);
    std::vector<Done> done;
    std::make_unique<VoiceEncodeWorker>()->encode(folder, wav, recordInto(done, wav));
    EXPECT_TRUE(done.empty()) << "completions run only when the main thread drains its queue";
    foundation::MainQueue::drain();
    ASSERT_EQ(done.size(), 1u);
    EXPECT_EQ(done[0].clip.result, 0);
    EXPECT_EQ(done[0].clip.duration, 2);
    EXPECT_TRUE(QFileInfo::exists(QString::fromStdString(done[0].clip.path)));
}
