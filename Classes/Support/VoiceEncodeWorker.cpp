/*
 * Runs the worker's one thread, which takes jobs from a mutex-guarded queue in the order `encode`
 * added them and passes each to EncodeVoiceClip. The thread then posts the outcome to the main
 * queue. The destructor sets `stopping_` and joins the thread, which leaves only once the queue is
 * empty.
 */
#include "Classes/Support/VoiceEncodeWorker.h"

#include "core/ClientResult.h"
#include "core/files/VoiceFileNames.h"
#include "platform/foundation/MainQueue.h"

#include <climits>

VoiceEncodeWorker::VoiceEncodeWorker() : thread_([this] { run(); }) {}

VoiceEncodeWorker::~VoiceEncodeWorker() {
    {
        std::lock_guard lock(mutex_);
        stopping_ = true;
    }
    wake_.notify_one();
    thread_.join();
}

void VoiceEncodeWorker::encode(std::string folder, std::string wavPath, Completion done) {
    {
        std::lock_guard lock(mutex_);
        jobs_.push_back({std::move(folder), std::move(wavPath), std::move(done)});
    }
    wake_.notify_one();
}

void VoiceEncodeWorker::run() {
    for (;;) {
        Job job;
        {
            std::unique_lock lock(mutex_);
            wake_.wait(lock, [this] { return stopping_ || !jobs_.empty(); });
            // The queue is checked rather than `stopping_`, so a stop request still lets every
            // queued job run before the thread returns.
            if (jobs_.empty())
                return;
            job = std::move(jobs_.front());
            jobs_.pop_front();
        }
        // Zeroed so the buffer is a terminated string; it is read only when the encoder reports
        // ResultOk, and otherwise `clip.path` stays empty.
        char path[PATH_MAX] = {};
        Clip clip;
        clip.result = EncodeVoiceClip(job.folder.c_str(), job.wavPath.c_str(), path, sizeof path,
                                      &clip.duration);
        if (clip.result == ResultOk)
            clip.path = path;
        // The completion and the result are moved into the posted task, so nothing of the job
        // stays on this thread; an empty completion is skipped.
        foundation::MainQueue::post([done = std::move(job.done), clip = std::move(clip)] {
            if (done)
                done(clip);
        });
    }
}
