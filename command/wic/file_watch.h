// A file of a batch on a thread of its own, as the batch's supervisor watches it against its time
// limit. Past the limit the supervisor gives the file up and the thread runs on unseen (a thread
// cannot be stopped alone): one state settles whether the output is moved into place or the file
// was given up, so that neither happens after the other.
#ifndef TARNVIK_COMMAND_WIC_FILE_WATCH_H
#define TARNVIK_COMMAND_WIC_FILE_WATCH_H

#include <stdint.h>

#include <atomic>
#include <chrono>
#include <string>

#include "image_pipeline.h"

namespace tarnvik::pipeline {

class FileWatch {
public:
    // The supervisor's side. The clock starts when the file's thread takes it.
    void Start();
    // Seconds the file has left at `perMegapixel` (negative once past it); its limit in `limit`,
    // 0 when there is none.
    double SecondsLeft(double perMegapixel, double& limit) const;
    uint64_t Pixels() const { return pixels_.load(); }
    // Gives the file up unless its output is being moved into place: true when it was given up.
    bool GiveUp();

    // The file's side. Its pixels, once its header is read, set its limit.
    void SizeKnown(uint64_t pixels) { pixels_.store(pixels); }
    bool GivenUp() const { return state_.load() == kGivenUp; }
    // Claims the move into place: false when the file was given up first.
    bool Commit();

private:
    enum State { kRunning, kCommitting, kGivenUp };
    std::chrono::steady_clock::time_point started_;
    std::atomic<uint64_t> pixels_{0};
    std::atomic<int> state_{kRunning};
};

// RecolourFile, watched by `watch` (null: none): the pixels reach it once the header is read, the
// strips stop once it is given up, and the output is moved into place only when it grants the
// commit.
bool RecolourWatchedFile(kit::FilterModule& module, const Settings& settings, const std::string& input,
                         const std::string& output, unsigned threads, const NoteFunction& note,
                         const ProgressFunction& progress, FileWatch* watch, std::string& reason);

} // namespace tarnvik::pipeline

#endif
