// Formatting once, writing through the platform.
#include "print.h"

#include <stdarg.h>

#include <string>

#include "platform.h"

namespace tarnvik::command {

void Print(FILE* stream, const char* format, ...)
{
    va_list arguments, again;
    va_start(arguments, format);
    // The measuring pass uses up `arguments`, so the writing pass needs its own copy.
    va_copy(again, arguments);
    const int length = vsnprintf(nullptr, 0, format, arguments);
    va_end(arguments);
    // One byte more for the terminator vsnprintf writes, dropped again before output: "abc" takes
    // 4, then 3.
    std::string text(size_t(length > 0 ? length : 0) + 1, '\0');
    if (length > 0)
        vsnprintf(&text[0], text.size(), format, again);
    va_end(again);
    text.pop_back();
    platform::WriteText(stream, text);
}

} // namespace tarnvik::command
