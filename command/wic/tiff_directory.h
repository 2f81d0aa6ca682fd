// Number tags of a TIFF's first directory, read with the system's own directory reader: the
// compression and sample format (tiff_compression.h), and the blocks its decoder reads at once.
#ifndef TARNVIK_COMMAND_WIC_TIFF_DIRECTORY_H
#define TARNVIK_COMMAND_WIC_TIFF_DIRECTORY_H

#include <wincodec.h>

#include <string>

namespace tarnvik::pipeline {

// The first directory's tag `tag` when it holds one SHORT or LONG; false when it cannot be read.
bool ReadDirectoryNumber(IWICImagingFactory* factory, const std::wstring& path, unsigned tag, unsigned& value);

// The block a TIFF decoder decodes whole: a tile, or a strip of the image's width.
struct TiffBlock {
    UINT width = 0, height = 0;
};

// The first image's tile, or else its strip (RowsPerStrip, at most `height` rows; a file without
// the tag is one strip), of a `width` x `height` TIFF at `path`.
TiffBlock ReadTiffBlock(IWICImagingFactory* factory, const std::wstring& path, UINT width, UINT height);

} // namespace tarnvik::pipeline

#endif
