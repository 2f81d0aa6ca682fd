// Passes of a few rows on the pool's threads: rows the filter can take as they are go straight
// to it; others are packed through the kit, after a gather when their pixels are not adjacent.
#include "strided_recolour.h"

#include <algorithm>
#include <atomic>
#include <new>

#include "filter_rows_buffer.h"
#include "worker_pool.h"

namespace python {
namespace {

// Bytes of packed rows per pass: well inside a core's second-level cache.
const size_t kPassBytes = size_t(96) << 10;

bool Adjacent(const StridedPixels& pixels, int bytes)
{
    return pixels.pixelStride == bytes && (bytes == 1 || pixels.channelStride == 1);
}

uint8_t* Row(const StridedPixels& pixels, int y) { return pixels.data + ptrdiff_t(y) * pixels.rowStride; }

// Grows without throwing, like the kit's row buffers.
bool Reserve(std::vector<uint8_t>& bytes, size_t size)
{
    try {
        if (bytes.size() < size)
            bytes.resize(size);
    } catch (const std::bad_alloc&) {
        return false;
    }
    return true;
}

} // namespace

// What one band's thread works with.
struct Band {
    std::unique_ptr<kit::FilterObject> filter;
    kit::FilterRowsBuffer packed;
    std::vector<uint8_t> gathered, unpacked;  // a pass's source pixels; one row for a scatter
};

class Engine {
public:
    bool Recolour(kit::FilterModule& module, const StridedPixels& source, const StridedPixels& destination,
                  kit::PixelLayout layout, int width, int height, unsigned threads, std::string& error);

private:
    std::vector<Band> bands_;
    kit::WorkerPool pool_;  // last, so that its threads stop first
};

bool Engine::Recolour(kit::FilterModule& module, const StridedPixels& source, const StridedPixels& destination,
                      kit::PixelLayout layout, int width, int height, unsigned threads, std::string& error)
{
    if (width <= 0 || height <= 0)
        return true;
    const int bytes = kit::BytesPerPixel(layout);
    const size_t filterStride = kit::FilterStride(width), rowBytes = size_t(width) * size_t(bytes);
    const ptrdiff_t packedStride = ptrdiff_t(filterStride);
    const bool direct = layout == kit::PixelLayout::kBgr && Adjacent(source, 3) && Adjacent(destination, 3) &&
                        source.rowStride == packedStride && destination.rowStride == packedStride;
    const bool gather = !Adjacent(source, bytes), scatter = !Adjacent(destination, bytes);
    const int rowsPerPass = int(std::min<size_t>(size_t(height), std::max<size_t>(1, kPassBytes / filterStride)));
    const size_t passes = (size_t(height) + size_t(rowsPerPass) - 1) / size_t(rowsPerPass);
    const size_t count = std::min<size_t>(std::max(1u, threads), passes);
    // Every band's objects and memory are had here, before any pixel is written.
    try {
        if (bands_.size() < count)
            bands_.resize(count);
    } catch (const std::bad_alloc&) {
        error = "not enough memory for the filter's threads";
        return false;
    }
    for (size_t i = 0; i < count; ++i) {
        Band& band = bands_[i];
        if (!band.filter && !(band.filter = module.Create())) {
            error = "the module's CreateInstance gave no filter object";
            return false;
        }
        if (!direct && (!band.packed.Reserve(width, rowsPerPass) ||
                        (gather && !Reserve(band.gathered, rowBytes * size_t(rowsPerPass))) ||
                        (scatter && !Reserve(band.unpacked, rowBytes)))) {
            error = "not enough memory for " + std::to_string(rowsPerPass) + " rows of " + std::to_string(width) +
                    " pixels";
            return false;
        }
    }
    std::atomic<size_t> nextPass(0);
    auto run = [&](size_t index) {
        Band& band = bands_[index];
        for (size_t pass; (pass = nextPass.fetch_add(1)) < passes;) {
            const int first = int(pass) * rowsPerPass;
            const int rows = std::min(rowsPerPass, height - first);
            if (direct) {
                band.filter->Process(width, rows, Row(source, first), Row(destination, first));
                continue;
            }
            uint8_t* packed = band.packed.data();
            for (int i = 0; i < rows; ++i) {
                const uint8_t* in = Row(source, first + i);
                if (gather) {
                    uint8_t* to = band.gathered.data() + size_t(i) * rowBytes;
                    for (int x = 0; x < width; ++x)
                        for (int c = 0; c < bytes; ++c)
                            *to++ = in[ptrdiff_t(x) * source.pixelStride + ptrdiff_t(c) * source.channelStride];
                    in = band.gathered.data() + size_t(i) * rowBytes;
                }
                kit::PackRows(in, rowBytes, layout, width, 1, packed + size_t(i) * filterStride);
            }
            band.filter->Process(width, rows, packed, packed);
            for (int i = 0; i < rows; ++i) {
                // Alpha from the source pixels as read, before anything of this pass was written.
                const uint8_t* alpha = gather ? band.gathered.data() + size_t(i) * rowBytes : Row(source, first + i);
                uint8_t* out = Row(destination, first + i);
                kit::UnpackRows(packed + size_t(i) * filterStride, layout, width, 1, alpha, rowBytes,
                                scatter ? band.unpacked.data() : out, rowBytes);
                if (scatter) {
                    const uint8_t* from = band.unpacked.data();
                    for (int x = 0; x < width; ++x)
                        for (int c = 0; c < bytes; ++c)
                            out[ptrdiff_t(x) * destination.pixelStride + ptrdiff_t(c) * destination.channelStride] =
                                *from++;
                }
            }
        }
    };
    pool_.Run(count, run);
    return true;
}

Engines::Engines(std::unique_ptr<kit::FilterModule> module) : module_(std::move(module)) {}

Engines::~Engines() = default;

bool Engines::Recolour(const StridedPixels& source, const StridedPixels& destination, kit::PixelLayout layout,
                       int width, int height, unsigned threads, std::string& error)
{
    std::unique_ptr<Engine> engine;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        if (!idle_.empty()) {
            engine = std::move(idle_.back());
            idle_.pop_back();
        }
    }
    if (!engine) {
        engine.reset(new (std::nothrow) Engine);
        if (!engine) {
            error = "not enough memory";
            return false;
        }
    }
    const bool done = engine->Recolour(*module_, source, destination, layout, width, height, threads, error);
    std::lock_guard<std::mutex> lock(mutex_);
    try {
        idle_.push_back(std::move(engine));
    } catch (const std::bad_alloc&) {
        // The engine goes; the next call makes another.
    }
    return done;
}

} // namespace python
