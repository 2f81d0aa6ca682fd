// The size fields of PNG's IHDR chunk through the chunk walk, of JPEG's frame header through the
// marker walk, and a GIF's screen.
#include "header_size.h"

#include <stdio.h>

#include "jpeg_structure.h"
#include "rules/jpeg_quality_estimate.h"
#include "rules/tiff_tag_sizes.h"

namespace tarnvik::pipeline {

namespace {

// The sizes from IHDR, once the walk has checked every chunk.
void PngSize(const png::Structure& structure, HeaderSize& size)
{
    size.width = structure.width;
    size.height = structure.height;
    const bool deep = structure.bitDepth > 8;
    // Bytes per pixel of Wine's output formats: grey (or palette index), BGR, BGRA, 16-bit
    // grey, RGB and RGBA; grey with alpha comes out as BGRA.
    uint64_t bytes = 4;
    switch (structure.colourType) {
    case 0: bytes = deep ? 2 : 1; size.channels = 1; break;
    case 2: bytes = deep ? 6 : 3; break;
    case 3: bytes = 1; break;
    default: bytes = deep ? 8 : 4; size.channels = 4; break;
    }
    size.decodedBytes = size.width * size.height * bytes;
}

} // namespace

bool ReadHeaderSize(const std::wstring& path, uint64_t budgetBytes, HeaderSize& size, std::string& damage)
{
    FILE* file = _wfopen(path.c_str(), L"rb");
    if (file == nullptr)
        return false;
    const png::Verdict verdict = png::Walk(file, budgetBytes, size.pngStructure, damage);
    size.png = verdict != png::Verdict::kNotPng;
    bool found = size.png;
    if (found)
        PngSize(size.pngStructure, size);
    JpegFrame frame;
    if (!found) {
        rewind(file);
        size.gif = gif::Read(file, size.gifStructure);
    }
    bool bmp = false;
    if (!found && !size.gif) {
        rewind(file);
        const bmp::Verdict walked = bmp::Walk(file, damage);
        bmp = walked != bmp::Verdict::kNotBmp;
        size.bmpSound = walked != bmp::Verdict::kDamaged;
    }
    if (!found && !size.gif && !bmp && _fseeki64(file, 0, SEEK_END) == 0) {
        const uint64_t fileSize = uint64_t(_ftelli64(file));
        rewind(file);
        size.tiffTagsFit = tiff::TagsFit(file, fileSize, budgetBytes, damage);
    }
    if (!found && !size.gif && !bmp && size.tiffTagsFit) {
        rewind(file);
        found = WalkJpeg(file, true, frame, damage);
        size.jpeg = found;
        size.jpegQuality = found ? rules::EstimateJpegQuality(frame.quantTables, frame.quantTablesFound) : 0;
        if (!damage.empty())
            damage = "truncated or corrupt image: " + damage;
        size.width = frame.width;
        size.height = frame.height;
        size.decodedBytes = frame.width * frame.height * uint64_t(frame.components == 0 ? 1 : frame.components);
        size.channels = frame.components == 1 ? 1 : 3;
    }
    fclose(file);
    return found;
}

} // namespace tarnvik::pipeline
