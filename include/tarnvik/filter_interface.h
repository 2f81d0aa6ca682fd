// Tarnvik filter module interface: what a host includes to create and drive filter objects.
// The declaration order below is the virtual slot order, which hosts call by index.
#ifndef TARNVIK_FILTER_INTERFACE_H
#define TARNVIK_FILTER_INTERFACE_H

#include <stdint.h>

// Four ASCII characters in memory order, the first in the least significant byte.
// This module's filter is "BLUE", 0x45554C42.
typedef uint32_t FilterId;

// What every filter object presents to the host. Objects come only from CreateInstance and
// are destroyed only with delete, so that the module's own runtime releases them.
class FilterInterface {
public:
    // Slot 0: this object's filter id.
    virtual FilterId GetId() = 0;

    // Slot 1: recolours a 24-bit image (blue, green, red bytes; rows padded to a multiple of
    // four bytes) from `source` into `destination`, which has the same layout and may be the
    // same memory. Only pixel bytes are written; row padding keeps its contents. Zero or
    // negative sizes touch nothing. `parameter` is not used. Returns 1. The calling thread's
    // rounding mode is the same on return as on entry.
    virtual int32_t Process(int32_t width, int32_t height, const uint8_t* source,
                            uint8_t* destination, int32_t parameter) = 0;

    // Slot 2: destroys the object and releases everything it owns.
    virtual ~FilterInterface() {}

protected:
    FilterInterface() : reserved1(0), reserved2(0) {}

    // Set to 0 when the object is made; the module never reads them again.
    int32_t reserved1;
    int32_t reserved2;

private:
    FilterInterface(const FilterInterface&);
    FilterInterface& operator=(const FilterInterface&);
};

// Adds the id list, a NUL-terminated string of filter ids each followed by ';'.
class FilterBase : public FilterInterface {
public:
    // Slot 3: the object's id list ("BLUE;" for this module), made on the first call and the
    // same pointer afterwards. It belongs to the object: read it, but neither change nor free
    // it; it lives until the object is deleted. Returns null, with nothing made, when the list
    // cannot be allocated; a later call tries again.
    virtual const char* GetIdList();

    // Slot 4: where the entry after the one at `position` begins: a pointer to the first ';'
    // at or after `position` when another entry follows it, else null (also for null).
    // The next id starts one character after the returned ';'.
    virtual const char* NextIdInList(const char* position);

    // Releases the id list, if one was made.
    ~FilterBase();

protected:
    FilterBase() : idList(0) {}

private:
    char* idList;
};

// The module's one export, resolved by name (on Windows also ordinal 1): a new filter object,
// or null when it cannot be allocated.
extern "C" FilterInterface* CreateInstance();
typedef FilterInterface* (*CreateInstanceFunction)();

#endif
