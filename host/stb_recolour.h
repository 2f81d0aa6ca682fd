// Running a filter over an image file's pixels, in bands of rows on several threads.
#ifndef TARNVIK_HOST_STB_RECOLOUR_H
#define TARNVIK_HOST_STB_RECOLOUR_H

#include <string>

#include "filter_module.h"
#include "stb_image_file.h"

// Recolours `image` in place. Alpha is kept; grey images stay grey (the filter leaves grey
// unchanged). Each of up to `threads` bands gets its own filter object and thread; the result
// is the same for every thread count. False, with `error` set, when the module gives no object.
bool RecolourImage(FilterModule& module, Image& image, unsigned threads, std::string& error);

#endif
