// The command's rules that hold whatever library does the file work: the size limit and its
// line, output folders, and output written through a temporary file.
#ifndef TARNVIK_COMMAND_FILE_RULES_H
#define TARNVIK_COMMAND_FILE_RULES_H

#include <stdint.h>

#include <functional>
#include <string>

#include "row_limits.h"

namespace tarnvik::rules {

// True when a `width` x `height` image is within the limits, checked from the header before any
// pixel is decoded: the filter's row layout's (kit/row_limits.h), `maxPixels` lower for tests and
// fuzzing, `maxWidth` and `maxHeight` lower where the image library holds less. Else false with
// the size-limit line (or the empty-image line) in `error`.
bool WithinSizeLimit(uint64_t width, uint64_t height, std::string& error, uint64_t maxPixels = kit::kMaxPixels,
                     uint64_t maxWidth = kit::kMaxWidth, uint64_t maxHeight = kit::kMaxHeight);

// The reason given for a folder named as an input.
extern const char kFolderText[];

// Makes the folder `path` (with its parents) for output; false, with `error` saying what is in
// the way, when it cannot.
bool MakeOutputFolder(const std::string& path, std::string& error);

// The function that fills a temporary file: false, with the reason, when any part of writing
// failed. It must have closed the file by the time it returns.
typedef std::function<bool(const std::string& temporary, std::string& error)> WriteFunction;

// Writes `output` through a temporary file beside it (rules/temporary.h; named with `extension`
// at the end, for libraries that pick the format by name): `write` fills the temporary, made with
// the mode and owner of the file it replaces, which is then moved over it in one step. When
// `output` is a symbolic link, the file it points to is replaced. On any failure the temporary is
// removed, the old file is left as it was, and `error` says why.
bool WriteThroughTemporary(const std::string& output, const std::string& extension, const WriteFunction& write,
                           std::string& error);

} // namespace tarnvik::rules

#endif
