/* Times Tarnvik.dll's Process under Wine (or Windows) against memcpy of the same buffer in the
 * same process, one thread, on the benchmark suite's sizes. Usage: windows_timing_host DLL */
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <windows.h>

#include <tarnvik/filter_slots.h>

/* Loads the DLL named on the command line, makes one filter object through its exported
   CreateInstance, and times Process and memcpy on identical buffers. For each size, main allocates
   and fills the buffers, runs BEST_OF once for each operation, and prints both rates and their
   ratio. The same object serves all sizes and is deleted after the last. Seconds supplies the
   clock for BEST_OF, where only differences between two readings matter. */
static double Seconds(void)
{
    LARGE_INTEGER now, frequency;
    QueryPerformanceCounter(&now);
    QueryPerformanceFrequency(&frequency);
    return (double)now.QuadPart / (double)frequency.QuadPart;
}

/* The best of several rounds of `repeats` calls, in seconds per call. */
#define BEST_OF(result, repeats, call)                                      \
    do {                                                                    \
        int round_, k_;                                                     \
        result = 1e30;                                                      \
        for (round_ = 0; round_ < 5; ++round_) {                            \
            double start_ = Seconds(), took_;                               \
            for (k_ = 0; k_ < (repeats); ++k_)                              \
                call;                                                       \
            took_ = (Seconds() - start_) / (repeats);                       \
            if (took_ < result)                                             \
                result = took_;                                             \
        }                                                                   \
    } while (0)

int main(int argc, char** argv)
{
    static const int sizes[][2] = {{64, 64}, {1024, 1024}, {4096, 4096}, {1, 1 << 18}};
    HMODULE module;
    CreateInstanceProc create;
    TarnvikObject filter;
    size_t i;
    if (argc != 2) {
        fprintf(stderr, "usage: %s DLL\n", argv[0]);
        return 2;
    }
    /* Each step passes NULL on to the next, so one check below covers a failed load, a missing
       export and a failed creation. */
    module = LoadLibraryA(argv[1]);
    create = module ? (CreateInstanceProc)(void*)GetProcAddress(module, "CreateInstance") : NULL;
    filter = create ? create() : NULL;
    if (!filter) {
        fprintf(stderr, "cannot load %s or make a filter object\n", argv[1]);
        return 1;
    }
    printf("Tarnvik.dll, one thread, in this process:\n%-12s %14s %14s %16s\n", "image", "Process Mpx/s",
           "memcpy Mpx/s", "Process / memcpy");
    for (i = 0; i < sizeof sizes / sizeof sizes[0]; ++i) {
        const int width = sizes[i][0], height = sizes[i][1];
        /* Rows are rounded up to a multiple of 4 bytes: width 1 takes 3 bytes of pixels and a
           stride of 4. */
        const size_t stride = ((size_t)width * 3 + 3) / 4 * 4, bytes = stride * (size_t)height;
        /* Small images repeat until a round handles about 64 MiB, so that it is long enough to
           time: 64x64 is 12288 bytes and gets 5462 calls. Above 16 MiB, five calls are enough. */
        const int repeats = bytes > (1 << 24) ? 5 : (int)((1 << 26) / bytes) + 1;
        unsigned char* source = malloc(bytes);
        unsigned char* destination = malloc(bytes);
        unsigned seed = 1;
        double process, copy;
        size_t b;
        for (b = 0; b < bytes; ++b) {
            seed = seed * 1664525u + 1013904223u;
            source[b] = (unsigned char)(seed >> 24);
        }
        /* Taking the best round keeps one-off costs, such as the first touch of destination's
           pages, out of the result. */
        BEST_OF(process, repeats, CallProcess(filter, width, height, source, destination, 0));
        BEST_OF(copy, repeats, memcpy(destination, source, bytes));
        /* BEST_OF gives seconds per call, so megapixels divided by it is the rate. */
        printf("%5dx%-6d %14.0f %14.0f %16.2f\n", width, height, width * (double)height * 1e-6 / process,
               width * (double)height * 1e-6 / copy, process / copy);
        free(source);
        free(destination);
    }
    CallDelete(filter);
    return 0;
}
