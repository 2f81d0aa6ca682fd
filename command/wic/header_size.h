// The size a PNG or JPEG header states, read only to word a failure: Wine's decoders for these
// two allocate the whole image on opening, so a header over the size limit makes them run out
// of memory before they tell its size.
#ifndef TARNVIK_COMMAND_WIC_HEADER_SIZE_H
#define TARNVIK_COMMAND_WIC_HEADER_SIZE_H

#include <stdint.h>

#include <string>

// False when the file is neither, or its header is cut short.
bool HeaderSize(const std::wstring& path, uint64_t& width, uint64_t& height);

#endif
