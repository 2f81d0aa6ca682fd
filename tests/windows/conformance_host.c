/* A foreign host for Tarnvik.dll, built for 32-bit and for 64-bit Windows: loads it with
 * LoadLibrary, resolves CreateInstance, and drives every slot by index through the slot table of
 * filter_slots.h (thiscall pointers on x86), checking the pixels against the exact model.
 * Usage: conformance_host DLL [--needs-avx2]. Prints "N passed, N failed"; exit 0
 * when all pass, 77 when the DLL needs what this CPU lacks. */
#include <cpuid.h>
#include <malloc.h>
#include <stdarg.h>
#include <stddef.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <windows.h>
#include <xmmintrin.h>

#include <tarnvik/filter_rows.h>
#include <tarnvik/filter_slots.h>

#include "../exact_model.h"
#include "../test_cases.h"
#include "import_patch.h"

/* The header's member offsets are the ones the module's ABI gives (checked against the DLL by
 * the idList test below): 4, 8, 12 on x86; 8, 12, 16 on x64. */
#define POINTER_ALIGNED(n) (((n) + sizeof(void*) - 1) / sizeof(void*) * sizeof(void*))
_Static_assert(offsetof(struct TarnvikObjectLayout, reserved1) == sizeof(void*), "reserved1 offset");
_Static_assert(offsetof(struct TarnvikObjectLayout, reserved2) == sizeof(void*) + 4, "reserved2 offset");
/* The rounding adds nothing on either width: 4 + 8 = 12 is already a multiple of 4, and 8 + 8 = 16
   a multiple of 8. */
_Static_assert(offsetof(struct TarnvikObjectLayout, idList) == POINTER_ALIGNED(sizeof(void*) + 8), "idList offset");

/* msvcrt.dll's operator new, under the decorated name the pointer size gives it. */
#if defined(_WIN64)
#define OPERATOR_NEW_IMPORT "??2@YAPEAX_K@Z"
#else
/* The size argument is unsigned int here (I) and a 64-bit integer above (_K), so the two builds
   import different names. TestAllocationFailures needs the exact spelling to hook the function. */
#define OPERATOR_NEW_IMPORT "??2@YAPAXI@Z"
#endif

static HMODULE module;
static CreateInstanceProc createInstance;
/* Only ever goes up. main compares it before and after a test to decide whether that test passed. */
static int failedChecks;
/* main sets this before it runs a test, so that ReportFault can name the one that was running. */
static const char* currentTest = "loading";

/* Records a failed check and returns, so the test goes on to its next check and its own clean-up. */
static void Fail(const char* format, ...)
{
    va_list args;
    va_start(args, format);
    printf("    ");
    vprintf(format, args);
    printf("\n");
    va_end(args);
    ++failedChecks;
}

/* The loop makes the macro a single statement, fit for an if or for without braces. The message
   arguments are evaluated only when the check fails, so calls among them do not run otherwise. */
#define CHECK(condition, ...)      \
    do {                           \
        if (!(condition))          \
            Fail(__VA_ARGS__);     \
    } while (0)

/* ---- images ---- */

static size_t StrideOf(int width) { return (size_t)FilterRowStride(width); }

/* The extremes row of test_cases.h, in memory of its own. */
static uint8_t* ExtremesImage(int* width)
{
    /* One row of three-byte pixels without padding. The caller frees it. */
    uint8_t* image = malloc(3 * kExtremesPixels);
    FillExtremesRow(image);
    *width = kExtremesPixels;
    return image;
}

/* ---- floating-point control words ---- */

static uint16_t ReadX87(void)
{
    uint16_t word;
    __asm__ __volatile__("fnstcw %0" : "=m"(word));
    return word;
}
/* Replaces the whole control word, so callers build the value from ReadX87 and change only the
   bits they mean to. */
static void WriteX87(uint16_t word) { __asm__ __volatile__("fldcw %0" : : "m"(word)); }

/* ---- the tests ---- */

static void TestExports(void)
{
    /* GetProcAddress takes an ordinal in place of a name when it is wrapped this way. main
       resolved createInstance by name, so equal pointers show that both ways lead to one function. */
    FARPROC byOrdinal = GetProcAddress(module, MAKEINTRESOURCEA(1));
    CHECK((void*)byOrdinal == (void*)createInstance, "ordinal 1 is not CreateInstance");
}

/* Keeps two objects alive together, fills and deletes the first, then uses the second, so that
   state shared between them would show. */
static void TestObjects(void)
{
    TarnvikObject first = createInstance(), second = createInstance();
    /* The fourth byte lies outside the one three-byte pixel and must come back as 0x5A. */
    uint8_t pixel[4] = {10, 20, 30, 0x5A};
    CHECK(first && second && first != second, "two calls did not give two objects");
    /* This has to come before GetIdList, which sets the first object's idList. */
    CHECK(Reserved1(first) == 0 && Reserved2(first) == 0 && IdListMember(first) == NULL,
          "new object's members are %d, %d, %p", Reserved1(first), Reserved2(first), IdListMember(first));
    CHECK(CallGetId(first) == 0x45554C42u, "GetId gave %08x", CallGetId(first));
    CallGetIdList(first);
    CHECK(IdListMember(second) == NULL, "objects share the id list");
    CallDelete(first);
    CHECK(CallGetId(second) == 0x45554C42u, "the remaining object lost its id");
    CHECK(CallProcess(second, 1, 1, pixel, pixel, 0) == 1, "Process did not return 1");
    CHECK(pixel[0] == 30 && pixel[1] == 19 && pixel[2] == 10 && pixel[3] == 0x5A,
          "remaining object recoloured (10,20,30) to (%d,%d,%d)", pixel[0], pixel[1], pixel[2]);
    CHECK(CallGetId(second) == 0x45554C42u && Reserved1(second) == 0 && Reserved2(second) == 0,
          "Process changed the object");
    CallDelete(second);
}

/* Checks first the list the module itself gives, then the walk over the texts of kIdListCases,
   which need not come from the module. */
static void TestIdList(void)
{
    const IdListCase* cases = kIdListCases;
    TarnvikObject f = createInstance();
    const char* list = CallGetIdList(f);
    size_t i;
    /* Six bytes take in the terminating zero, so a list that goes on after "BLUE;" fails too. */
    CHECK(list != NULL && memcmp(list, "BLUE;", 6) == 0, "id list is not \"BLUE;\"");
    /* The list is made once per object and kept in idList; later calls must return that same
       pointer. */
    CHECK(CallGetIdList(f) == list, "second GetIdList gave another pointer");
    CHECK(IdListMember(f) == list, "idList member does not hold the list");
    CHECK(CallNextIdInList(f, list) == NULL, "the module's list has a second entry");
    CHECK(CallNextIdInList(f, NULL) == NULL, "NextIdInList(null) is not null");
    for (i = 0; i < kIdListCaseCount; ++i) {
        /* The walk may begin in the middle of a text: start and expected are both offsets into it. */
        const char* position = cases[i].text + cases[i].start;
        const char* result = CallNextIdInList(f, position);
        /* A negative offset stands for a null result. Otherwise the pointers themselves are
           compared, so the result must point into the given text and not to an equal string
           elsewhere. */
        const char* expected = cases[i].expected < 0 ? NULL : cases[i].text + cases[i].expected;
        CHECK(result == expected, "NextIdInList(\"%s\") gave %p, expected %p", position, result, expected);
    }
    CallDelete(f);
}

static void TestKnownPixels(void)
{
    const uint8_t(*cases)[6] = kKnownPixels;
    TarnvikObject f = createInstance();
    size_t i;
    for (i = 0; i < kKnownPixelCount; ++i) {
        uint8_t pixel[4] = {cases[i][0], cases[i][1], cases[i][2], 0x5A};
        CallProcess(f, 1, 1, pixel, pixel, 0);
        /* Each case holds six bytes: the three of the input pixel, then the three expected. */
        CHECK(memcmp(pixel, cases[i] + 3, 3) == 0 && pixel[3] == 0x5A, "(%d,%d,%d) gave (%d,%d,%d)",
              cases[i][0], cases[i][1], cases[i][2], pixel[0], pixel[1], pixel[2]);
    }
    CallDelete(f);
}

/* 64-bit FNV-1a, so that the log shows a digest of the full-colour output. */
static uint64_t Digest(const uint8_t* bytes, size_t size)
{
    uint64_t hash = 1469598103934665603ull;
    size_t i;
    for (i = 0; i < size; ++i)
        hash = (hash ^ bytes[i]) * 1099511628211ull;
    return hash;
}

/* Puts each of the 2^24 colours into one 4096 x 4096 image, as 4096 * 4096 = 2^24. The buffers
   have no row padding: a row is 4096 * 3 = 12288 bytes, and the image is checked as one run of
   pixels. */
static void TestEveryColour(void)
{
    const size_t pixels = (size_t)1 << 24;
    uint8_t* colours = malloc(3 * pixels);
    uint8_t* out = malloc(3 * pixels);
    TarnvikObject f = createInstance();
    size_t i;
    long wrong;
    /* The pixel's index is its colour, low byte first: index 0x010203 is stored as 03, 02, 01. */
    for (i = 0; i < pixels; ++i) {
        colours[3 * i] = (uint8_t)i;
        colours[3 * i + 1] = (uint8_t)(i >> 8);
        colours[3 * i + 2] = (uint8_t)(i >> 16);
    }
    CHECK(CallProcess(f, 4096, 4096, colours, out, 0) == 1, "Process did not return 1");
    wrong = FirstWrongPixel(colours, out, pixels);
    /* FirstWrongPixel gives a negative number when all pixels match, otherwise an index, which in
       hexadecimal reads as the colour that failed. */
    CHECK(wrong < 0, "colour %06lx differs from the exact model", wrong);
    /* The digest is only printed; no check depends on it. */
    printf("    full-colour output digest %016llx\n", (unsigned long long)Digest(out, 3 * pixels));
    /* Runs last because it overwrites the input, which the model check above still needed. The
       output already checked serves as the reference. */
    CallProcess(f, 4096, 4096, colours, colours, 0);
    CHECK(memcmp(colours, out, 3 * pixels) == 0, "in place differs from a separate destination");
    CallDelete(f);
    free(colours);
    free(out);
}

/* Runs each size twice, first into a separate destination that is held against the model, then in
   place, where that destination is the reference. */
static void TestWidthsAndPadding(void)
{
    TarnvikObject f = createInstance();
    int width, height;
    for (width = kFirstSweepWidth; width <= kLastSweepWidth; width = NextSweepWidth(width)) {
        const int tallest = SweepHasTallImage(width) ? kTallSweepHeight : 3;
        /* Heights go 1, 3, then kTallSweepHeight, which is reached only for widths whose tallest
           was raised to it. */
        for (height = 1; height <= tallest; height = height == 3 ? kTallSweepHeight : height + 2) {
            /* The 64 bytes after the last row belong to no row and serve as a guard area. */
            const size_t stride = StrideOf(width), size = stride * height + 64;
            uint8_t* source = malloc(size);
            uint8_t* before = malloc(size);
            uint8_t* destination = malloc(size);
            size_t i;
            int row;
            /* The destination's filling changes from byte to byte, so a stray write of one
               constant value cannot match it everywhere. */
            for (i = 0; i < size; ++i) {
                source[i] = (uint8_t)(i * 131 + width);
                destination[i] = (uint8_t)(0xA5 ^ i);
            }
            memcpy(before, source, size);
            CallProcess(f, width, height, source, destination, 0);
            CHECK(memcmp(source, before, size) == 0, "width %d: source written", width);
            for (i = 0; i < size; ++i) {
                /* A byte is a pixel byte when it lies within the rows and in the first 3 * width
                   bytes of its own row. With width 5 and a stride of 16, bytes 0 to 14 of a row
                   are pixels and byte 15 is padding. */
                int isPixel = i < stride * height && i % stride < (size_t)width * 3;
                if (!isPixel && destination[i] != (uint8_t)(0xA5 ^ i)) {
                    Fail("width %d: padding or guard byte %u changed", width, (unsigned)i);
                    /* One message per image is enough; without the break a wrong stride would
                       print thousands. */
                    break;
                }
            }
            for (row = 0; row < height; ++row)
                CHECK(FirstWrongPixel(source + row * stride, destination + row * stride, width) < 0,
                      "width %d row %d differs from the model", width, row);
            CallProcess(f, width, height, source, source, 0);
            for (i = 0; i < stride * height; ++i) {
                int isPixel = i % stride < (size_t)width * 3;
                /* In place, pixel bytes must equal the separate output, and padding must still
                   hold what the source had before. */
                if (source[i] != (isPixel ? destination[i] : before[i])) {
                    Fail("width %d: in place differs at byte %u", width, (unsigned)i);
                    break;
                }
            }
            free(source);
            free(before);
            free(destination);
        }
    }
    CallDelete(f);
}

/* `size` bytes that end where a no-access page begins, with another such page just before them:
 * any read or write outside the image faults. */
typedef struct {
    /* The start of the whole reservation, kept because VirtualFree accepts only that address for a
       release. */
    uint8_t* region;
    uint8_t* bytes;
} GuardedBuffer;

/* Places the image against the end of the accessible pages. With 4096-byte pages, 5000 bytes give
   a span of 8192: the image starts 3192 bytes after the first no-access page and ends exactly
   where the second begins. The caller releases region, not bytes. */
static GuardedBuffer GuardedAllocate(size_t size)
{
    SYSTEM_INFO system;
    GuardedBuffer buffer;
    size_t page, span;
    DWORD old;
    GetSystemInfo(&system);
    page = system.dwPageSize;
    span = (size + page - 1) / page * page;
    buffer.region = VirtualAlloc(NULL, span + 2 * page, MEM_RESERVE | MEM_COMMIT, PAGE_READWRITE);
    VirtualProtect(buffer.region, page, PAGE_NOACCESS, &old);
    VirtualProtect(buffer.region + page + span, page, PAGE_NOACCESS, &old);
    buffer.bytes = buffer.region + page + span - size;
    return buffer;
}

/* Names the test a fault nobody handles happened in before the process ends: a module that
 * reads past its buffers dies here rather than passing. */
static LONG WINAPI ReportFault(EXCEPTION_POINTERS* exception)
{
    /* For an access violation, the second information word is the address that was read or
       written, as opposed to the address of the instruction. */
    printf("    exception %08lx at %p (address %p)\nFAILED: %s\n", exception->ExceptionRecord->ExceptionCode,
           exception->ExceptionRecord->ExceptionAddress, (void*)exception->ExceptionRecord->ExceptionInformation[1],
           currentTest);
    /* Flushed first, so that the failed test's name is out before the process ends. */
    fflush(stdout);
    ExitProcess(1);
    /* Not reached, since ExitProcess does not return. */
    return EXCEPTION_EXECUTE_HANDLER;
}

/* Images whose last row ends at a no-access page (rows of exactly `stride` bytes, the last one's
 * padding included) and whose first byte follows one, as separate buffers and in place. */
static void TestGuardPages(void)
{
    static const int heights[] = {1, 2, 9, 17};
    TarnvikObject f = createInstance();
    int width;
    size_t h;
    for (width = kFirstSweepWidth; width <= kLastSweepWidth; width = NextSweepWidth(width))
        for (h = 0; h < sizeof heights / sizeof heights[0]; ++h) {
            /* No guard bytes are added here: the last row must end exactly at the no-access page. */
            const size_t size = StrideOf(width) * (size_t)heights[h];
            GuardedBuffer source = GuardedAllocate(size), destination = GuardedAllocate(size);
            size_t i, row;
            for (i = 0; i < size; ++i)
                source.bytes[i] = (uint8_t)(i * 89 + width);
            CallProcess(f, width, heights[h], source.bytes, destination.bytes, 0);
            for (row = 0; row < (size_t)heights[h]; ++row)
                CHECK(FirstWrongPixel(source.bytes + row * StrideOf(width), destination.bytes + row * StrideOf(width),
                                      width) < 0,
                      "width %d height %d: row %u differs from the model", width, heights[h], (unsigned)row);
            /* This run is only about faults; TestWidthsAndPadding compares the pixels of in-place
               output. */
            CallProcess(f, width, heights[h], source.bytes, source.bytes, 0);
            /* A release needs the size 0 and frees the guard pages along with the image. */
            VirtualFree(source.region, 0, MEM_RELEASE);
            VirtualFree(destination.region, 0, MEM_RELEASE);
        }
    CallDelete(f);
}

static void TestEmptySizes(void)
{
    /* Width and height have to be judged one by one: -7 * -7 gives a positive area of 49.
       INT32_MIN is there because it has no positive counterpart in 32 bits. */
    static const int32_t sizes[][2] = {{0, 0}, {0, 5}, {5, 0}, {-1, 5}, {5, -1}, {-7, -7},
                                       {INT32_MIN, 3}, {3, INT32_MIN}};
    TarnvikObject f = createInstance();
    size_t i;
    for (i = 0; i < sizeof sizes / sizeof sizes[0]; ++i) /* null buffers: any access would crash */
        CHECK(CallProcess(f, sizes[i][0], sizes[i][1], NULL, NULL, 0) == 1, "Process did not return 1");
    CallDelete(f);
}

/* Runs the extremes image under the given control words and checks pixels and restoration. */
static void CheckUnderControlWords(TarnvikObject f, uint16_t x87, uint32_t mxcsr, const char* what)
{
    int width;
    uint8_t* image = ExtremesImage(&width);
    uint8_t* out = malloc(3 * width);
    uint16_t savedX87 = ReadX87(), x87After;
    uint32_t savedMxcsr = _mm_getcsr(), mxcsrAfter;
    /* Between here and the restoring lines only the filter call and the two reads take place, so
       the words read back are the ones the filter left. */
    WriteX87(x87);
    _mm_setcsr(mxcsr);
    CallProcess(f, width, 1, image, out, 0);
    x87After = ReadX87();
    mxcsrAfter = _mm_getcsr();
    /* The host's own words return before the checks, so that the model and printf do not run under
       the changed rounding or with traps unmasked. */
    WriteX87(savedX87);
    _mm_setcsr(savedMxcsr);
    CHECK(x87After == x87, "%s: x87 control word %04x came back as %04x", what, x87, x87After);
    CHECK(mxcsrAfter == mxcsr, "%s: MXCSR %08x came back as %08x", what, mxcsr, mxcsrAfter);
    CHECK(FirstWrongPixel(image, out, width) < 0, "%s: pixels differ from the model", what);
    free(image);
    free(out);
}

static void TestCallersFloatingPointState(void)
{
    /* The order is that of the hardware's two-bit rounding codes, 0 to 3, which both units share. */
    static const char* modeNames[] = {"nearest", "downward", "upward", "toward zero"};
    TarnvikObject f = createInstance();
    const uint16_t x87 = ReadX87();
    const uint32_t mxcsr = _mm_getcsr();
    int mode;
    char what[64];
    for (mode = 0; mode < 4; ++mode) {
        snprintf(what, sizeof what, "rounding %s", modeNames[mode]);
        /* The rounding field is bits 10 and 11 of the x87 word and bits 13 and 14 of MXCSR. Mode
           2, upward, therefore sets 0x0800 in the one and 0x4000 in the other. */
        CheckUnderControlWords(f, (uint16_t)((x87 & ~0x0C00) | (mode << 10)),
                               (mxcsr & ~0x6000u) | ((uint32_t)mode << 13), what);
    }
    /* Precision control 24 bits, as some hosts set it. */
    CheckUnderControlWords(f, (uint16_t)(x87 & ~0x0300), mxcsr, "x87 precision 24 bits");
    /* Invalid operation, division by zero and overflow unmasked in both units: a black pixel
     * must not divide by zero, not even in a lane whose result is thrown away. */
    CheckUnderControlWords(f, (uint16_t)(x87 & ~0x000D), mxcsr & ~0x0680u, "traps unmasked");
    /* The SSE unit's other state, which the caller may have set and x64 code lives in: flush to
     * zero and denormals are zero on, and exception flags the caller raised before the call
     * (inexact and division by zero), which must neither vanish nor gain company. */
    CheckUnderControlWords(f, x87, mxcsr | 0x8040u, "flush to zero and denormals are zero");
    /* All six flags are cleared first, because they stay set once raised and an old one would hide
       a new one. From 0x24, an added invalid-operation flag would come back as 0x25. */
    CheckUnderControlWords(f, x87, (mxcsr & ~0x003Fu) | 0x0024u, "the caller's exception flags");
    CallDelete(f);
}

/* Bytes in use on the C runtime's heap, which the module and this host share. */
static size_t HeapBytesInUse(void)
{
    _HEAPINFO entry;
    size_t used = 0;
    /* A null entry makes _heapwalk start at the first block of the heap. */
    entry._pentry = NULL;
    /* The walk stops at the end of the heap or at the first error, and free blocks are left out of
       the sum. */
    while (_heapwalk(&entry) == _HEAPOK)
        if (entry._useflag == _USEDENTRY)
            used += entry._size;
    return used;
}

static void TestChurnDoesNotGrowTheHeap(void)
{
    /* Room for the largest image below, 64 x 4 pixels of three bytes, and 64 bytes more. */
    uint8_t buffer[3 * 64 * 4 + 64];
    unsigned seed = 12345;
    size_t before = 0;
    int cycle;
    for (cycle = 0; cycle < 20000; ++cycle) {
        TarnvikObject f;
        int width, height;
        /* The first 100 cycles warm up: memory that is taken once and kept does not count as
           growth. The measurement falls between two cycles, when no object is alive. */
        if (cycle == 100)
            before = HeapBytesInUse();
        f = createInstance();
        seed = seed * 1103515245u + 12345u;
        /* Width runs from -5 to 64 and height from -1 to 4, so empty and negative sizes are mixed
           in, and Process must return 1 for them as well. */
        width = (int)(seed >> 16) % 70 - 5;
        height = (int)(seed >> 8) % 6 - 1;
        if (width > 64)
            width = 64;
        if (height > 4)
            height = 4;
        memset(buffer, (int)cycle, sizeof buffer);
        CHECK(CallProcess(f, width, height, buffer, buffer, cycle) == 1, "Process did not return 1");
        /* Only every second object asks for its list, so CallDelete is exercised both with a list
           to release and without one. */
        if (cycle % 2 == 0)
            CHECK(strcmp(CallGetIdList(f), "BLUE;") == 0, "id list changed");
        CallDelete(f);
    }
    CHECK(HeapBytesInUse() == before, "heap grew from %u to %u bytes", (unsigned)before,
          (unsigned)HeapBytesInUse());
}

/* ---- allocation failures, injected through the module's own import table ---- */

static int allocationsBeforeFailure = -1; /* -1: never fail */
/* The functions that PatchImport replaced. The failing versions pass calls on to them, and the
   test puts them back at its end. */
static void*(__cdecl* realMalloc)(size_t);
static void*(__cdecl* realOperatorNew)(size_t);

/* Counts down to the failure: with 2, two allocations succeed, and from then on each one fails
   until the test sets another value. */
static int FailNow(void)
{
    if (allocationsBeforeFailure < 0)
        return 0;
    if (allocationsBeforeFailure == 0)
        return 1;
    --allocationsBeforeFailure;
    return 0;
}
static void* __cdecl FailingMalloc(size_t size) { return FailNow() ? NULL : realMalloc(size); }
/* Failure is a null result and not a C++ exception, so what is tested is how the module handles
   null. */
static void* __cdecl FailingOperatorNew(size_t size) { return FailNow() ? NULL : realOperatorNew(size); }

/* Only the module's import table is changed, so the host's own allocations keep working while the
   module's fail. */
static void TestAllocationFailures(void)
{
    TarnvikObject f;
    size_t before;
    realMalloc = (void*(__cdecl*)(size_t))PatchImport(module, "msvcrt.dll", "malloc", (void*)FailingMalloc);
    realOperatorNew = (void*(__cdecl*)(size_t))PatchImport(module, "msvcrt.dll", OPERATOR_NEW_IMPORT,
                                                           (void*)FailingOperatorNew);
    if (!realMalloc || !realOperatorNew) {
        Fail("could not find malloc and operator new among the module's imports");
        return;
    }
    /* Measured before any object exists, so that after CallDelete the same number must come back,
       failed attempts included. */
    before = HeapBytesInUse();
    allocationsBeforeFailure = 0;
    CHECK(createInstance() == NULL, "CreateInstance did not give null when allocation failed");
    /* Allocation has to work again here, because the GetIdList part needs a live object whose list
       has not been made yet. */
    allocationsBeforeFailure = -1;
    f = createInstance();
    CHECK(f != NULL, "CreateInstance failed after allocation recovered");
    allocationsBeforeFailure = 0;
    CHECK(CallGetIdList(f) == NULL, "GetIdList did not give null when allocation failed");
    /* The member must stay null, or the next call would take it for a finished list instead of
       trying again. */
    CHECK(IdListMember(f) == NULL, "idList was set although allocation failed");
    allocationsBeforeFailure = -1;
    CHECK(CallGetIdList(f) != NULL && strcmp(CallGetIdList(f), "BLUE;") == 0,
          "GetIdList did not recover after allocation failed");
    CallDelete(f);
    CHECK(HeapBytesInUse() == before, "heap grew from %u to %u bytes", (unsigned)before,
          (unsigned)HeapBytesInUse());
    /* From here the module calls the real functions directly again, also while main unloads it. */
    PatchImport(module, "msvcrt.dll", "malloc", (void*)realMalloc);
    PatchImport(module, "msvcrt.dll", OPERATOR_NEW_IMPORT, (void*)realOperatorNew);
}

/* Whether the CPU has the leaf-7 EBX feature bits and the OS saves the XCR0 state bits. */
static int CpuHas(unsigned leaf7Bits, unsigned stateBits)
{
    unsigned a, b, c, d;
    /* Bit 27 says the OS has enabled xgetbv and bit 28 that the CPU has AVX. Bit 27 must be tested
       first, as xgetbv faults without it. */
    if (!__get_cpuid(1, &a, &b, &c, &d) || !(c & (1u << 27)) || !(c & (1u << 28)))
        return 0;
    __asm__("xgetbv" : "=a"(a), "=d"(d) : "c"(0));
    /* Leaf 7 is read only if the CPU reports it, because a leaf beyond the maximum returns
       unrelated data. */
    if ((a & stateBits) != stateBits || __get_cpuid_max(0, 0) < 7)
        return 0;
    __cpuid_count(7, 0, a, b, c, d);
    return (b & leaf7Bits) == leaf7Bits;
}

/* Resolves the DLL's entry point, then runs the tests in table order within one process. A test
   with several failed checks counts as one failure, and a fault ends the whole run through
   ReportFault, without the summary line. */
int main(int argc, char** argv)
{
    static const struct {
        const char* name;
        void (*run)(void);
    } tests[] = {
        {"export by name and ordinal", TestExports},
        {"objects, members and independence", TestObjects},
        {"id list and its walk", TestIdList},
        {"known pixels", TestKnownPixels},
        {"every colour against the exact model", TestEveryColour},
        {"the width sweep (1-64, 1000-1016), tall narrow images, padding, in place", TestWidthsAndPadding},
        {"images between no-access pages", TestGuardPages},
        {"zero and negative sizes", TestEmptySizes},
        {"caller's rounding, precision, traps, flush to zero and flags", TestCallersFloatingPointState},
        {"create, list, process, delete churn", TestChurnDoesNotGrowTheHeap},
        {"allocation failures", TestAllocationFailures},
    };
    int passed = 0, failed = 0;
    size_t i;
    if (argc < 2) {
        fprintf(stderr, "usage: %s DLL [--needs-avx2]\n", argv[0]);
        return 2;
    }
    /* Bit 5 of leaf 7 is AVX2, and 0x6 asks that the OS save both the XMM and the YMM registers.
       The question is settled before LoadLibrary, so none of the DLL's code runs on a CPU that
       lacks them. */
    if (argc > 2 && strcmp(argv[2], "--needs-avx2") == 0 && !CpuHas(1u << 5, 0x6)) {
        /* Skips the eight characters of "--needs-", which leaves "avx2" for the message. */
        printf("this CPU cannot run %s: skipped\n", argv[2] + 8);
        return 77;
    }
    module = LoadLibraryA(argv[1]);
    if (!module) {
        printf("cannot load %s (error %lu)\n0 passed, 1 failed\n", argv[1], GetLastError());
        return 1;
    }
    createInstance = (CreateInstanceProc)(void*)GetProcAddress(module, "CreateInstance");
    if (!createInstance) {
        printf("%s has no CreateInstance\n0 passed, 1 failed\n", argv[1]);
        return 1;
    }
    SetUnhandledExceptionFilter(ReportFault);
    for (i = 0; i < sizeof tests / sizeof tests[0]; ++i) {
        int failuresBefore = failedChecks;
        currentTest = tests[i].name;
        tests[i].run();
        if (failedChecks == failuresBefore) {
            ++passed;
            printf("ok: %s\n", tests[i].name);
        } else {
            ++failed;
            printf("FAILED: %s\n", tests[i].name);
        }
        /* Results so far must be out before the next test, which may end the process. */
        fflush(stdout);
    }
    /* Each test deletes its own objects, because after this neither they nor createInstance may be
       used. */
    FreeLibrary(module);
    printf("%d passed, %d failed\n", passed, failed);
    return failed == 0 ? 0 : 1;
}
