// Every page of a TIFF of many pages, read in time that grows with the pages, not their square:
// libvips 8.14 finds page N by walking the directories from the first, for each page's header
// and again for its pixels, so 20,000 small pages took minutes.
#ifndef TARNVIK_COMMAND_VIPS_TIFF_PAGES_H
#define TARNVIK_COMMAND_VIPS_TIFF_PAGES_H

#include <stdint.h>

#include <string>

#include "rules/tiff_directories.h"
#include "vips_support.h"

namespace tarnvik::pipeline {

// Files of at most this many pages are read by one loader, as libvips reads them.
constexpr int kPagesPerLoader = 32;

enum class TiffPages {
    kOpened,     // `image` holds every page, one tall image with a page height
    kUneven,     // the pages differ in size: they are not one image
    kFailed,     // `error` says why
    kNotTaken,   // not a file for this (its directories do not walk as libvips counts them)
};

// Opens the `pages` pages (over kPagesPerLoader) of the TIFF file `path`, or of `source` when
// it is not null (standard input, held whole), as libvips' TIFF loader with n=-1 would, in
// sequential access, failing on any decoding error: a loader for each run of kPagesPerLoader
// pages, each shown the file as if its run's first directory were the file's first and its
// last the file's last, joined top to bottom. `heldBytes` is what the loaders hold together;
// `tiff` is the file's directories as walked before it was opened.
TiffPages OpenEveryTiffPage(const std::string& path, VipsSource* source, int pages, const tiff::Directories& tiff,
                            Ref& image, uint64_t& heldBytes, std::string& error);

} // namespace tarnvik::pipeline

#endif
