/* A C host of the installed module, as the README tells one to be written: built against the
 * installed header and pkg-config file, calling the object through its slot table. */
#include <dlfcn.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <tarnvik/filter_rows.h>
#include <tarnvik/filter_slots.h>

#include "exact_model.h"

/* Loads the installed module at run time, creates two objects and checks them through the slot
   calls. The first is used for the ids and then deleted; the second must still recolour pixels
   afterwards, which shows that they are independent. CHECK exits at the first failure, so later
   lines can rely on earlier ones. Its message must be a string literal, because it is joined to
   the prefix. Both objects are deleted before dlclose, since their code lives in the module. */
#define CHECK(condition, ...)                                  \
    do {                                                       \
        if (!(condition)) {                                    \
            fprintf(stderr, "c_host: " __VA_ARGS__);           \
            fputc('\n', stderr);                               \
            exit(1);                                           \
        }                                                      \
    } while (0)

int main(void)
{
    /* RTLD_NOW resolves every function at load, so a missing dependency fails here and not in a
       later call. */
    void* module = dlopen(TARNVIK_MODULE_FILE, RTLD_NOW | RTLD_LOCAL);
    CHECK(module != NULL, "%s", dlerror());
    CreateInstanceProc create = (CreateInstanceProc)dlsym(module, "CreateInstance");
    CHECK(create != NULL, "no CreateInstance");

    TarnvikObject first = create(), second = create();
    CHECK(first != NULL && second != NULL, "CreateInstance gave null");
    CHECK(Reserved1(first) == 0 && Reserved2(first) == 0 && IdListMember(first) == NULL,
          "new object's members are %d, %d, %p", Reserved1(first), Reserved2(first), (void*)IdListMember(first));
    CHECK(CallGetId(first) == 0x45554C42u, "GetId gave %08x", CallGetId(first));
    const char* list = CallGetIdList(first);
    /* The returned pointer must be the one stored in the object, which was null before the call. */
    CHECK(list != NULL && strcmp(list, "BLUE;") == 0 && IdListMember(first) == list, "id list '%s'", list);
    CHECK(CallNextIdInList(first, list) == NULL, "a second entry after the only one");
    CHECK(IdListMember(second) == NULL, "objects share the id list");
    CallDelete(first);

    /* Three pixels and a padding byte that must stay, recoloured in place by the other object. */
    enum { kWidth = 3 };
    /* Three pixels take 9 bytes, and the stride rounds up to 12. */
    uint8_t pixels[12] = {10, 200, 30, 7, 99, 180, 255, 255, 255, 0xEE, 0xEE, 0xEE};
    uint8_t source[sizeof pixels];
    CHECK(FilterRowStride(kWidth) == 12, "stride %llu", (unsigned long long)FilterRowStride(kWidth));
    /* Processing overwrites its input, so the model needs this copy. */
    memcpy(source, pixels, sizeof pixels);
    CHECK(CallProcess(second, kWidth, 1, pixels, pixels, 0) == 1, "Process did not return 1");
    for (int p = 0; p < kWidth; ++p) {
        uint8_t expected[3];
        ModelRecolour(source + 3 * p, expected);
        CHECK(memcmp(pixels + 3 * p, expected, 3) == 0, "pixel %d is %u %u %u", p, pixels[3 * p],
              pixels[3 * p + 1], pixels[3 * p + 2]);
    }
    CHECK(pixels[9] == 0xEE && pixels[10] == 0xEE && pixels[11] == 0xEE, "the row padding was written");
    CallDelete(second);
    dlclose(module);
    printf("c_host: the installed module works from C\n");
    return 0;
}
