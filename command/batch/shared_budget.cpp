// The shared budget's book of what the files in flight hold and which wait.
#include "batch/shared_budget.h"

#include <algorithm>

namespace tarnvik::batch {
namespace {

bool Remove(std::vector<std::pair<size_t, uint64_t>>& list, size_t file, uint64_t& bytes)
{
    // The first entry of that number is taken; `bytes` keeps its value when there is none.
    const auto found =
        std::find_if(list.begin(), list.end(), [file](const std::pair<size_t, uint64_t>& entry) { return entry.first == file; });
    if (found == list.end())
        return false;
    bytes = found->second;
    list.erase(found);
    return true;
}

} // namespace

bool SharedBudget::Ask(size_t file, uint64_t bytes)
{
    if (bytes == 0)
        return true;
    // A file larger than the whole budget must still get its turn, so nothing is refused while
    // `taken_` is 0. With a budget of 100, a first file asking 150 goes on, and one asking 10 then
    // waits.
    if (taken_ != 0 && taken_ + bytes > bytes_) {
        waiting_.push_back({file, bytes});
        return false;
    }
    taken_ += bytes;
    holding_.push_back({file, bytes});
    return true;
}

std::vector<size_t> SharedBudget::Release(size_t file)
{
    uint64_t bytes = 0;
    if (Remove(holding_, file, bytes))
        taken_ -= bytes;
    else
        Remove(waiting_, file, bytes);
    std::vector<size_t> granted;
    for (auto entry = waiting_.begin(); entry != waiting_.end();) {
        // An entry that does not fit is passed over and holds up nobody behind it: with 60 of 100
        // taken and 50 then 30 waiting, the 30 goes on and the 50 stays.
        if (taken_ != 0 && taken_ + entry->second > bytes_) {
            ++entry;
            continue;
        }
        taken_ += entry->second;
        holding_.push_back(*entry);
        granted.push_back(entry->first);
        entry = waiting_.erase(entry);
    }
    return granted;
}

} // namespace tarnvik::batch
