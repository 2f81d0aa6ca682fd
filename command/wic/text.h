// Words for WIC's failures.
#ifndef TARNVIK_COMMAND_WIC_TEXT_H
#define TARNVIK_COMMAND_WIC_TEXT_H

#include <windows.h>

#include <string>

namespace tarnvik::pipeline {

// A failure in words, with its code for the curious. Decoders fail on broken data with the
// bare "unspecified error" too, which says the likely reason when `decoding` is set.
std::string DescribeWicError(HRESULT hr, bool decoding = false);

} // namespace tarnvik::pipeline

#endif
