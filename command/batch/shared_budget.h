// The memory budget held for all the files of a batch in flight together, for either runner
// (worker processes, threads): a file whose decoders hold much goes on once the others leave
// room for it, or at once when nothing else holds anything.
#ifndef TARNVIK_COMMAND_BATCH_SHARED_BUDGET_H
#define TARNVIK_COMMAND_BATCH_SHARED_BUDGET_H

#include <stddef.h>
#include <stdint.h>

#include <utility>
#include <vector>

namespace tarnvik::batch {

class SharedBudget {
public:
    explicit SharedBudget(uint64_t bytes) : bytes_(bytes) {}

    // File `file` will hold `bytes` from now on: true when it may go on now, false when it waits
    // its turn (a later Release names it).
    bool Ask(size_t file, uint64_t bytes);
    // `file` has ended, or was given up: its share is free again (also when it was waiting or
    // never asked). The files that may go on now, in the order they asked.
    std::vector<size_t> Release(size_t file);

private:
    uint64_t bytes_, taken_ = 0;
    std::vector<std::pair<size_t, uint64_t>> holding_, waiting_;
};

} // namespace tarnvik::batch

#endif
