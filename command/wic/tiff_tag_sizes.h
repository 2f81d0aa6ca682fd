// The sizes a TIFF's first directory claims for its tags, checked before WIC sees the file:
// Wine's directory reader allocates whatever a tag's count claims (a 200-byte file whose
// description claims 1 GB takes 1 GB), where libtiff checks it against the file.
#ifndef TARNVIK_COMMAND_WIC_TIFF_TAG_SIZES_H
#define TARNVIK_COMMAND_WIC_TIFF_TAG_SIZES_H

#include <stdint.h>

#include <string>

namespace tarnvik::pipeline {

// True for a file that is no classic TIFF, or whose first directory's tags all lie within the
// file and within `budgetBytes`; else false, with the line the file fails with in `reason`.
bool TiffTagsFit(const std::wstring& path, uint64_t budgetBytes, std::string& reason);

} // namespace tarnvik::pipeline

#endif
