// The command's rules that hold whatever library does the file work: the size limit and its
// line, the wording of conversion notes, and output written through a temporary file.
#ifndef TARNVIK_COMMAND_FILE_RULES_H
#define TARNVIK_COMMAND_FILE_RULES_H

#include <stdint.h>

#include <functional>
#include <string>

namespace rules {

// Refused from the header, before any pixel is decoded: about 32768 x 32768, and no row wider
// than the filter's rows can be counted in 32 bits.
const uint64_t kMaxPixels = uint64_t(1) << 30;
const uint64_t kMaxWidth = uint64_t(1) << 24;

// True when a `width` x `height` image is within the limits (`maxPixels` lower for tests and
// fuzzing; `maxWidth` and `maxHeight` lower where the image library holds less, 0 for no height
// limit); else false with the size-limit line (or the empty-image line) in `error`.
bool WithinSizeLimit(uint64_t width, uint64_t height, std::string& error, uint64_t maxPixels = kMaxPixels,
                     uint64_t maxWidth = kMaxWidth, uint64_t maxHeight = 0);

// "16-bit RGB image converted to 8-bit sRGB for the filter": what a note says of an image of
// `kind` that was converted to the filter's grey (`grey`) or sRGB.
std::string ConversionNote(const std::string& kind, bool grey);
// A palette image: its colours are recoloured as they are.
extern const char kPaletteNote[];
// "alpha flattened onto black, as jpeg has none": the note for alpha written in a format
// (`format`, as libvips names its saver) that holds none; both commands flatten as libvips does.
std::string AlphaFlattenedNote(const std::string& format);

// The reason an image of signed 8-bit samples is refused with.
extern const char kSigned8Text[];

// The reason given for a folder named as an input.
extern const char kFolderText[];

// Makes the folder `path` (with its parents) for output; false, with `error` saying what is in
// the way, when it cannot.
bool MakeOutputFolder(const std::string& path, std::string& error);

// The function that fills a temporary file: false, with the reason, when any part of writing
// failed. It must have closed the file by the time it returns.
typedef std::function<bool(const std::string& temporary, std::string& error)> WriteFunction;

// Writes `output` through a temporary file beside it (named with `extension` at the end, for
// libraries that pick the format by name): `write` fills the temporary, made with the mode and
// owner of the file it replaces, which is then moved over it in one step. When `output` is a
// symbolic link, the file it points to is replaced. On any failure the temporary is removed,
// the old file is left as it was, and `error` says why.
bool WriteThroughTemporary(const std::string& output, const std::string& extension, const WriteFunction& write,
                           std::string& error);

} // namespace rules

#endif
