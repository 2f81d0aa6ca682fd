// Converts a file's pixels to the filter's 24-bit blue, green, red rows and back, and splits the
// rows into bands for the threads.
#include "stb_recolour.h"

#include <stdint.h>

#include <algorithm>
#include <thread>
#include <vector>

namespace {

// Pixels are copied into one buffer of blue, green, red rows padded to four bytes, filtered there
// in place by one thread per band, and copied back after all threads are joined. Bands are
// separate runs of whole rows, so threads share no bytes. The image is written only in the last
// step, so it is unchanged when a filter cannot be created.
size_t StrideOf(int width) { return (size_t(width) * 3 + 3) / 4 * 4; }

void ToFilterRows(const Image& image, std::vector<uint8_t>& rows)
{
    const size_t stride = StrideOf(image.width);
    const bool colour = image.channels >= 3;
    for (int y = 0; y < image.height; ++y) {
        const uint8_t* in = &image.pixels[size_t(y) * image.width * image.channels];
        uint8_t* out = &rows[size_t(y) * stride];
        for (int x = 0; x < image.width; ++x, in += image.channels, out += 3) {
            // Below three channels the first byte is grey and fills all three outputs; a second
            // channel is not read.
            out[0] = colour ? in[2] : in[0];
            out[1] = colour ? in[1] : in[0];
            out[2] = in[0];
        }
    }
}

void FromFilterRows(const std::vector<uint8_t>& rows, Image& image)
{
    const size_t stride = StrideOf(image.width);
    const bool colour = image.channels >= 3;
    for (int y = 0; y < image.height; ++y) {
        const uint8_t* in = &rows[size_t(y) * stride];
        uint8_t* out = &image.pixels[size_t(y) * image.width * image.channels];
        for (int x = 0; x < image.width; ++x, in += 3, out += image.channels) {
            // Alpha bytes are stepped over, never written, so they keep their values.
            if (colour) {
                out[0] = in[2];
                out[1] = in[1];
                out[2] = in[0];
            } else {
                out[0] = in[0];  // grey in gives grey out: all three bytes are equal
            }
        }
    }
}

} // namespace

bool RecolourImage(FilterModule& module, Image& image, unsigned threads, std::string& error)
{
    if (image.width <= 0 || image.height <= 0)
        return true;
    const size_t stride = StrideOf(image.width);
    std::vector<uint8_t> rows(stride * size_t(image.height));
    ToFilterRows(image, rows);

    const unsigned bands = std::max(1u, std::min<unsigned>(threads, unsigned(image.height)));
    // Rounded up so that the bands cover every row: 5 rows in 4 bands give 2 per band, starting at
    // 0, 2, 4 and 6; the last count is -1, which ends the loop below.
    const int rowsPerBand = int((unsigned(image.height) + bands - 1) / bands);
    std::vector<std::unique_ptr<FilterObject>> filters;
    // All filters exist before the first thread starts, so this early return cannot destroy a
    // joinable thread, which would terminate the program.
    for (unsigned band = 0; band < bands; ++band) {
        filters.push_back(module.Create());
        if (!filters.back()) {
            error = "the module's CreateInstance gave no filter object";
            return false;
        }
    }
    std::vector<std::thread> workers;
    for (unsigned band = 0; band < bands; ++band) {
        const int first = int(band) * rowsPerBand;
        const int count = std::min(rowsPerBand, image.height - first);
        if (count <= 0)
            break;
        uint8_t* start = &rows[size_t(first) * stride];
        FilterObject* filter = filters[band].get();
        workers.emplace_back([=] { filter->Process(image.width, count, start, start); });
    }
    for (std::thread& worker : workers)
        worker.join();
    FromFilterRows(rows, image);
    return true;
}
