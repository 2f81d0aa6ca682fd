// A failure of any region of an image being written, seen on whichever worker thread computed
// it and kept with that image.
#ifndef TARNVIK_COMMAND_VIPS_FAILURE_WATCH_H
#define TARNVIK_COMMAND_VIPS_FAILURE_WATCH_H

#include <string>

#include <vips/vips.h>

namespace tarnvik::pipeline {

// An image that is `in`, region for region (no copy), and that notes the first region of `in`
// that fails to compute. libvips 8.14 may report a write as done although a worker's region
// failed: its thread pool decides before the last workers finish, and a tile cache hands a tile
// that failed to the other threads that waited for it, blacked out, as a success. Null, with
// libvips' error set, when the image cannot be made.
VipsImage* WatchFailures(VipsImage* in);

// True, with the first failed region's reason, once any region of `watched` (made by
// WatchFailures) failed.
bool RegionFailed(VipsImage* watched, std::string& reason);

} // namespace tarnvik::pipeline

#endif
