// What a file is, from its first bytes, before any image library is asked: both commands decide
// from this which walks to run and which decoders may see the file at all.
#ifndef TARNVIK_COMMAND_RULES_SNIFF_H
#define TARNVIK_COMMAND_RULES_SNIFF_H

#include <stddef.h>

#include <string>

namespace tarnvik::rules {

enum class FileKind {
    kOther,  // none of these: left to the image library's own guess
    kPng,
    kJpeg,
    kGif,
    kTiff,  // classic or BigTIFF, either byte order
    kGzip,  // a gzip stream: a compressed SVG, or anything else; no image format this command trusts
};

// The bytes a sniff looks at; fewer are enough for a file as short.
constexpr size_t kSniffBytes = 8;

FileKind Sniff(const unsigned char* start, size_t length);

// The sniff of the file at `path`; kOther when it cannot be read (its reader says why).
FileKind SniffFile(const std::string& path);

} // namespace tarnvik::rules

#endif
