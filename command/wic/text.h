// Words for WIC's failures, and file names in the form WIC takes them.
#ifndef TARNVIK_COMMAND_WIC_TEXT_H
#define TARNVIK_COMMAND_WIC_TEXT_H

#include <windows.h>

#include <string>

// A failure in words, with its code for the curious. Decoders fail on broken data with the
// bare "unspecified error" too, which says the likely reason when `decoding` is set.
std::string DescribeWicError(HRESULT hr, bool decoding = false);

// A file name from the command line (the ANSI code page) as WIC's wide characters.
std::wstring Widen(const std::string& text);

#endif
