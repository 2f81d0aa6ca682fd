// How a filter object lies in memory after its virtual table pointer, read the way a host
// that knows only the layout would read it.
#ifndef TARNVIK_FILTER_LAYOUT_H
#define TARNVIK_FILTER_LAYOUT_H

#include <stdint.h>
#include <string.h>

struct FilterLayout {
    const void* vtable;
    int32_t reserved1;
    int32_t reserved2;
    const char* idList;
};

inline FilterLayout ReadLayout(const void* object)
{
    FilterLayout layout;
    memcpy(&layout, object, sizeof layout);
    return layout;
}

#endif
