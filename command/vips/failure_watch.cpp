// The pass-through step that notes failed regions, per image rather than through libvips'
// error buffer, which every image in the process shares.
#include "failure_watch.h"

#include <exception>
#include <mutex>
#include <new>

#include "vips_support.h"

#if defined(__SANITIZE_THREAD__)
#include <sanitizer/tsan_interface.h>
#endif

namespace tarnvik::pipeline {
namespace {

// libvips hands regions to threads it made earlier through GLib locks ThreadSanitizer does not
// see: a watch made before the write is marked as handed over to every region's thread.
#if defined(__SANITIZE_THREAD__)
void HandOver(void* watch) { __tsan_release(watch); }
void TakeOver(void* watch) { __tsan_acquire(watch); }
#else
void HandOver(void*) {}
void TakeOver(void*) {}
#endif

const char kWatchKey[] = "tarnvik-failure-watch";

struct Watch {
    std::mutex lock;
    bool failed = false;
    std::string reason;  // libvips' errors when the first region failed
};

void DeleteWatch(gpointer watch) { delete static_cast<Watch*>(watch); }

void NoteFailure(Watch& watch)
{
    std::lock_guard<std::mutex> hold(watch.lock);
    if (watch.failed)
        return;
    watch.failed = true;
    try {
        watch.reason = ErrorsSoFar();
    } catch (const std::exception&) {
        watch.reason.clear();  // no room for the words: the failure itself is kept
    }
}

int PassRegion(VipsRegion* out, void* seq, void*, void* watch, gboolean*)
{
    VipsRegion* in = static_cast<VipsRegion*>(seq);
    const VipsRect& area = out->valid;
    if (vips_region_prepare(in, &area) || vips_region_region(out, in, &area, area.left, area.top)) {
        TakeOver(watch);
        NoteFailure(*static_cast<Watch*>(watch));
        return -1;
    }
    return 0;
}

} // namespace

VipsImage* WatchFailures(VipsImage* in)
{
    Watch* watch = new (std::nothrow) Watch;
    if (watch == nullptr) {
        vips_error("tarnvik", "out of memory");
        return nullptr;
    }
    VipsImage* out = vips_image_new();
    g_object_set_data_full(G_OBJECT(out), kWatchKey, watch, DeleteWatch);
    HandOver(watch);
    // The step reads `in` for as long as `out` lives.
    g_object_ref(in);
    vips_object_local(out, in);
    if (vips_image_pipelinev(out, VIPS_DEMAND_STYLE_ANY, in, nullptr) ||
        vips_image_generate(out, vips_start_one, PassRegion, vips_stop_one, in, watch)) {
        g_object_unref(out);
        return nullptr;
    }
    return out;
}

bool RegionFailed(VipsImage* watched, std::string& reason)
{
    Watch* watch = static_cast<Watch*>(g_object_get_data(G_OBJECT(watched), kWatchKey));
    std::lock_guard<std::mutex> hold(watch->lock);
    if (watch->failed)
        reason = watch->reason.empty() ? "failed for a reason libvips did not give" : watch->reason;
    return watch->failed;
}

} // namespace tarnvik::pipeline
