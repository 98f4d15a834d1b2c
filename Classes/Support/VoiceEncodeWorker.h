#pragma once

#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <string>
#include <thread>

// Encodes recorded voice clips off the main thread. One thread of its own takes the recordings
// in the order they were handed in; each completion then runs on the main thread, posted
// through the main-thread queue. A job carries everything it needs (the recording and the
// folder the clip goes to), so the thread touches no state of the client or of a screen, and
// the client is still called on the main thread only.
class VoiceEncodeWorker {
  public:
    // What one encoding made: the result code (0 done; 3, 4 or 10 as the client's EncodeVoice
    // gives them), the clip's path (empty unless done) and its length in seconds.
    struct Clip {
        int result = 0;
        std::string path;
        int duration = 0;
    };
    using Completion = std::function<void(const Clip& clip)>;

    VoiceEncodeWorker();
    // Waits for the recordings already handed in; their completions are still posted.
    ~VoiceEncodeWorker();
    VoiceEncodeWorker(const VoiceEncodeWorker&) = delete;
    VoiceEncodeWorker& operator=(const VoiceEncodeWorker&) = delete;

    // Queues the WAV recording `wavPath` for encoding into a new clip in `folder` (ending in a
    // path separator); `done` runs later on the main thread with the clip. Safe from any thread.
    void encode(std::string folder, std::string wavPath, Completion done);

  private:
    struct Job {
        std::string folder;
        std::string wavPath;
        Completion done;
    };
    void run();

    std::mutex mutex_;  // guards jobs_ and stopping_
    std::condition_variable wake_;
    std::deque<Job> jobs_;
    bool stopping_ = false;
    std::thread thread_;  // last: it starts once the members above exist
};
