// Filter objects on many threads at once: each thread its own objects, several threads on one
// object, and each thread's rounding mode its own. Run under ThreadSanitizer by native-tsan.
#include <fenv.h>
#include <string.h>

#include <atomic>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include <tarnvik/filter_interface.h>
#include "test_images.h"

namespace {

// Worker threads run filter objects while the main thread waits, and the findings come back
// through an atomic counter or through a buffer per thread. The main thread asserts on them only
// after joining the workers, so results are complete when read. One test gives each thread its own
// objects, one shares a single object among all threads, and one sets a different rounding mode
// per thread.
const int kThreads = 8;

TEST(Concurrency, ThreadsCreateListProcessAndDeleteTheirOwnObjects)
{
    std::atomic<int> failures(0);
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        // The thread number is captured by value because the loop changes it while threads are
        // still starting. The counter can be captured by reference because it outlives the join
        // below.
        threads.emplace_back([t, &failures] {
            for (int round = 0; round < 200; ++round) {
                FilterInterface* filter = CreateInstance();
                FilterBase* base = static_cast<FilterBase*>(filter);
                const char* list = base->GetIdList();
                // The id holds the letters B, L, U, E from its lowest byte upwards. The null test
                // comes before strcmp and NextIdInList, so a missing list counts as a failure
                // instead of crashing.
                if (filter->GetId() != 0x45554C42u || list == nullptr || strcmp(list, "BLUE;") != 0 ||
                    base->NextIdInList(list) != nullptr)
                    ++failures;
                // Widths run from 1 to 23 and heights from 1 to 4, so the row padding varies.
                // Thread 7 in round 199 gets width 1 + 206 % 23 = 23 and height 1 + 3 = 4.
                const int width = 1 + (round + t) % 23, height = 1 + round % 4;
                testimages::PaddedImage image(width, height, uint32_t(round * kThreads + t));
                // Processing is in place, so the input has to be copied first for the comparison
                // with the model.
                const testimages::PaddedImage original = image;
                filter->Process(width, height, image.data(), image.data(), round);
                // Rows are checked one at a time because padding may separate them. At width 5 a
                // row has 15 pixel bytes in a stride of 16.
                for (int row = 0; row < height; ++row) {
                    const size_t offset = image.stride * size_t(row);
                    if (FirstWrongPixel(original.bytes.data() + offset, image.data() + offset,
                                                    size_t(width)) >= 0)
                        ++failures;
                }
                delete filter;
            }
        });
    }
    for (std::thread& thread : threads)
        thread.join();
    EXPECT_EQ(failures.load(), 0);
}

TEST(Concurrency, ThreadsShareOneObjectWithDistinctDestinations)
{
    // The source is shared and only read. The output vectors all exist before the first thread
    // starts, so none moves while a thread writes to its own.
    const std::vector<uint8_t> source = testimages::ExtremesRow();
    const int width = int(source.size() / 3);
    FilterInterface* filter = CreateInstance();
    std::vector<std::vector<uint8_t>> outputs(kThreads, std::vector<uint8_t>(source.size()));
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t)
        threads.emplace_back([&, t] {
            for (int round = 0; round < 5; ++round)
                filter->Process(width, 1, source.data(), outputs[t].data(), 0);
        });
    for (std::thread& thread : threads)
        thread.join();
    for (const std::vector<uint8_t>& out : outputs)
        EXPECT_EQ(FirstWrongPixel(source.data(), out.data(), size_t(width)), -1);
    delete filter;
}

// The rounding mode belongs to a thread, so a call must neither change its caller's mode nor let
// that mode alter the pixels.
TEST(Concurrency, EachThreadKeepsItsOwnRoundingMode)
{
    const int modes[] = {FE_TONEAREST, FE_DOWNWARD, FE_UPWARD, FE_TOWARDZERO};
    const std::vector<uint8_t> source = testimages::ExtremesRow();
    const int width = int(source.size() / 3);
    std::atomic<int> failures(0);
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t)
        threads.emplace_back([&, t] {
            // Eight threads over four modes give each mode two threads; threads 1 and 5 both round
            // downward.
            const int mode = modes[t % 4];
            fesetround(mode);
            FilterInterface* filter = CreateInstance();
            std::vector<uint8_t> out(source.size());
            for (int round = 0; round < 5; ++round) {
                filter->Process(width, 1, source.data(), out.data(), 0);
                if (fegetround() != mode ||
                    FirstWrongPixel(source.data(), out.data(), size_t(width)) >= 0)
                    ++failures;
            }
            delete filter;
        });
    for (std::thread& thread : threads)
        thread.join();
    EXPECT_EQ(failures.load(), 0);
}

} // namespace
