// The input side of the libvips pipeline: a file opened by its content, and its pixels as the
// filter takes them.
#ifndef TARNVIK_COMMAND_VIPS_LOAD_H
#define TARNVIK_COMMAND_VIPS_LOAD_H

#include <stdint.h>

#include <functional>
#include <string>

#include "vips_support.h"

namespace tarnvik::pipeline {

// libvips picks the loader by the file's content, never by its name ("-" is standard input).
// "name[options]" is the file name with libvips' loader options, as `vips copy` takes them
// (in.tif[page=1], [n=-1], [shrink=2], [autorotate=true]), unless a file of that very name
// exists, which is then that file. Without options and with `allPages`, every page and frame is
// read, as one tall image with a page height; when the pages differ in size, page 0 alone, with
// their number in `unevenPages`. Without `allPages` (an output of one page) only page 0 is read,
// and a file of several pages gives their number in `unevenPages` too (else 0). Sequential
// access streams the file through in strips; any decoding error fails the file. Images over the
// size limit, or whose loader would hold more than `budgetBytes`, are refused from the header.
bool Load(const std::string& path, bool allPages, uint64_t budgetBytes, Ref& image, int& unevenPages,
          std::string& error);

// How damaged a file `loader` reads (a libvips class name, or null) must be to fail: on any
// error, and for JPEG on any warning too.
VipsFailOn FailOn(const char* loader);

// Called by Load with the pixels of every image whose header it has read and accepted, and the
// bytes its loader will hold at once (a batch's worker tells its parent, whose time limit for the
// file follows the size, and which holds the budget for all files in flight; it may wait for the
// parent's leave to go on). None by default.
void SetImageSizeListener(const std::function<void(uint64_t pixels, uint64_t heldBytes)>& listener);

// The header checks of Load, for images loaded another way: false, with the size-limit line,
// for an image of more than `maxPixels`, a side libvips dropped, or a loader that holds
// `heldBytes` past the budget.
bool WithinLimits(VipsImage* header, uint64_t maxPixels, uint64_t budgetBytes, uint64_t heldBytes, std::string& error);

// Runs the loader's start on this thread by asking for one pixel, before any worker thread
// does. libvips runs a loader's decode (all of it, for an interlaced PNG) in the start of
// whichever worker asks for pixels first; when that decode fails, another worker may start
// before the failure is recorded and read the loader's blank buffer as the image, so a damaged
// file succeeds, all black, in some runs. False, with libvips' reason, when the decode fails.
bool StartDecoding(VipsImage* image, std::string& error);

// The image as the filter takes it: 8-bit grey or sRGB, each with or without alpha. Images that
// need converting first get a line in `note`; images that cannot be are refused.
bool ForFilter(VipsImage* loaded, Ref& result, std::string& note, std::string& error);

} // namespace tarnvik::pipeline

#endif
