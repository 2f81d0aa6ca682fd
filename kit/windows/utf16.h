// UTF-8, the text every part of the programs keeps, to and from the UTF-16 of the wide Windows
// calls, so that names outside the ANSI code page survive.
#ifndef TARNVIK_KIT_WINDOWS_UTF16_H
#define TARNVIK_KIT_WINDOWS_UTF16_H

#include <string>

namespace tarnvik::kit {

std::wstring Widen(const std::string& utf8);
std::string Narrow(const std::wstring& utf16);

} // namespace tarnvik::kit

#endif
