// One file through WIC with each strip split into a given number of bands: what RecolourFile and
// a batch's worker threads share.
#ifndef TARNVIK_COMMAND_WIC_RECOLOUR_FILE_H
#define TARNVIK_COMMAND_WIC_RECOLOUR_FILE_H

#include "image_pipeline.h"

namespace pipeline {

// RecolourFile with `bands` threads for each strip. Any thread in the multithreaded apartment
// may call it, several at once: every file has its own decoder, encoder and filter objects.
bool RecolourFileInBands(kit::FilterModule& module, const std::string& input, const std::string& output,
                         unsigned bands, const std::function<void(const std::string&)>& note,
                         const ProgressFunction& progress, std::string& error);

} // namespace pipeline

#endif
