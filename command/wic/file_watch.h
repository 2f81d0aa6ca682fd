// A file of a batch on a thread of its own, as the batch's supervisor watches it against its time
// limit. Past the limit the supervisor gives the file up and the thread runs on unseen (a thread
// cannot be stopped alone): one state settles whether the output is moved into place or the file
// was given up, so that neither happens after the other.
#ifndef TARNVIK_COMMAND_WIC_FILE_WATCH_H
#define TARNVIK_COMMAND_WIC_FILE_WATCH_H

#include <stdint.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <string>

#include "image_pipeline.h"
#include "rules/time_limit.h"

namespace tarnvik::pipeline {

class FileWatch {
public:
    // The supervisor's side. The clock starts when the file's thread takes it.
    void Start() { clock_.Start(); }
    // Seconds the file has left at `perMegapixel` (negative once past it); its limit in `limit`,
    // 0 when there is none.
    double SecondsLeft(double perMegapixel, double& limit) const
    {
        return clock_.SecondsLeft(pixels_.load(), perMegapixel, limit);
    }
    uint64_t Pixels() const { return pixels_.load(); }
    // Gives the file up unless its output is being moved into place: true when it was given up.
    bool GiveUp();
    // Called with what the file's decoders will hold, once they are known; it returns when the
    // batch's shared budget leaves room for the file (the supervisor restarts its clock then).
    void OnHolding(std::function<void(uint64_t bytes)> wait) { waitForRoom_ = std::move(wait); }

    // The file's side. Its pixels, once its header is read, set its limit.
    void SizeKnown(uint64_t pixels) { pixels_.store(pixels); }
    // The file's decoders will hold `bytes` from now on: waits for room in the budget the files
    // in flight share. Only the first estimate asks; later ones of the same file go on.
    void Holding(uint64_t bytes);
    bool GivenUp() const { return state_.load() == kGivenUp; }
    // Claims the move into place: false when the file was given up first.
    bool Commit();

private:
    enum State { kRunning, kCommitting, kGivenUp };
    rules::FileClock clock_;
    std::atomic<uint64_t> pixels_{0};
    std::atomic<int> state_{kRunning};
    std::function<void(uint64_t)> waitForRoom_;
    bool asked_ = false;  // touched by the file's thread alone
};

// RecolourFile, watched by `watch` (null: none): the pixels reach it once the header is read, the
// strips stop once it is given up, and the output is moved into place only when it grants the
// commit.
bool RecolourWatchedFile(kit::FilterModule& module, const Settings& settings, const std::string& input,
                         const std::string& output, unsigned threads, const NoteFunction& note,
                         const ProgressFunction& progress, FileWatch* watch, std::string& reason);

} // namespace tarnvik::pipeline

#endif
