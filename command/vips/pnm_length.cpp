// Counting a PNM file's samples against its header, reading it once from the start.
#include "pnm_length.h"

#include <stdint.h>
#include <stdio.h>
#include <sys/stat.h>

#include <memory>

#include "rules/counted.h"

namespace tarnvik::pipeline {
namespace {

struct CloseFile {
    void operator()(FILE* file) const { fclose(file); }
};

bool IsSpace(int c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f'; }

// The next character that is neither white space nor in a comment; EOF at the end.
int NextSignificant(FILE* file)
{
    for (int c = getc_unlocked(file);; c = getc_unlocked(file)) {
        if (c == '#') {
            while (c != '\n' && c != '\r' && c != EOF)
                c = getc_unlocked(file);
        }
        if (c == EOF || !IsSpace(c))
            return c;
    }
}

// A decimal number of the header; false when there is none.
bool HeaderNumber(FILE* file, uint64_t& value)
{
    int c = NextSignificant(file);
    if (c < '0' || c > '9')
        return false;
    value = 0;
    for (; c >= '0' && c <= '9'; c = getc_unlocked(file)) {
        if (value > UINT64_MAX / 16)
            return false;
        value = value * 10 + uint64_t(c - '0');
    }
    if (c != EOF)
        ungetc(c, file);
    return true;
}

// Samples of an ASCII raster, counted up to `wanted`: P1's digits need no space between them.
// Counting stops at anything else, which is no sample either.
uint64_t CountSamples(FILE* file, bool bits, uint64_t wanted)
{
    uint64_t count = 0;
    int c = NextSignificant(file);
    while (c >= '0' && c <= '9' && count < wanted) {
        ++count;
        if (!bits)
            do
                c = getc_unlocked(file);
            while (c >= '0' && c <= '9');
        else
            c = getc_unlocked(file);
        if (c != EOF && (IsSpace(c) || c == '#')) {
            ungetc(c, file);
            c = NextSignificant(file);
        }
    }
    return count;
}

} // namespace

bool PnmHoldsItsSamples(const std::string& path, std::string& error)
{
    std::unique_ptr<FILE, CloseFile> file(fopen(path.c_str(), "rb"));
    if (!file)
        return true;  // the loader says why it cannot read it
    char magic[2];
    if (fread(magic, 1, 2, file.get()) != 2 || magic[0] != 'P' || magic[1] < '1' || magic[1] > '6')
        return true;
    const int kind = magic[1] - '0';
    uint64_t width = 0, height = 0, maximum = 1;
    if (!HeaderNumber(file.get(), width) || !HeaderNumber(file.get(), height) ||
        (kind != 1 && kind != 4 && !HeaderNumber(file.get(), maximum))) {
        error = "truncated or corrupt PNM header";
        return false;
    }
    if (width == 0 || height == 0 || width > UINT32_MAX || height > UINT32_MAX)
        return true;  // the size limits refuse it with their own line
    const uint64_t samples = width * height * (kind == 3 || kind == 6 ? 3 : 1);
    uint64_t found = 0;
    if (kind >= 4) {
        // One white-space byte after the header, then the samples: P4's in rows of whole bytes.
        struct stat info;
        const long start = ftell(file.get()) + 1;
        const uint64_t sampleBytes = maximum > 255 ? 2 : 1, rowBytes = (width + 7) / 8;
        const uint64_t bytes = kind == 4 ? rowBytes * height : samples * sampleBytes;
        if (fstat(fileno(file.get()), &info) != 0 || start < 0 || uint64_t(info.st_size) >= uint64_t(start) + bytes)
            return true;
        const uint64_t held = uint64_t(info.st_size) > uint64_t(start) ? uint64_t(info.st_size) - uint64_t(start) : 0;
        found = kind == 4 ? held / rowBytes * width : held / sampleBytes;
    } else {
        found = CountSamples(file.get(), kind == 1, samples);
        if (found >= samples)
            return true;
    }
    error = "truncated or corrupt PNM file: " + std::to_string(found) + " of the " +
            rules::Counted(samples, "sample", "samples") + " its header claims";
    return false;
}

} // namespace tarnvik::pipeline
