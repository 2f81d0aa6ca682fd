// The state of a watched file of a batch.
#include "file_watch.h"

#include "rules/time_limit.h"

namespace tarnvik::pipeline {

void FileWatch::Start() { started_ = std::chrono::steady_clock::now(); }

double FileWatch::SecondsLeft(double perMegapixel, double& limit) const
{
    limit = rules::TimeLimitSeconds(pixels_.load(), perMegapixel);
    return limit - std::chrono::duration<double>(std::chrono::steady_clock::now() - started_).count();
}

void FileWatch::Holding(uint64_t bytes)
{
    if (asked_ || !waitForRoom_)
        return;
    asked_ = true;
    waitForRoom_(bytes);
}

bool FileWatch::GiveUp()
{
    int running = kRunning;
    return state_.compare_exchange_strong(running, kGivenUp) || running == kGivenUp;
}

bool FileWatch::Commit()
{
    int running = kRunning;
    return state_.compare_exchange_strong(running, kCommitting);
}

} // namespace tarnvik::pipeline
