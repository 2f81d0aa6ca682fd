// Rows of adjacent pixels, a positive stride apart, go to the strip recolourer as they are;
// others are copied into a strip of such rows, recoloured there and copied back, a strip at a
// time.
#include "strided_recolour.h"

#include <pthread.h>
#include <string.h>

#include <new>

namespace tarnvik::python {
namespace {

// True when a row can be copied as one block. RGB needs a pixelStride of 3 and a channelStride of
// 1; with one byte per pixel the channelStride is not looked at, as a two-dimensional array has
// none.
bool Adjacent(const StridedPixels& pixels, int bytes)
{
    return pixels.pixelStride == bytes && (bytes == 1 || pixels.channelStride == 1);
}

// Works for negative strides too: with a rowStride of -300, row 2 starts 600 bytes before `data`.
uint8_t* Row(const StridedPixels& pixels, int y) { return pixels.data + ptrdiff_t(y) * pixels.rowStride; }

// As the strip recolourer takes them: adjacent pixels in rows a positive stride apart.
bool Direct(const StridedPixels& pixels, int bytes) { return Adjacent(pixels, bytes) && pixels.rowStride > 0; }

void Gather(const StridedPixels& from, int first, int rows, int width, int bytes, uint8_t* to)
{
    const size_t rowBytes = size_t(width) * size_t(bytes);
    for (int y = 0; y < rows; ++y, to += rowBytes) {
        const uint8_t* row = Row(from, first + y);
        // Still possible here: a vertically flipped image has adjacent pixels but a negative
        // rowStride, so Direct turns it down while each row copies whole.
        if (Adjacent(from, bytes)) {
            memcpy(to, row, rowBytes);
            continue;
        }
        uint8_t* out = to;
        // Channels are written in index order, whatever their place in memory: with a pixelStride
        // of 3 and a channelStride of -1, channel 2 of pixel 1 comes from offset 3 - 2 = 1.
        for (int x = 0; x < width; ++x)
            for (int c = 0; c < bytes; ++c)
                *out++ = row[ptrdiff_t(x) * from.pixelStride + ptrdiff_t(c) * from.channelStride];
    }
}

// The reverse of Gather, with the same offsets. Bytes that lie between the pixels of `to` are left
// untouched.
void Scatter(const uint8_t* from, int first, int rows, int width, int bytes, const StridedPixels& to)
{
    const size_t rowBytes = size_t(width) * size_t(bytes);
    for (int y = 0; y < rows; ++y, from += rowBytes) {
        uint8_t* row = Row(to, first + y);
        if (Adjacent(to, bytes)) {
            memcpy(row, from, rowBytes);
            continue;
        }
        const uint8_t* in = from;
        for (int x = 0; x < width; ++x)
            for (int c = 0; c < bytes; ++c)
                row[ptrdiff_t(x) * to.pixelStride + ptrdiff_t(c) * to.channelStride] = *in++;
    }
}

bool RecolourWith(kit::StripRecolourer& recolourer, const StridedPixels& source, const StridedPixels& destination,
                  kit::PixelLayout layout, int width, int height, std::string& error)
{
    const int bytes = kit::BytesPerPixel(layout);
    if (Direct(source, bytes) && Direct(destination, bytes))
        return recolourer.Recolour(source.data, size_t(source.rowStride), destination.data,
                                   size_t(destination.rowStride), layout, width, height, error);
    const size_t rowBytes = size_t(width) * size_t(bytes);
    // At least one and at most `height`, so the loop below advances. A height of 1000 with 300
    // rows per strip gives strips of 300, 300, 300 and 100.
    const int rows = int(kit::StripRows(rowBytes, size_t(height)));
    std::unique_ptr<uint8_t[]> strip(new (std::nothrow) uint8_t[rowBytes * size_t(rows)]);
    if (!strip) {
        error = "not enough memory for " + std::to_string(rows) + " rows of " + std::to_string(width) + " pixels";
        return false;
    }
    // Only the first strip can fail (for memory): the later ones are no larger.
    for (int first = 0; first < height; first += rows) {
        const int count = std::min(rows, height - first);
        // Each strip is read in full before any of its rows is written, so `source` and
        // `destination` may be the same array. The strip also carries the source's alpha, which
        // the recolouring in place keeps.
        Gather(source, first, count, width, bytes, strip.get());
        if (!recolourer.Recolour(strip.get(), rowBytes, layout, width, count, error))
            return false;
        Scatter(strip.get(), first, count, width, bytes, destination);
    }
    return true;
}

// The process's engines, which fork's handlers hold still while the process is copied.
Engines* forkWatched = nullptr;

} // namespace

Engines::Engines(std::unique_ptr<kit::FilterModule> module) : module_(std::move(module))
{
    forkWatched = this;
    static std::once_flag registered;
    std::call_once(registered, [] { pthread_atfork(&BeforeFork, &InParentAfterFork, &InChildAfterFork); });
}

// No list changes hands while the process is copied, so the child's is whole.
void Engines::BeforeFork()
{
    if (forkWatched != nullptr)
        forkWatched->mutex_.lock();
}

void Engines::InParentAfterFork()
{
    if (forkWatched != nullptr)
        forkWatched->mutex_.unlock();
}

void Engines::InChildAfterFork()
{
    if (forkWatched == nullptr)
        return;
    // Their threads are gone, so they can be neither stopped nor freed: they are left as they are.
    for (auto& kept : forkWatched->idle_)
        for (std::unique_ptr<kit::StripRecolourer>& recolourer : kept.second)
            static_cast<void>(recolourer.release());
    forkWatched->idle_.clear();
    forkWatched->mutex_.unlock();
}

bool Engines::Recolour(const StridedPixels& source, const StridedPixels& destination, kit::PixelLayout layout,
                       int width, int height, unsigned threads, std::string& error)
{
    // An empty image succeeds without making filter objects, and the code below can count on at
    // least one row and one pixel.
    if (width <= 0 || height <= 0)
        return true;
    std::unique_ptr<kit::StripRecolourer> recolourer;
    {
        // A recolourer serves one caller at a time, so it leaves the idle list while in use. The
        // lock covers only the list, which lets calls from several threads recolour at once, each
        // with its own recolourer.
        std::lock_guard<std::mutex> lock(mutex_);
        std::vector<std::unique_ptr<kit::StripRecolourer>>& idle = idle_[threads];
        if (!idle.empty()) {
            recolourer = std::move(idle.back());
            idle.pop_back();
        }
    }
    if (!recolourer) {
        recolourer.reset(new (std::nothrow) kit::StripRecolourer);
        // A recolourer that fails to start is dropped and never reaches the idle list; Start has
        // then set `error` itself.
        if (!recolourer || !recolourer->Start(*module_, threads, error)) {
            if (!recolourer)
                error = "not enough memory";
            return false;
        }
    }
    const bool done = RecolourWith(*recolourer, source, destination, layout, width, height, error);
    std::lock_guard<std::mutex> lock(mutex_);
    // Goes back under the same thread count even when the recolouring failed, so that the next
    // call with that count reuses its filter objects and threads.
    idle_[threads].push_back(std::move(recolourer));
    return done;
}

} // namespace tarnvik::python
