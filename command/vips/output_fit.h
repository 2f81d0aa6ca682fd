// The recoloured image fitted to its output format: one page where the format holds one, and
// the notes that say what the format cannot keep.
#ifndef TARNVIK_COMMAND_VIPS_OUTPUT_FIT_H
#define TARNVIK_COMMAND_VIPS_OUTPUT_FIT_H

#include <string>
#include <vector>

#include "formats.h"
#include "vips_support.h"

namespace tarnvik::pipeline {

// `image` as `saver` writes it: only its first page when the format holds one page, else all;
// a note for each thing lost (pages, alpha, which libvips flattens). False, with `error` set,
// when cropping fails.
bool FitToSaver(VipsImage* image, const SaverTraits& saver, Ref& fitted, std::vector<std::string>& notes,
                std::string& error);

// A file of `pages` pages of which Load read page 0 alone (0: none such), since they differ in
// size or the output holds one page:
// a format of one page gets it with FitToSaver's note; a format of pages cannot hold them, and
// the file fails with `error` saying so.
bool FitUnevenPages(int pages, const SaverTraits& saver, std::vector<std::string>& notes, std::string& error);

} // namespace tarnvik::pipeline

#endif
