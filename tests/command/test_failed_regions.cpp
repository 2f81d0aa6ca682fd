// The libvips savers when a region of the image fails on a worker thread: the image that failed
// fails with its own reason, wherever the region lay and however late it failed, and an image
// written at the same time in the same process is not failed with it.
#include <unistd.h>

#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <string>
#include <thread>

#include <gtest/gtest.h>
#include <vips/vips.h>

#include "image_pipeline.h"
#include "save.h"
#include "vips_support.h"

#if defined(__SANITIZE_THREAD__)
#include <sanitizer/tsan_interface.h>
#endif

namespace {

using namespace tarnvik;

constexpr int kWidth = 64, kStripHeight = 16, kStrips = 12;

// How an image made by GeneratedImage computes its strips: the strip that fails (-1 for none),
// how long each strip takes, what runs before a strip is made and what runs once the failing
// strip has said why it failed.
struct Plan {
    int failingStrip = -1;
    int stripMicroseconds = 0;
    std::function<void(int strip)> beforeStrip;
    std::function<void()> afterFailure;
};

VipsPel Sample(int x, int y) { return VipsPel(x * 3 + y); }

// libvips' threads get their work, and give it back, through GLib locks ThreadSanitizer does not
// see: the plan is marked as handed to them before the write and back after each strip.
#if defined(__SANITIZE_THREAD__)
void HandOver(const Plan* plan) { __tsan_release(const_cast<Plan*>(plan)); }
void TakeOver(const Plan* plan) { __tsan_acquire(const_cast<Plan*>(plan)); }
#else
void HandOver(const Plan*) {}
void TakeOver(const Plan*) {}
#endif

int GenerateStrip(VipsRegion* out, void*, void* planPointer, void*, gboolean*)
{
    const Plan& plan = *static_cast<const Plan*>(planPointer);
    TakeOver(&plan);
    const VipsRect& area = out->valid;
    const int strip = area.top / kStripHeight;
    if (plan.beforeStrip)
        plan.beforeStrip(strip);
    usleep(plan.stripMicroseconds);
    if (strip == plan.failingStrip) {
        vips_error("strip source", "strip %d could not be made", strip);
        if (plan.afterFailure)
            plan.afterFailure();
        HandOver(&plan);
        return -1;
    }
    for (int y = area.top; y < VIPS_RECT_BOTTOM(&area); ++y) {
        VipsPel* row = VIPS_REGION_ADDR(out, area.left, y);
        for (int x = 0; x < area.width; ++x)
            row[x] = Sample(area.left + x, y);
    }
    HandOver(&plan);
    return 0;
}

// A grey image of kStrips strips of kStripHeight rows, computed as `plan` (which must outlive
// it) says, one strip at a time in order, as a streaming decoder gives them.
VipsImage* GeneratedImage(const Plan& plan)
{
    HandOver(&plan);
    VipsImage* image = vips_image_new();
    vips_image_init_fields(image, kWidth, kStripHeight * kStrips, 1, VIPS_FORMAT_UCHAR, VIPS_CODING_NONE,
                           VIPS_INTERPRETATION_B_W, 1.0, 1.0);
    EXPECT_EQ(vips_image_pipelinev(image, VIPS_DEMAND_STYLE_THINSTRIP, nullptr), 0);
    EXPECT_EQ(vips_image_generate(image, nullptr, GenerateStrip, nullptr, const_cast<Plan*>(&plan), nullptr), 0);
    VipsImage* strips = nullptr;
    EXPECT_EQ(vips_sequential(image, &strips, "tile_height", kStripHeight, nullptr), 0);
    g_object_unref(image);
    return strips;
}

// Something one thread waits for and another makes happen; waits give up after five seconds.
class Event {
public:
    void Set()
    {
        std::lock_guard<std::mutex> hold(lock_);
        set_ = true;
        changed_.notify_all();
    }
    bool Wait()
    {
        std::unique_lock<std::mutex> hold(lock_);
        return changed_.wait_for(hold, std::chrono::seconds(5), [this] { return set_; });
    }

private:
    std::mutex lock_;
    std::condition_variable changed_;
    bool set_ = false;
};

// SaveToBuffer of an image made by GeneratedImage from `plan`.
bool Save(const Plan& plan, VipsImage* image, const char* format, std::string& encoded, std::string& error)
{
    const bool saved = pipeline::SaveToBuffer(image, format, encoded, error);
    TakeOver(&plan);
    return saved;
}

class FailedRegions : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        std::string error;
        ASSERT_TRUE(pipeline::Start("failed_region_tests", tarnvik::Settings(), error)) << error;
        vips_concurrency_set(4);
    }
};

TEST_F(FailedRegions, AnyFailedStripFailsTheImageWithItsReason)
{
    // The first strip, one in the middle and the last, quickly and slowly: a strip that fails
    // after the others are handed out is the one libvips' thread pool may not wait for.
    const int cases[][2] = {{0, 0}, {kStrips / 2, 0}, {kStrips - 1, 0}, {kStrips - 1, 100000}, {0, 50000}};
    for (const char* format : {".png", ".tif", ".jpg"}) {
        for (const auto& [failingStrip, microseconds] : cases) {
            Plan plan;
            plan.failingStrip = failingStrip;
            plan.stripMicroseconds = microseconds;
            pipeline::Ref image(GeneratedImage(plan));
            std::string encoded, error;
            EXPECT_FALSE(Save(plan, image.get(), format, encoded, error))
                << format << ": strip " << failingStrip << " of " << kStrips << ", " << microseconds << " us a strip";
            EXPECT_NE(error.find("strip " + std::to_string(failingStrip) + " could not be made"), std::string::npos)
                << format << ": " << error;
        }
    }
}

TEST_F(FailedRegions, ASoundImageIsWrittenWhole)
{
    const Plan sound;
    pipeline::Ref image(GeneratedImage(sound));
    std::string encoded, error;
    ASSERT_TRUE(Save(sound, image.get(), ".png", encoded, error)) << error;
    pipeline::Ref decoded(vips_image_new_from_buffer(encoded.data(), encoded.size(), "", nullptr));
    ASSERT_NE(decoded.get(), nullptr);
    size_t length = 0;
    VipsPel* pixels = static_cast<VipsPel*>(vips_image_write_to_memory(decoded.get(), &length));
    ASSERT_EQ(length, size_t(kWidth) * kStripHeight * kStrips);
    int wrong = 0;
    for (int y = 0; y < kStripHeight * kStrips; ++y)
        for (int x = 0; x < kWidth; ++x)
            wrong += pixels[y * kWidth + x] != Sample(x, y);
    g_free(pixels);
    EXPECT_EQ(wrong, 0);
}

TEST_F(FailedRegions, AnotherImageInFlightKeepsItsOwnResult)
{
    // A sound image finishes while another image's failure is the news in libvips' shared error
    // record (its strip has failed, its write has not yet ended): each keeps its own result.
    Event soundStarted, failed, soundDone;
    Plan sound, failing;
    sound.beforeStrip = [&](int strip) {
        if (strip != 0)
            return;
        soundStarted.Set();
        EXPECT_TRUE(failed.Wait());
    };
    failing.failingStrip = 2;
    failing.beforeStrip = [&](int strip) {
        if (strip == 0)
            EXPECT_TRUE(soundStarted.Wait());
    };
    failing.afterFailure = [&] {
        failed.Set();
        EXPECT_TRUE(soundDone.Wait());
    };
    bool soundSaved = false, failingSaved = true;
    std::string soundError, failingError;
    std::thread soundWriter([&] {
        pipeline::Ref image(GeneratedImage(sound));
        std::string encoded;
        soundSaved = Save(sound, image.get(), ".png", encoded, soundError);
        soundDone.Set();
    });
    {
        pipeline::Ref image(GeneratedImage(failing));
        std::string encoded;
        failingSaved = Save(failing, image.get(), ".png", encoded, failingError);
    }
    soundWriter.join();
    EXPECT_TRUE(soundSaved) << soundError;
    EXPECT_FALSE(failingSaved);
    EXPECT_NE(failingError.find("strip 2 could not be made"), std::string::npos) << failingError;
}

} // namespace
