// The state of a watched file of a batch.
#include "file_watch.h"

namespace tarnvik::pipeline {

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
