// WIC's failures in words.
#include "text.h"

#include <stdio.h>
#include <string.h>
#include <wincodec.h>

namespace tarnvik::pipeline {

// Chooses a phrase for the failures worth explaining, falls back on the system's own message text,
// and appends the code in hexadecimal. While decoding, E_FAIL borrows the bad image phrase, but
// the code shown is still the one received: "truncated or corrupt image (error 0x80004005)".
std::string DescribeWicError(HRESULT hr, bool decoding)
{
    std::string words;
    switch (decoding && hr == E_FAIL ? WINCODEC_ERR_BADIMAGE : hr) {
    case WINCODEC_ERR_COMPONENTNOTFOUND: words = "not an image format the system's codecs read"; break;
    case WINCODEC_ERR_UNKNOWNIMAGEFORMAT: words = "unknown image format, or a truncated or corrupt file"; break;
    case WINCODEC_ERR_BADHEADER:
    case WINCODEC_ERR_BADIMAGE:
    case WINCODEC_ERR_BADSTREAMDATA:
    case WINCODEC_ERR_BADMETADATAHEADER:
    case WINCODEC_ERR_STREAMREAD:
    case WINCODEC_ERR_FRAMEMISSING:
    case WINCODEC_ERR_IMAGESIZEOUTOFRANGE: words = "truncated or corrupt image"; break;
    case WINCODEC_ERR_UNSUPPORTEDPIXELFORMAT:
    case WINCODEC_ERR_UNSUPPORTEDOPERATION: words = "the system's codecs cannot convert these pixels"; break;
    case E_OUTOFMEMORY: words = "not enough memory"; break;
    case STG_E_MEDIUMFULL:
    case HRESULT_FROM_WIN32(ERROR_DISK_FULL):
    case HRESULT_FROM_WIN32(ERROR_HANDLE_DISK_FULL): words = "no space left on the disk"; break;
    default: {
        char* text = nullptr;
        // With ALLOCATE_BUFFER the function stores a buffer address in `text`, hence the cast of a
        // pointer to a pointer; that buffer must go back through LocalFree.
        if (FormatMessageA(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
                           nullptr, DWORD(hr), 0, reinterpret_cast<char*>(&text), 0, nullptr) &&
            text != nullptr) {
            words = text;
            // System messages end in a full stop and a line break, which would split the sentence
            // from the code appended below.
            while (!words.empty() && strchr(" .\r\n", words.back()))
                words.pop_back();
        }
        // Also reached when no message was found; LocalFree accepts null.
        LocalFree(text);
        if (words.empty())
            words = "failed";
    }
    }
    char code[32];
    snprintf(code, sizeof code, " (error 0x%08lX)", static_cast<unsigned long>(hr));
    return words + code;
}

} // namespace tarnvik::pipeline
