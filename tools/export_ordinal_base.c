/* Rewrites a DLL's export table to start at ordinal 1. lld-link (LLVM 14) always writes ordinal
 * base 0 with an empty slot before ordinal 1; Microsoft's linker starts at the lowest ordinal, and
 * a table of exactly the exported functions is what hosts and checkers expect.
 * Usage: export_ordinal_base DLL. Changes nothing unless the table has that empty slot 0. */
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

static uint32_t Read32(const uint8_t* p) { return p[0] | p[1] << 8 | p[2] << 16 | (uint32_t)p[3] << 24; }
static uint16_t Read16(const uint8_t* p) { return (uint16_t)(p[0] | p[1] << 8); }
static void Write32(uint8_t* p, uint32_t v)
{
    p[0] = (uint8_t)v, p[1] = (uint8_t)(v >> 8), p[2] = (uint8_t)(v >> 16), p[3] = (uint8_t)(v >> 24);
}
static void Write16(uint8_t* p, uint16_t v) { p[0] = (uint8_t)v, p[1] = (uint8_t)(v >> 8); }

static uint8_t* image;
static long imageSize;
static const uint8_t* sectionTable;
static uint32_t sectionCount;

/* Where in the file an RVA lies, through the section table; NULL when in no section. */
static uint8_t* AtRva(uint32_t rva, uint32_t bytes)
{
    uint32_t i;
    for (i = 0; i < sectionCount; ++i) {
        const uint8_t* s = sectionTable + 40 * i;
        uint32_t start = Read32(s + 12), length = Read32(s + 16), raw = Read32(s + 20);
        if (rva >= start && rva - start + bytes <= length && raw + (rva - start) + bytes <= (uint32_t)imageSize)
            return image + raw + (rva - start);
    }
    return NULL;
}

static int Fail(const char* what)
{
    fprintf(stderr, "export_ordinal_base: %s\n", what);
    return 1;
}

int main(int argc, char** argv)
{
    FILE* file;
    uint32_t pe, functions, names, i;
    uint8_t *directory, *slots, *ordinals;
    if (argc != 2)
        return Fail("usage: export_ordinal_base DLL");
    if (!(file = fopen(argv[1], "rb")) || fseek(file, 0, SEEK_END) || (imageSize = ftell(file)) < 512)
        return Fail("cannot read the DLL");
    rewind(file);
    image = malloc((size_t)imageSize);
    if (!image || fread(image, 1, (size_t)imageSize, file) != (size_t)imageSize)
        return Fail("cannot read the DLL");
    fclose(file);

    pe = Read32(image + 0x3C);
    if (pe > (uint32_t)imageSize - 0x100 || memcmp(image + pe, "PE\0\0", 4) || Read16(image + pe + 0x18) != 0x10B)
        return Fail("not a 32-bit PE file");
    sectionCount = Read16(image + pe + 6);
    sectionTable = image + pe + 0x18 + Read16(image + pe + 0x14);
    if (sectionTable + 40 * sectionCount > image + imageSize)
        return Fail("not a 32-bit PE file");
    directory = AtRva(Read32(image + pe + 0x18 + 0x60), 40);
    if (!directory)
        return Fail("no export table");
    if (Read32(directory + 16) != 0)
        return 0; /* already starts at its lowest ordinal */
    functions = Read32(directory + 20);
    names = Read32(directory + 24);
    slots = AtRva(Read32(directory + 28), 4 * functions);
    ordinals = AtRva(Read32(directory + 36), 2 * names);
    if (functions == 0 || !slots || !ordinals || Read32(slots) != 0)
        return Fail("ordinal 0 is in use: nothing changed");
    for (i = 0; i < names; ++i)
        if (Read16(ordinals + 2 * i) == 0)
            return Fail("a name points at ordinal 0: nothing changed");

    for (i = 0; i < names; ++i)
        Write16(ordinals + 2 * i, (uint16_t)(Read16(ordinals + 2 * i) - 1));
    Write32(directory + 16, 1);
    Write32(directory + 20, functions - 1);
    Write32(directory + 28, Read32(directory + 28) + 4);

    if (!(file = fopen(argv[1], "wb")) || fwrite(image, 1, (size_t)imageSize, file) != (size_t)imageSize ||
        fclose(file))
        return Fail("cannot write the DLL");
    free(image);
    return 0;
}
